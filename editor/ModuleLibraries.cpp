/*
 * Finds module libraries under a folder and describes each from the .ini beside it, so their
 * modules can be listed without loading anything. Scan walks the tree once. AddLibrary keeps a
 * library whose description names a vendor and at least one module, with descriptors pointing into
 * that library's own names. Create loads a library on first use through Load, which checks the
 * interface version and the entry function and lets the entry fill each descriptor's factory.
 * Create then runs the chosen factory under the audio lock, and Unload clears those pointers
 * before closing.
 */
#include "editor/ModuleLibraries.h"

#include <cstring>

#include "framework/Catalogue.h"
#include "framework/Module.h"
#include "framework/ModuleAbi.h"
#include "platform/os/files.h"
#include "platform/os/profile.h"

namespace {

std::string DescriptionOf(const std::string& libraryPath) {
    // "X.so" -> "X.ini": the extension goes whole, whatever the length of the stem.
    return libraryPath.substr(0, libraryPath.size() - std::strlen(os::kLibraryExtension)) + ".ini";
}

int BoundedCount(int declared) {
    // Clamps a declared count into 0..kMaxModulesPerCategory: -3 gives 0 and 100 gives 48.
    if (declared < 0) return 0;
    return declared > ModuleLibraries::kMaxModulesPerCategory
               ? ModuleLibraries::kMaxModulesPerCategory
               : declared;
}

}  // namespace

ModuleLibraries::~ModuleLibraries() {
    Unload();
}

std::string ModuleLibraries::ModuleFolder(const std::string& pluginFolder) {
    if (pluginFolder.empty()) return {};
    // Pointer size picks the folder: 8-byte pointers mean Modules.x64.
    return os::joinPath(pluginFolder, sizeof(void*) == 8 ? "Modules.x64" : "Modules") +
           os::kPathSeparator;
}

void ModuleLibraries::Scan(const std::string& folder) {
    if (scanned) return;
    // Set before any work, so a call with an empty folder still uses up the one scan.
    scanned = true;
    if (!folder.empty()) ScanFolder(folder, 0);
}

void ModuleLibraries::ScanFolder(const std::string& folder, int depth) {
    for (const std::string& sub : os::listFolders(folder)) {
        if (sub[0] == '.') continue;
        const std::string path = os::joinPath(folder, sub);
        // A link could lead back up the tree, or out of it.
        if (os::isSymbolicLink(path) || depth + 1 > kMaxDepth) continue;
        // Subfolders are searched before the folder's own files, down to eight levels below the
        // start.
        ScanFolder(path, depth + 1);
    }
    for (const std::string& file : os::listFiles(folder, std::string("*") + os::kLibraryExtension))
        AddLibrary(os::joinPath(folder, file));
}

void ModuleLibraries::AddLibrary(const std::string& path) {
    const std::string ini = DescriptionOf(path);
    std::string vendor = os::getProfileString("Configuration", "Vendor", "", ini);
    if (vendor.empty()) return;
    int counts[catalogue::kNumCategories];
    int total = 0;
    for (int c = 0; c < catalogue::kNumCategories; ++c) {
        counts[c] = BoundedCount(
            os::getProfileInt(catalogue::CategoryShortName(c), "number_of_modules", 0, ini));
        total += counts[c];
    }
    if (total <= 0) return;

    auto lib = std::make_unique<ModuleLibrary>();
    lib->path = path;
    lib->vendor = std::move(vendor);
    std::vector<int> categories;
    for (int c = 0; c < catalogue::kNumCategories; ++c)
        for (int k = 1; k <= counts[c]; ++k) {
            // 48 + k counts up from '0': k = 1 gives "M1", k = 9 gives "M9", and larger k runs on
            // past the digits.
            const std::string key = std::string("M") + char(48 + k);
            std::string name = os::getProfileString(catalogue::CategoryShortName(c), key, "", ini);
            // An empty name drops only its own slot, so names and categories stay paired by index.
            if (name.empty()) continue;
            lib->names.push_back(std::move(name));
            categories.push_back(c);
        }
    if (lib->names.empty()) return;
    // The names are complete before any descriptor points into them.
    lib->descriptors.resize(lib->names.size());
    for (size_t i = 0; i < lib->names.size(); ++i) {
        ModuleDescriptor& d = lib->descriptors[i];
        std::memset(&d, 0, sizeof d);
        // These pointers stay valid because names does not change after this loop. lib also lives
        // on the heap, so moving it into libraries moves no descriptor.
        d.name = lib->names[i].c_str();
        d.nameLength = (int32_t)lib->names[i].size();
        d.category = categories[i];
        d.library = lib.get();
    }
    lib->moduleCount = (int)lib->descriptors.size();
    libraries.push_back(std::move(lib));
}

