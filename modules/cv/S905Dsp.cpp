#include "modules/cv/S905Dsp.h"

void S905Dsp::Configure(float sampleRate, float k) {
    const double k3 = (double)k * k * k;
    const double rest = 1.0 - (double)k;
    const double rateSamples = (double)sampleRate * 14.0 * rest * rest * rest;
    timePasses = k == 0.f;
    ratePasses = rateSamples == 0.0;
    // Guards only for the settings that pass the input through, where neither is used.
    timeSamples = timePasses ? 1.0 : (double)sampleRate * 12.0 * k3;
    retargetSamples = timePasses ? 1.0 : (double)sampleRate * 10.0 * k3;
    slope = ratePasses ? 0.f : (float)(1.0 / rateSamples);
}

void S905Dsp::Retarget(Channel& c, float x, float y) const {
    c.step = (float)((double)(x - y) / retargetSamples);
    c.target = x;
}
