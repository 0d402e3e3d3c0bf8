# find_package(KovatineSDK) gives Kovatine::SDK: the module interface headers and the static
# library of the module base classes, the view toolkit and the control bitmaps. Link a module
# library (add_library(NAME MODULE ...)) against it.
get_filename_component(_kovatine_sdk_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

find_package(PkgConfig REQUIRED)
pkg_check_modules(KOVATINE_SDK_CAIRO REQUIRED IMPORTED_TARGET cairo)

if(NOT TARGET Kovatine::SDK)
  add_library(Kovatine::SDK STATIC IMPORTED)
  set_target_properties(Kovatine::SDK PROPERTIES
    IMPORTED_LOCATION "${_kovatine_sdk_root}/lib/libKovatineSDK.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_kovatine_sdk_root}/include"
    INTERFACE_COMPILE_FEATURES cxx_std_20
    # The library keeps its symbols to itself: only GetDllModule and KovatineModuleAbi leave it.
    INTERFACE_COMPILE_OPTIONS "-fvisibility=hidden;-fvisibility-inlines-hidden;-fPIC"
    INTERFACE_LINK_OPTIONS "LINKER:--undefined=KovatineModuleAbi;LINKER:--no-undefined;LINKER:-Bsymbolic"
    INTERFACE_LINK_LIBRARIES "PkgConfig::KOVATINE_SDK_CAIRO;dl")
endif()
set(KovatineSDK_FOUND TRUE)
unset(_kovatine_sdk_root)
