// The four channels of the swing / rotate clock divider-multiplier. Each channel divides or
// multiplies the clock by N; every second pulse (level true) may start late by the swing.
// The rotation only picks output jacks, so it stays in the module.
#pragma once

#include <climits>
#include <cstdint>

#include "framework/Clamp.h"
#include "modules/common/GateEdge.h"

struct S713Dsp {
    static constexpr int kChannels = 4;
    static constexpr int32_t kIdle = INT_MAX - 1;
    static constexpr uint32_t kMaxN = 28;

    struct Channel {
        uint32_t n = 1;
        bool multiply = false;
        float ratio = 1.f;
        uint32_t count = 1;
        bool level = true;
        float phase = 0.99f;
        float increment = 0.f;
        float value = 0.f;
    };

    // N from the knob's step and the channel; increment follows the measured period.
    void SetRatio(int c, uint32_t n, bool multiply);
    // Every channel to the start of its cycle, outputs low.
    void ResetChannels();
    // No clock any more: the period is unknown until two new edges.
    void Forget();
    // Saved fields back from a patch, each brought into a range the state machine can leave.
    void Restore(int c, float phase, float increment, float value, uint32_t count, bool level);
    void RestoreCounters(int32_t period, int32_t counter);

    // One sample; false while reset holds the channels (their values stay as they were).
    [[gnu::always_inline]] bool Process(float clock, float reset) {
        reset = GateValue(reset);
        if (IsHigh(reset) && IsLow(previousReset)) ResetChannels();
        previousReset = reset;
        const bool edge = RisingEdge(previousClock, clock);
        previousClock = GateValue(clock);
        const bool held = reset > 0.15f;
        if (!edge) {
            if (counter < INT_MAX) ++counter;
            if (held) return false;
            for (Channel& ch : channels) {
                ch.phase += ch.increment;
                if (ch.multiply && ch.phase >= 1.f) {
                    ch.phase = 0.f;
                    if (ch.count + 1 < ch.n) {
                        ch.level = !ch.level;
                        ++ch.count;
                    } else {
                        ch.count = 0;
                        if (unswing) ch.level = false;
                    }
                }
            }
        } else {
            period = counter;
            counter = 1;
            if (held) return false;
            const float inverse = 1.f / (float)period;
            for (Channel& ch : channels) {
                ch.increment = ch.ratio * inverse;
                if (ch.multiply) {
                    ch.phase = 0.f;
                    ch.count = 0;
                    if (unswing) ch.level = false;
                } else if (ch.count + 1 < ch.n) {
                    ++ch.count;
                    ch.phase = (float)ch.count / (float)ch.n;
                } else {
                    ch.count = 0;
                    ch.phase = 0.f;
                    ch.level = !ch.level;
                }
            }
        }
        for (int c = 0; c < kChannels; ++c) {
            Channel& ch = channels[c];
            float start = 0.f, end = 0.5f;
            if (ch.level) {
                start = swing[c];
                end = start < 0.48f ? start + 0.5f : 0.98f;
            }
            ch.value = start <= ch.phase && ch.phase < end ? 1.f : 0.f;
        }
        return true;
    }

    // The output jack offset of channel 0 for a rotation (knob, or knob times CV); in the
    // header, as it runs every sample.
    static int Rotation(float knob, float cv, bool cvPatched) {
        float r = cvPatched ? knob * 2.f * cv * 3.999f : knob * 3.999f;
        r = dsp::Clamp(r, -7.999f, 7.999f);
        int k;
        if (r >= 0.f) {
            k = (int)r;
            if (k > 3) k -= 4;
        } else {
            k = (int)(r - 1.f) + 4;
            if (k < 0) k += 4;
        }
        return k;
    }

    Channel channels[kChannels];
    float swing[kChannels] = {};
    bool unswing = true;
    int32_t counter = kIdle, period = kIdle;
    float previousClock = 0.f, previousReset = 0.f;
};
