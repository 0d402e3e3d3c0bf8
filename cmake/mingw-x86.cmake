# Cross-building the 32-bit Kovatine.dll. Nothing built here can run on our machines, so the
# build has no emulator; SSE2 maths so flushing denormals covers the DSP as on x86-64.
set(KV_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