std::vector<ModuleDescriptor*> ModuleLibraries::Descriptors() {
    std::vector<ModuleDescriptor*> all;
    for (auto& lib : libraries)
        for (ModuleDescriptor& d : lib->descriptors) all.push_back(&d);
    return all;
}

bool ModuleLibraries::Owns(const void* descriptor) const {
    for (const auto& lib : libraries) {
        const auto& ds = lib->descriptors;
        for (const ModuleDescriptor& d : ds)
            if (&d == descriptor) return true;
    }
    return false;
}

ModuleDescriptor* ModuleLibraries::Find(const char* name, const char* vendor) {
    if (!name || !vendor) return nullptr;
    for (auto& lib : libraries) {
        if (lib->vendor != vendor) continue;
        for (ModuleDescriptor& d : lib->descriptors)
            if (std::strcmp(d.name, name) == 0) return &d;
    }
    return nullptr;
}

// Returns false only for a library that will not open, a version mismatch or a missing entry. When
// the library refuses the wanted module, it returns true with accepted false.
bool ModuleLibraries::Load(ModuleLibrary& lib, ModuleDescriptor* wanted, bool& accepted) {
    accepted = false;
    if (!lib.handle.open(lib.path)) {
        lastError = lib.path + " cannot be loaded: " + lib.handle.error();
        return false;
    }
    // Nothing of the library runs before it has said which interface it was built for.
    auto abi = reinterpret_cast<int (*)()>(lib.handle.symbol(kModuleAbiSymbol));
    const int version = abi ? abi() : -1;
    if (version != kModuleAbiVersion) {
        lastError = lib.path +
                    (abi ? " was built for module interface version " + std::to_string(version)
                         : std::string(" does not say which module interface it was built for")) +
                    "; this plug-in needs version " + std::to_string(kModuleAbiVersion) +
                    ". Rebuild it with this plug-in's SDK.";
        // Closing lets the next Create retry the load from the start.
        lib.handle.close();
        return false;
    }
    lib.entry = reinterpret_cast<GetDllModuleFn>(lib.handle.symbol(kModuleEntryName));
    if (!lib.entry) {
        lastError = lib.path + " has no " + kModuleEntryName + " function";
        lib.handle.close();
        return false;
    }
    for (ModuleDescriptor& d : lib.descriptors) {
        // Factories are cleared before the entry runs, so a refused descriptor keeps no earlier
        // factory.
        d.factory = nullptr;
        const bool ok = lib.entry(&d, lib.vendor.c_str());
        if (&d == wanted) accepted = ok;
    }
    return true;
}

Module* ModuleLibraries::Create(ModuleDescriptor* d, CFrame* frame, CControlListener* listener,
                                const HostServices* services, os::RecursiveLock& audioLock) {
    lastError.clear();
    if (!d || !d->library || !frame) {
        lastError = "no such module";
        return nullptr;
    }
    ModuleLibrary& lib = *d->library;
    // Only a closed library is loaded. Once it is open, a module it refused reaches the
    // missing-factory branch below instead.
    if (!lib.handle.isOpen()) {
        bool accepted = false;
        if (!Load(lib, d, accepted)) return nullptr;
        if (!accepted) {
            lastError = lib.path + " does not provide " + d->name;
            return nullptr;
        }
    }
    if (!d->factory) {
        lastError = lib.path + " has no factory for " + d->name;
        return nullptr;
    }
    // The new module registers itself in lists the audio thread reads.
    os::ScopedLock audio(audioLock);
    ModuleWrapper* m = d->factory(frame, listener, services);
    if (!m) lastError = lib.path + " could not build " + d->name;
    return static_cast<Module*>(m);
}

void ModuleLibraries::Unload() {
    for (auto& lib : libraries) {
        // Pointers into the library are cleared before it closes, and a later Create loads it
        // again.
        lib->entry = nullptr;
        for (ModuleDescriptor& d : lib->descriptors) d.factory = nullptr;
        lib->handle.close();
    }
}
