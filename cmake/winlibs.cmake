# cairo with pixman, libpng and freetype for the Windows build: static libraries that
# tools/winlibs/build.sh cross-built from Debian's sources into KOVATINE_WINLIBS (./run windows
# does so). Linked into the DLL, so it still needs nothing but system DLLs.
set(KOVATINE_WINLIBS ${CMAKE_BINARY_DIR}/winlibs CACHE PATH
    "cairo and its libraries, cross-built by tools/winlibs/build.sh")
if(NOT EXISTS "${KOVATINE_WINLIBS}/lib/libcairo.a")
  message(FATAL_ERROR "KOVATINE_WINLIBS: run tools/winlibs/build.sh (./run windows does)")
endif()
set(lib ${KOVATINE_WINLIBS}/lib)
add_library(kv_cairo INTERFACE)
target_include_directories(kv_cairo SYSTEM INTERFACE ${KOVATINE_WINLIBS}/include/cairo
                           ${KOVATINE_WINLIBS}/include/freetype2)
target_compile_definitions(kv_cairo INTERFACE CAIRO_WIN32_STATIC_BUILD)
target_link_libraries(kv_cairo INTERFACE ${lib}/libcairo.a ${lib}/libpixman-1.a
                      ${lib}/libpng16.a ${lib}/libfreetype.a z gdi32 msimg32 user32)
