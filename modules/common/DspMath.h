// Small numeric helpers every module uses: limits that put NaN on a bound, and a check that
// lets recursive state recover from one bad input instead of latching it.
#pragma once

#include <cmath>

#include "framework/Clamp.h"

namespace dsp {

// Hard limit at +-level (the clip level of modules that offer the menu); NaN lands on -level.
template <class T>
inline T HardClip(T v, T level) {
    return Clamp(v, -level, level);
}

// pi * 0.99 * 22050: a cutoff control at its top, times this over the rate, is the tangent's
// argument of a cutoff just below 22 kHz at any rate.
constexpr double kCutoffScale = 68579.39683153832;

// The per-rate factor of the filters' cutoff laws; 0 while no rate is set.
inline double CutoffPrefactor(float sampleRate) {
    return sampleRate > 1.f ? kCutoffScale / (double)sampleRate : 0.0;
}

// The effects' dry/wet mix: dry only at m = 0, dry and wet both at full level at 0.5, wet only
// at 1, the gain between following the knob so the middle is not louder than the ends.
inline float DryWetMix(float dry, float wet, float m) {
    const float g = m < 0.5f ? m + 0.5f : 1.5f - m;
    return ((1.f - m) * dry + m * wet) * g * 2.f;
}

// True when every argument is finite: one test for a whole block of recursive state
// (inf - inf and NaN both propagate into the sum).
template <class... T>
inline bool AllFinite(T... values) {
    return std::isfinite((values + ...));
}

// How many times a module runs per host sample: its rate over the host's, 1 without oversampling
// (or before the rates are known).
inline int SubStepsPerHostSample(float sampleRate, float dawSampleRate) {
    const double ratio = dawSampleRate > 0 ? (double)sampleRate / dawSampleRate : 1.0;
    return ratio >= 1.5 && ratio < 1e6 ? (int)std::lround(ratio) : 1;
}

// v, or 0 when it is NaN or infinite: what a delay line stores or a module reads off a cable.
inline float Finite(float v) {
    return std::isfinite(v) ? v : 0.f;
}

}  // namespace dsp
