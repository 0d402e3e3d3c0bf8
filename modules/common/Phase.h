// Phase accumulators of the oscillators: wrapping that stays correct however large the
// increment, and saved phases brought back into range.
#pragma once

#include <cmath>

namespace dsp {

// 2 pi as the oscillators use it (single precision).
constexpr float kTwoPi = 6.2831855f;

// A phase in 0 <= p < 1 after an increment of at most 1 per sample.
inline float WrapUnit(float p) {
    return p >= 1.f ? p - 1.f : p;
}

// A phase in radians brought into (-2 pi, 2 pi) with a remainder, so increments of many times
// 2 pi (high frequency ratios) and negative ones (through-zero FM) land in range in one step.
// A phase that is not finite restarts at 0.
inline float WrapRadians(float p) {
    if (p >= kTwoPi || p <= -kTwoPi) p = std::fmod(p, kTwoPi);
    return p == p && p < kTwoPi && p > -kTwoPi ? p : 0.f;
}

// A saved phase for an oscillator whose phase runs in 0 <= p < period: wrapped into range,
// anything unusable restarts at 0.
inline float SavedPhase(float p, float period) {
    if (!std::isfinite(p)) return 0.f;
    p = std::fmod(p, period);
    if (p < 0.f) p += period;
    return p >= 0.f && p < period ? p : 0.f;
}

}  // namespace dsp
