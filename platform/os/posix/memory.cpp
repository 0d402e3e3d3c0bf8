/*
 * Multiplies sysconf's page count by page size; if either is unknown, the result is 0.
 */
#include "platform/os/memory.h"

#include <unistd.h>

namespace os {

size_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? (size_t)pages * (size_t)size : 0;
}

}  // namespace os
