# The rest of the Windows cross-build (./run windows, with cmake/mingw-x64.cmake or
# mingw-x86.cmake) after the plug-in's own layers: the embedded bitmaps, the host library, the
# renderer and the tests (those that need wine for x86-64 only). The bitmaps come from the
# native build's art generator, so every platform embeds the same bytes (KOVATINE_ART_DIR).
if(NOT KOVATINE_ART_DIR)
  message(FATAL_ERROR "KOVATINE_ART_DIR: the folder of bitmaps the native build generated")
endif()
add_subdirectory(tools/artgen)
add_subdirectory(tools/vsthost)
add_subdirectory(tools/render)
# The SDK for module libraries and the example library, Quillmoor.dll, built from it alone.
add_subdirectory(sdk)

if(KOVATINE_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
