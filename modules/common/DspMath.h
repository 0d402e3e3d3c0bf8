// Small numeric helpers every module uses: limits that put NaN on a bound, and a check that
// lets recursive state recover from one bad input instead of latching it.
#pragma once

#include <cmath>

namespace dsp {

// Limits v to lo..hi; NaN lands on lo.
template <class T>
inline T Clamp(T v, T lo, T hi) {
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

// Hard limit at +-level (the clip level of modules that offer the menu); NaN lands on -level.
template <class T>
inline T HardClip(T v, T level) {
    return Clamp(v, -level, level);
}

// True when every argument is finite: one test for a whole block of recursive state
// (inf - inf and NaN both propagate into the sum).
template <class... T>
inline bool AllFinite(T... values) {
    return std::isfinite((values + ...));
}

}  // namespace dsp
