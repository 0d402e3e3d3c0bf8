// What a module library and the plug-in share about one module of the library: the plug-in
// fills in the name, category and bookkeeping from the library's ".ini", the library's entry
// function fills in the factory. The layout is binary interface: never reorder or resize.
#pragma once

#include <cstddef>
#include <cstdint>

class CFrame;
class CControlListener;
class CMenuItem;
class ModuleWrapper;
struct HostServices;
struct ModuleLibrary;

// Builds one module of the library; null when it cannot.
using ModuleFactory = ModuleWrapper* (*)(CFrame* frame, CControlListener* listener,
                                         const HostServices* services);

struct ModuleDescriptor {
    uint8_t libraryReserved[3 * sizeof(void*)];  // the library's own; the host never touches it
    ModuleFactory factory;                       // set by the library; null until then
    uint8_t reserved1[4 * sizeof(void*)];
    const char* name;  // display name from the ".ini"
    int32_t nameLength;
    int32_t category;  // 0 ... 13, the catalogue's category order
    uint8_t reserved2[8];
    ModuleLibrary* library;  // the host's record of the library
    CMenuItem* menuEntry;    // the module menu's entry, once there is one
};

// The entry function every library exports: it looks at the descriptor's name and, when it
// provides that module, sets the factory and answers true.
using GetDllModuleFn = bool (*)(ModuleDescriptor* descriptor, const char* vendor);
constexpr const char* kModuleEntryName = "GetDllModule";

#if UINTPTR_MAX == 0xffffffffffffffffu
static_assert(sizeof(ModuleDescriptor) == 104);
static_assert(offsetof(ModuleDescriptor, libraryReserved) == 0);
static_assert(offsetof(ModuleDescriptor, factory) == 24);
static_assert(offsetof(ModuleDescriptor, reserved1) == 32);
static_assert(offsetof(ModuleDescriptor, name) == 64);
static_assert(offsetof(ModuleDescriptor, nameLength) == 72);
static_assert(offsetof(ModuleDescriptor, category) == 76);
static_assert(offsetof(ModuleDescriptor, reserved2) == 80);
static_assert(offsetof(ModuleDescriptor, library) == 88);
static_assert(offsetof(ModuleDescriptor, menuEntry) == 96);
#elif UINTPTR_MAX == 0xffffffffu
// The 32-bit build: 4-byte pointers, 12 bytes for the library, 60 bytes in all.
static_assert(sizeof(ModuleDescriptor) == 60);
static_assert(offsetof(ModuleDescriptor, libraryReserved) == 0);
static_assert(offsetof(ModuleDescriptor, factory) == 12);
static_assert(offsetof(ModuleDescriptor, reserved1) == 16);
static_assert(offsetof(ModuleDescriptor, name) == 32);
static_assert(offsetof(ModuleDescriptor, nameLength) == 36);
static_assert(offsetof(ModuleDescriptor, category) == 40);
static_assert(offsetof(ModuleDescriptor, reserved2) == 44);
static_assert(offsetof(ModuleDescriptor, library) == 52);
static_assert(offsetof(ModuleDescriptor, menuEntry) == 56);
#else
#error "module descriptors are laid out for 4- and 8-byte pointers only"
#endif
