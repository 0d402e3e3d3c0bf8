// A hash of rendered samples, bit for bit, for tests that pin a render against the output the
// code produced before a change that must not alter it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace testrack {

constexpr uint64_t kFnvStart = 0xcbf29ce484222325ull;

// FNV-1a over the samples' bytes, continuing from `h`.
inline uint64_t Fnv1a(uint64_t h, const std::vector<float>& v) {
    for (float x : v) {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    }
    return h;
}

}  // namespace testrack
