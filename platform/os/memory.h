// What the machine offers in memory, for limits that keep one process from taking all of it.
#pragma once

#include <cstddef>

namespace os {

// Bytes of physical memory, or 0 when the system does not say.
size_t physicalMemoryBytes();

}  // namespace os
