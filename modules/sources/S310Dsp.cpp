/*
 * Sets up the oscillator core outside the per-sample path: pitch into period and increment,
 * resetting the shapers, rate and oversampling threshold, and the table step of both step rings.
 */
#include "modules/sources/S310Dsp.h"

#include <cmath>

#include "framework/SharedResources.h"

void S310Dsp::UpdatePitch(float pitch) {
    pitchCache = pitch;
    const float sr = sampleRate > 1.f ? sampleRate : 1.f;
    // Pitch 0 gives the frequency of note 60, and each unit of pitch doubles it.
    double f = std::exp2((double)pitchCache) * (double)shared::NoteFrequency(60);
    float hz = (float)f;
    // Clamping at Nyquist keeps the period at two samples or more, so the increment stays at most
    // 0.5.
    if (hz > sr * 0.5f) hz = sr * 0.5f;
    period = sr / hz;
    increment = 1.f / period;
    quarterPeriod = period * 0.25f;
}

void S310Dsp::ResetShapers() {
    triangleIntegrator = 0;
    triangleState = 0;
    sineIntegrator = 0;
    sineFloor = -1;
}

void S310Dsp::SetRate(float rate, float oversamplingRatio) {
    sampleRate = rate;
    pitchCache = -1000.f;
    pitchTerms.cv = NAN;
    highFrequencyThreshold = 0.0454f * (std::isfinite(oversamplingRatio) ? oversamplingRatio : 1.f);
}

void S310Dsp::SetTableStep(int step) {
    sawRing.Configure(step);
    pulseRing.Configure(step);
}
