# The Windows cross-build (./run windows, with cmake/mingw-x64.cmake or mingw-x86.cmake): the
# plug-in DLL, what it is made of, the host library and, for x86-64, the tests run by wine.
# The bitmaps come from the native build's art generator, so every platform embeds the same
# bytes (KOVATINE_ART_DIR).
if(NOT KOVATINE_ART_DIR)
  message(FATAL_ERROR "KOVATINE_ART_DIR: the folder of bitmaps the native build generated")
endif()
add_compile_definitions(_USE_MATH_DEFINES)

add_subdirectory(platform/os)
add_subdirectory(platform/vst)
add_subdirectory(platform/gui)
add_subdirectory(framework)
add_subdirectory(modules)
add_subdirectory(editor)
add_subdirectory(engine)
add_subdirectory(patches)
add_subdirectory(tools/artgen)
add_subdirectory(tools/vsthost)
add_subdirectory(tools/render)

if(KOVATINE_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
