// Extra saved state of a module, after its control values: little-endian, field by field,
// never a struct copy (blocks mix 1-byte and 4-byte fields). The reader refuses to run past
// the end of the block, so a short block leaves the remaining fields as they are.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/LittleEndian.h"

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
    void I32(int32_t v) {
        if (left < 4) return;
        le::StoreU32(p, (uint32_t)v);
        Skip4();
    }
    void F32(float v) {
        if (left < 4) return;
        le::StoreF32(p, v);
        Skip4();
    }
    void F64(double v) {
        if (left < 8) return;
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        le::StoreU32(p, (uint32_t)bits);
        le::StoreU32(p + 4, (uint32_t)(bits >> 32));
        p += 8;
        left -= 8;
    }

private:
    void Skip4() {
        p += 4;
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
        if (left < 4) return false;
        v = (int32_t)le::LoadU32(p);
        Skip4();
        return true;
    }
    bool F32(float& v) {
        if (left < 4) return false;
        v = le::LoadF32(p);
        Skip4();
        return true;
    }
    bool F64(double& v) {
        if (left < 8) return false;
        const uint64_t bits = (uint64_t)le::LoadU32(p) | (uint64_t)le::LoadU32(p + 4) << 32;
        std::memcpy(&v, &bits, 8);
        p += 8;
        left -= 8;
        return true;
    }

private:
    void Skip4() {
        p += 4;
        left -= 4;
    }
    const uint8_t* p;
    int left;
};

}  // namespace preset
