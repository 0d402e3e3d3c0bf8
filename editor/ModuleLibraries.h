// Module libraries: shared objects beside the plug-in that add module classes. Each library
// "X.so" comes with "X.ini", which names its vendor and, per category, its modules, so the
// module menu lists them without loading anything. A library is loaded the first time one of
// its modules is created and unloaded only when the whole set goes, after every module.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/ModuleDescriptor.h"
#include "platform/os/library.h"
#include "platform/os/lock.h"

class Module;

// One accepted library.
struct ModuleLibrary {
    GetDllModuleFn entry = nullptr;  // null until loaded
    std::string path;
    os::DynamicLibrary handle;
    std::string vendor;
    int moduleCount = 0;
    std::vector<std::string> names;             // what the descriptors' names point into
    std::vector<ModuleDescriptor> descriptors;  // one block, in category then key order
};

class ModuleLibraries {
public:
    // Subfolders deeper than this below the module folder are not searched.
    static constexpr int kMaxDepth = 8;
    // Keys "M1" ... "M`": the one-character keys that stay distinct when the ".ini" is read
    // without regard to case (lower-case letters would name the upper-case keys again).
    static constexpr int kMaxModulesPerCategory = 48;

    ModuleLibraries() = default;
    // Unloads every library: every module of theirs must be gone by now.
    ~ModuleLibraries();
    ModuleLibraries(const ModuleLibraries&) = delete;
    ModuleLibraries& operator=(const ModuleLibraries&) = delete;

    // The module folder of a plug-in folder (with its trailing separator).
    static std::string ModuleFolder(const std::string& pluginFolder);
    // Adds the libraries under `folder`, sorted, depth first; a missing folder adds nothing.
    // A set that was scanned once stays as it is (one scan per plug-in).
    void Scan(const std::string& folder);
    bool Scanned() const { return scanned; }

    int NumLibraries() const { return (int)libraries.size(); }
    ModuleLibrary& Library(int i) { return *libraries[(size_t)i]; }
    // Every descriptor, in library then descriptor order.
    std::vector<ModuleDescriptor*> Descriptors();
    // Whether the pointer is one of this set's descriptors (a menu entry's user data).
    bool Owns(const void* descriptor) const;
    // The first descriptor of that name whose library has that vendor, or null.
    ModuleDescriptor* Find(const char* name, const char* vendor);

    // Loads the descriptor's library if needed and runs its factory under `audioLock`. Null
    // when the library cannot be loaded or refuses; LastError() then says why.
    Module* Create(ModuleDescriptor* d, CFrame* frame, CControlListener* listener,
                   const HostServices* services, os::RecursiveLock& audioLock);
    const std::string& LastError() const { return lastError; }

    void Unload();

private:
    bool Load(ModuleLibrary& lib, ModuleDescriptor* wanted, bool& accepted);
    void ScanFolder(const std::string& folder, int depth);
    void AddLibrary(const std::string& path);

    std::vector<std::unique_ptr<ModuleLibrary>> libraries;
    std::string lastError;
    bool scanned = false;
};
