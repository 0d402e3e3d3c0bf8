#include "modules/clock/S713Dsp.h"

#include "framework/Clamp.h"

void S713Dsp::SetRatio(int c, uint32_t n, bool multiply) {
    Channel& ch = channels[c];
    ch.n = n;
    ch.multiply = multiply;
    ch.ratio = multiply ? (float)n : 1.f / (float)n;
    ch.increment = ch.ratio / (float)period;
}

void S713Dsp::ResetChannels() {
    for (Channel& ch : channels) {
        ch.phase = 0.99f;
        ch.increment = 0.f;
        ch.count = ch.multiply ? 0 : ch.n;
        ch.level = !ch.multiply;
        ch.value = 0.f;
    }
}

void S713Dsp::Forget() {
    counter = period = kIdle;
    ResetChannels();
}

void S713Dsp::RestoreCounters(int32_t savedPeriod, int32_t savedCounter) {
    period = dsp::Clamp(savedPeriod, 1, kIdle);
    counter = dsp::Clamp(savedCounter, 1, (int32_t)INT_MAX);
}

void S713Dsp::Restore(int c, float phase, float increment, float value, uint32_t count,
                      bool level) {
    Channel& ch = channels[c];
    ch.phase = dsp::Clamp(phase, 0.f, 1.f);
    // No channel steps faster than N per one-sample period; a step that is no number would stall
    // the pattern, so such a channel waits for the next edge.
    ch.increment = dsp::Clamp(increment, 0.f, (float)kMaxN);
    ch.value = value >= 0.5f ? 1.f : 0.f;
    // A dividing channel reloads once count + 1 reaches N; N itself is the state after a reset.
    ch.count = count <= ch.n ? count : ch.n;
    ch.level = level;
}
