/*
 * Reports total physical memory in bytes, or 0 when the query fails.
 */
#include "platform/os/memory.h"

#include <windows.h>

namespace os {

size_t physicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? (size_t)status.ullTotalPhys : 0;
}

}  // namespace os
