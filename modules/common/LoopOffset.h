// Tiny offsets added to a filter's input so a silent resonant loop never settles into exact
// zero (and its states never sink into denormals).
#pragma once

#include <cstdint>

#include "framework/SharedResources.h"

namespace dsp {

// The offset for one draw of the shared generator: a value in [-1e-13, 1e-13). A template, so
// batched lanes convert their draws with the same arithmetic.
template <class T>
[[gnu::always_inline]] inline T OffsetOfDraw(T draw) {
    return draw * T(1.0 / 2147483648.0) * T(2e-13) - T(1e-13);
}

inline double OffsetOf(uint32_t draw) {
    return OffsetOfDraw((double)draw);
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
