// The one limit every layer uses on values from patches, hosts and cables, which may be NaN:
// NaN lands on the lower bound, so a bad value becomes a safe one instead of spreading.
#pragma once

namespace dsp {

// Limits v to lo..hi; NaN lands on lo.
template <class T>
constexpr T Clamp(T v, T lo, T hi) {
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

}  // namespace dsp
