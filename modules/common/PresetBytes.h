// Extra saved state of a module, after its control values: little-endian, field by field,
// never a struct copy (blocks mix 1-byte and 4-byte fields). The reader refuses to run past
// the end of the block, so a short block leaves the remaining fields as they are.
#pragma once

#include <cstdint>
#include <cstring>

namespace preset {

class Writer {
public:
    Writer(void* buf, int size, int offset)
        : p(static_cast<uint8_t*>(buf) + offset), left(size - offset) {}
    void U8(uint8_t v) {
        if (left >= 1) {
            *p++ = v;
            --left;
        }
    }
    void I32(int32_t v) { U32((uint32_t)v); }
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }

private:
    void U32(uint32_t v) {
        if (left < 4) return;
        for (int i = 0; i < 4; ++i) *p++ = (uint8_t)(v >> (8 * i));
        left -= 4;
    }
    uint8_t* p;
    int left;
};

class Reader {
public:
    Reader(const void* buf, int size, int offset)
        : p(static_cast<const uint8_t*>(buf) + (offset < size ? offset : size)),
          left(offset < size ? size - offset : 0) {}
    // Each returns false (and leaves v alone) when the block has no room for the field.
    bool U8(uint8_t& v) {
        if (left < 1) return false;
        v = *p++;
        --left;
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u;
        if (!U32(u)) return false;
        v = (int32_t)u;
        return true;
    }
    bool F32(float& v) {
        uint32_t u;
        if (!U32(u)) return false;
        std::memcpy(&v, &u, 4);
        return true;
    }

private:
    bool U32(uint32_t& v) {
        if (left < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= (uint32_t)*p++ << (8 * i);
        left -= 4;
        return true;
    }
    const uint8_t* p;
    int left;
};

}  // namespace preset
