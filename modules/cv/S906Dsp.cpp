/*
 * Keeps the follower's cutoff, in radians per sample, between bounds derived from the rate.
 */
#include "modules/cv/S906Dsp.h"

#include <numbers>

void S906Dsp::SetRate(float sampleRate) {
    // A zero, negative or NaN rate keeps the old bounds.
    if (!(sampleRate > 0.f)) return;
    wmin = 5.0 * std::numbers::pi / sampleRate;
    wmax = 70.0 * std::numbers::pi / sampleRate;
    SetSpeed(speed);
}

void S906Dsp::SetSpeed(double v) {
    speed = v;
    // Speed 0 gives wmin and speed 1 gives wmax, linearly in between.
    const double w = (wmax - wmin) * v + wmin;
    follower.SetCutoff(w);
}
