// The six counters of a clock divider: output k is a square wave of n * 2^(k+1) clock edges,
// high for the second half of each period. Counters run down to 1 and reload, so a restored
// counter outside 1 .. period would never reach 1 again: Restore refuses those.
#pragma once

#include <cstdint>

#include "modules/common/GateEdge.h"

struct S703Dsp {
    static constexpr int kOutputs = 6;
    static constexpr int kMaxFactor = 5;

    // Bit k of `changed`: output k switched at this sample; bit k of `high`: it went high.
    struct Changes {
        unsigned changed = 0;
        unsigned high = 0;
    };

    // Every counter back to a full period of the factor `n` (clamped to 1 .. 5).
    void Reset(int n);
    // A new factor without touching the counters (a patch restores them next).
    void SetFactor(int n);
    // Counters from a patch; one that the current factor cannot count down takes its full
    // period.
    void Restore(const int32_t (&saved)[kOutputs]);

    int Factor() const { return factor; }
    int32_t Counter(int k) const { return counters[k]; }
    int32_t Period(int k) const { return factor << (k + 1); }

    [[gnu::always_inline]] Changes Process(float clock) {
        Changes c;
        const bool edge = RisingEdge(previous, clock);
        previous = GateValue(clock);
        if (!edge) return c;
        int32_t period = 2 * factor;
        for (int k = 0; k < kOutputs; ++k, period *= 2) {
            const int32_t before = counters[k]--;
            if (before == 1) {
                c.changed |= 1u << k;
                c.high |= 1u << k;
                counters[k] = period;
            } else if (before - 1 == period / 2) {
                c.changed |= 1u << k;
            }
        }
        return c;
    }

private:
    int32_t factor = 1;
    int32_t counters[kOutputs] = {2, 4, 8, 16, 32, 64};
    float previous = 0;
};
