// Measures the frequency of a clock input in cycles per sample, edge to edge, as the LFO and
// the random source do. The counter saturates, so a clock that stops for days still yields a
// tiny positive frequency at its next edge instead of a negative or infinite one.
#pragma once

#include <cstdint>

#include "modules/common/GateEdge.h"

struct ClockMeter {
    static constexpr uint32_t kInitialCount = 2147483646u;

    // One sample of the clock input; true on a rising edge, when `frequency` is re-measured.
    bool Step(float in) {
        in = GateValue(in);
        const bool edge = RisingEdge(previous, in);
        if (edge) {
            frequency = Measured(counter);
            counter = 1;
        } else {
            counter = Counted(counter);
        }
        previous = in;
        return edge;
    }

    // The cable left the clock input: no clock, and no edge from the value it leaves behind.
    void Disconnected(float in) {
        frequency = 0.f;
        previous = GateValue(in);
    }

    // The frequency of edges `counter` samples apart, and the count a sample later.
    static float Measured(uint32_t counter) { return (float)(1.0 / (double)counter); }
    static uint32_t Counted(uint32_t counter) {
        return counter != UINT32_MAX ? counter + 1 : counter;
    }

    // A frequency restored from a patch: one cycle per sample at most, finite, not negative.
    static bool Usable(float f) { return f >= 0.f && f <= 1.f; }

    float previous = 0.f;
    float frequency = 0.f;  // cycles per sample, saved with the patch
    uint32_t counter = kInitialCount;
};
