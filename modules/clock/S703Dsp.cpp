/*
 * Sets the divider's factor, clamped to 1 .. kMaxFactor, and fills counters with Period(k) or with
 * range-checked saved values.
 */
#include "modules/clock/S703Dsp.h"

#include "framework/Clamp.h"

void S703Dsp::SetFactor(int n) {
    factor = dsp::Clamp(n, 1, kMaxFactor);
}

void S703Dsp::Reset(int n) {
    // Period reads the factor, so the factor must be set first.
    SetFactor(n);
    for (int k = 0; k < kOutputs; ++k) counters[k] = Period(k);
}

void S703Dsp::Restore(const int32_t (&saved)[kOutputs]) {
    for (int k = 0; k < kOutputs; ++k)
        counters[k] = saved[k] >= 1 && saved[k] <= Period(k) ? saved[k] : Period(k);
}
