/*
 * Finds the file a loaded module came from, and loads, queries and unloads one library through
 * DynamicLibrary, which keeps the module handle and the text of its last failure in error_.
 * Because open closes first, one object holds at most one library, and a failed open leaves it
 * with none.
 */
#include <windows.h>

#include "platform/os/library.h"
#include "platform/os/win/wide.h"

namespace os {

std::string libraryPathOf(const void* addressInLibrary) {
    if (addressInLibrary == nullptr) return {};
    HMODULE module = nullptr;
    // FROM_ADDRESS makes the name argument an address inside the module; UNCHANGED_REFCOUNT takes
    // no reference, so this handle is never freed.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(addressInLibrary), &module)) {
        return {};
    }
    // Paths may be longer than MAX_PATH; grow until the name fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, name.data(), DWORD(name.size()));
        if (length == 0) return {};
        // A length equal to the buffer size means the name was cut; only a shorter one is whole.
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        // The buffer goes 260, 520, … 16640, 33280; once it reaches 32768 a name that is still cut
        // gives an empty result.
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
    return win::narrow(name);
}

bool DynamicLibrary::open(const std::string& path) {
    close();
    error_.clear();
    if (path.empty()) {
        error_ = "no library path given";
        return false;
    }
    const std::wstring wide = win::widen(path);
    if (wide.empty()) {
        error_ = "cannot load " + path + ": the name is not valid UTF-8";
        return false;
    }
    // A library's own folder is searched for what it depends on, as hosts load plug-ins; and
    // a missing library must not stop the host with a message box.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = GetLastError();
    SetErrorMode(oldMode);
    if (handle_ == nullptr) {
        error_ = "cannot load " + path + ": " + win::errorText(code);
        return false;
    }
    return true;
}

void* DynamicLibrary::symbol(const std::string& name) {
    if (handle_ == nullptr) {
        error_ = "no library open";
        return nullptr;
    }
    void* address =
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
    if (address == nullptr) error_ = "symbol " + name + ": " + win::errorText(GetLastError());
    return address;
}

void DynamicLibrary::close() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

}  // namespace os
