// Two-sample polynomial band-limited steps (polyBLEP): the cheap alternative to the minimum-
// phase table for oscillators whose waves are sums of sawtooths. The residual of the step is
// spread over the sample before and the sample after each wrap of the phase.
#pragma once

namespace dsp {

// A rising sawtooth from -1 to +1 at phase 0 <= p < 1 advancing by d per sample (0 <= d <= 0.5),
// with its wrap smoothed. d = 0 (a stopped oscillator) gives the naive wave.
inline float PolyBlepSaw(float p, float d) {
    if (p < d) {
        // The cycle has just restarted.
        const float u = p / d;
        return 2.f * p - 2.f * u + u * u;
    }
    if (p >= 1.f - d && d > 0.f) {
        // The cycle is about to end.
        const float u = (p - 1.f) / d;
        return 2.f * p - 2.f - 2.f * u - u * u;
    }
    return 2.f * p - 1.f;
}

}  // namespace dsp
