#include "modules/common/DelayLine.h"

#include "platform/os/memory.h"

namespace dsp {

std::atomic<size_t>& DelayMemory::Budget() {
    // Half of the machine; 4 GiB when the system does not say how much it has.
    static std::atomic<size_t> budget{[] {
        const size_t bytes = os::physicalMemoryBytes();
        return (bytes ? bytes / 2 : (size_t)4 << 30) / sizeof(float);
    }()};
    return budget;
}

}  // namespace dsp
