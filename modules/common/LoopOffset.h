// Tiny offsets added to a filter's input so a silent resonant loop never settles into exact
// zero (and its states never sink into denormals).
#pragma once

#include <cstdint>

#include "framework/SharedResources.h"

namespace dsp {

// The offset for one draw of the shared generator: a value in [-1e-13, 1e-13).
inline double OffsetOf(uint32_t draw) {
    return (double)draw * (1.0 / 2147483648.0) * 2e-13 - 1e-13;
}

inline double RandomOffset() {
    return OffsetOf(shared::nextRandom());
}

// 1e-13 in the filter's precision, its sign flipping on every sample.
template <class T>
struct AlternatingOffset {
    T value = (T)1e-13;
    T Next() {
        value = -value;
        return value;
    }
};

}  // namespace dsp
