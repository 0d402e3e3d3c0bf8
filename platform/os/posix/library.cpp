#include <dlfcn.h>
#include <link.h>

#include <cstdlib>

#include "platform/os/library.h"

namespace os {

std::string libraryPathOf(const void* addressInLibrary) {
    if (addressInLibrary == nullptr) return {};
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(addressInLibrary, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
        return {};
    }
    // The program itself has an empty link-map name and dladdr reports it as it was started
    // (possibly relative to a folder we have since left), so ask the kernel instead.
    const char* name = nullptr;
    if (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
        name = map->l_name;
    } else if (map != nullptr && map->l_name != nullptr) {
        name = "/proc/self/exe";
    } else {
        name = info.dli_fname;
    }
    if (name == nullptr || name[0] == '\0') return {};
    char* resolved = realpath(name, nullptr);
    if (resolved == nullptr) return {};
    std::string path(resolved);
    free(resolved);
    return path;
}

bool DynamicLibrary::open(const std::string& path) {
    close();
    error_.clear();
    // dlopen of an empty name hands back the running program, which is never what is meant.
    if (path.empty()) {
        error_ = "no library path given";
        return false;
    }
    dlerror();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* text = dlerror();
        error_ = text != nullptr ? text : "cannot load " + path;
        return false;
    }
    return true;
}

void* DynamicLibrary::symbol(const std::string& name) {
    if (handle_ == nullptr) {
        error_ = "no library open";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name.c_str());
    if (address == nullptr) {
        const char* text = dlerror();
        error_ = text != nullptr ? text : "symbol " + name + " is null";
    }
    return address;
}

void DynamicLibrary::close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace os
