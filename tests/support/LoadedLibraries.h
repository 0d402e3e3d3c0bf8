// Whether a shared object is mapped into this process right now, and the example module
// library's identity, for the module-library tests of every layer.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

constexpr const char* kExampleVendor = "Quillmoor Labs";

inline bool Mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find(path) != std::string::npos;
}
