// Shared libraries: finding the file our own code was loaded from, and loading others.
#pragma once

#include <string>

namespace os {

// Full real path of the shared object (or program) that contains the address; empty when no
// loaded object contains it. Callers treat empty as "feature off".
std::string libraryPathOf(const void* addressInLibrary);

// A loaded shared library, unloaded when the object dies. Symbols are resolved at load time
// and not shared with other libraries, the way hosts load plug-ins.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Closes any library already open first. False (with error() set) when it cannot load.
    bool open(const std::string& path);
    // Null (with error() set) when the symbol is missing or no library is open.
    void* symbol(const std::string& name);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Text of the last failure.
    const std::string& error() const { return error_; }
    // Gives up ownership: the library stays loaded and the handle is the caller's.
    void* release();
    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace os
