# find_package(KovatineSDK) gives Kovatine::SDK: the module interface headers and the static
# library of the module base classes, the view toolkit and the control bitmaps. Link a module
# library (add_library(NAME MODULE ...)) against it.
get_filename_component(_kovatine_sdk_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET Kovatine::SDK)
  add_library(Kovatine::SDK STATIC IMPORTED)
  set_target_properties(Kovatine::SDK PROPERTIES
    IMPORTED_LOCATION "${_kovatine_sdk_root}/lib/libKovatineSDK.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_kovatine_sdk_root}/include"
    INTERFACE_COMPILE_FEATURES cxx_std_20)
  if(WIN32)
    # A DLL of its own runtime and cairo (shipped here, static), importing only system DLLs,
    # exporting only what the definition file names.
    set(_kovatine_lib "${_kovatine_sdk_root}/lib")
    set_target_properties(Kovatine::SDK PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES
        "${_kovatine_sdk_root}/include;${_kovatine_sdk_root}/include/cairo;${_kovatine_sdk_root}/include/freetype2"
      INTERFACE_COMPILE_DEFINITIONS "CAIRO_WIN32_STATIC_BUILD;_USE_MATH_DEFINES"
      INTERFACE_LINK_OPTIONS
        "LINKER:--undefined=KovatineModuleAbi;LINKER:--no-undefined;-static;-static-libgcc;-static-libstdc++;${CMAKE_CURRENT_LIST_DIR}/KovatineLibrary.def"
      INTERFACE_LINK_LIBRARIES
        "${_kovatine_lib}/libcairo.a;${_kovatine_lib}/libpixman-1.a;${_kovatine_lib}/libpng16.a;${_kovatine_lib}/libfreetype.a;z;gdi32;msimg32;user32;comdlg32;shell32;ole32")
    unset(_kovatine_lib)
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KOVATINE_SDK_CAIRO REQUIRED IMPORTED_TARGET cairo)
    set_target_properties(Kovatine::SDK PROPERTIES
      # The library keeps its symbols to itself: only GetDllModule and KovatineModuleAbi leave it.
      INTERFACE_COMPILE_OPTIONS "-fvisibility=hidden;-fvisibility-inlines-hidden;-fPIC"
      INTERFACE_LINK_OPTIONS "LINKER:--undefined=KovatineModuleAbi;LINKER:--no-undefined;LINKER:-Bsymbolic"
      INTERFACE_LINK_LIBRARIES "PkgConfig::KOVATINE_SDK_CAIRO;dl")
  endif()
endif()
set(KovatineSDK_FOUND TRUE)
unset(_kovatine_sdk_root)
