// Exponential pitch of the oscillators: 0.1 per octave on the CV, 0 at MIDI note 60.
#pragma once

#include <cmath>

#include "framework/SharedResources.h"
#include "modules/common/DspMath.h"

namespace dsp {

// Pitch sums beyond these, in octaves, only stall the phase or reach the Nyquist limit; the
// bounds keep every frequency finite and above 0, and put NaN on the lower bound so a broken
// CV cannot force a recomputation on every sample.
constexpr float kLowestOctave = -60.f;
constexpr float kHighestOctave = 30.f;

inline float PitchOctaves(float octaves) {
    return Clamp(octaves, kLowestOctave, kHighestOctave);
}

// The frequency in hertz `octaves` above MIDI note 60 (the power in double precision).
inline float OctavesToHz(float octaves) {
    return (float)(std::exp2((double)octaves) * (double)shared::NoteFrequency(60));
}

}  // namespace dsp
