// The version of the binary interface between the plug-in and module libraries: the module
// interface, the services table, the module base class's fields and the descriptor. A library
// exports the version it was built against (the SDK's base library defines the function); the
// plug-in refuses a library that reports another version, or none, before calling into it.
#pragma once

constexpr int kModuleAbiVersion = 1;
constexpr const char* kModuleAbiSymbol = "KovatineModuleAbi";

extern "C" int KovatineModuleAbi();
