/*
 * Sizes the delay line for a sample rate and keeps the learned clock delay within usable bounds.
 */
#include "modules/effects/S602Dsp.h"

bool S602Dsp::SetRate(double sampleRate) {
    const double sr = sampleRate >= 1.0 ? sampleRate : 1.0;
    // Example: 48000 Hz gives 96001 samples, two seconds plus one.
    const double n = std::trunc(2.0 * sr + 1.0);
    const bool ok = n <= (double)dsp::DelayMemory::kMaxValues && memory.Resize((size_t)n);
    if (rate == 0)
        clockDelay = (ok ? n : 0.0) * 0.25;
    else if (std::isfinite(sr))
        clockDelay *= sr / rate;
    if (std::isfinite(sr)) rate = sr;
    length = ok ? (int)n : 0;
    if (!(clockDelay >= 1.0 && clockDelay <= 1e10)) clockDelay = length > 0 ? length * 0.25 : 1.0;
    return ok;
}

void S602Dsp::SetClockDelaySeconds(float seconds) {
    const double d = (double)seconds * rate;
    clockDelay = d >= 1.0 && d <= 1e10 ? d : (length > 0 ? length * 0.25 : 1.0);
}
