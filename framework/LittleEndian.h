// The byte order of everything the plug-in saves: little-endian, byte by byte, so the bytes are
// the same on any host and no read is unaligned. Module state and patch files both use these.
#pragma once

#include <cstdint>
#include <cstring>

namespace le {

inline uint32_t LoadU32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

inline float LoadF32(const uint8_t* p) {
    const uint32_t u = LoadU32(p);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

inline void StoreF32(uint8_t* p, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    StoreU32(p, u);
}

inline uint64_t LoadU64(const uint8_t* p) {
    return (uint64_t)LoadU32(p) | (uint64_t)LoadU32(p + 4) << 32;
}

inline void StoreU64(uint8_t* p, uint64_t v) {
    StoreU32(p, (uint32_t)v);
    StoreU32(p + 4, (uint32_t)(v >> 32));
}

inline double LoadF64(const uint8_t* p) {
    const uint64_t u = LoadU64(p);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

inline void StoreF64(uint8_t* p, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    StoreU64(p, u);
}

}  // namespace le
