/*
 * Derives the hold threshold and the follower's cutoff bounds from the two rates; SetSpeed places
 * the cutoff between those bounds.
 */
#include "modules/effects/S609Dsp.h"

#include <numbers>

void S609Dsp::SetRate(float sampleRate, float hostRate) {
    if (!(sampleRate > 0.f)) return;
    const double ratio = hostRate > 0.f ? (double)sampleRate / hostRate : 1.0;
    threshold = ratio >= 1.0 ? ratio : 1.0;
    phase = 0;
    wmin = std::numbers::pi / sampleRate;
    wmax = 70.0 * std::numbers::pi / sampleRate;
}

void S609Dsp::SetSpeed(double v) {
    const double w = (wmax - wmin) * v * v + wmin;
    follower.SetCutoff(w);
}
