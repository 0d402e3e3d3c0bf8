/*
 * Sets the window timing and the per-meter modes of SE10Dsp, and splits a reading into display
 * digits; the per-sample work is the header's inline Process.
 */
#include "modules/utility/SE10Dsp.h"

#include "framework/Clamp.h"

// The counter gains `increment` on each processed sample, and a window ends at threshold = factor,
// so the readings per second equal increment × DAW rate at any oversampling; at 48000 Hz and speed
// 0.5 that is (13 × 0.25 + 2) / 48000, or 5.25 readings a second.
void SE10Dsp::SetRate(float dawRate, int factor) {
    const double d = dawRate >= 1.f ? (double)dawRate : 1.0;
    counter = 0.0;
    threshold = factor >= 1 ? (double)factor : 1.0;
    slowest = 2.0 / d;
    fastest = 15.0 / d;
    SetSpeed(speed);
}

void SE10Dsp::SetSpeed(float v) {
    // The curve is squared: speed 0 gives 2, 0.5 gives 5.25 and 1 gives 15 readings per second.
    speed = dsp::Clamp(v, 0.f, 1.f);
    const double s = (double)speed;
    increment = (fastest - slowest) * s * s + slowest;
}

void SE10Dsp::SetMode(int k, bool dc) {
    Meter& m = meter[k];
    m.dc = dc;
    if (dc) {
        m.maximum = kEmptyMax;
        m.minimum = kEmptyMin;
    }
    m.accumulator = 0.0;
}

// The DC blockers keep their state here; Restart also zeros them.
void SE10Dsp::Clear() {
    for (Meter& m : meter) {
        m.maximum = kEmptyMax;
        m.minimum = kEmptyMin;
        m.accumulator = 0.0;
    }
}

void SE10Dsp::Restart() {
    for (Meter& m : meter) {
        m.accumulator = 0.0;
        m.maximum = kEmptyMax;
        m.minimum = kEmptyMin;
        m.blockIn = 0.f;
        m.blockOut = 0.f;
    }
}

void SE10Dsp::Readout(double v, float& integer, float& thousandths) {
    // For example, 3.14159 gives 3 and 141; 12.5 gives 9 and 999; NaN or a negative value gives 0
    // and 0.
    if (!(v >= 0.0)) v = 0.0;
    if (v < 9.999) {
        const double whole = std::trunc(v);
        integer = (float)whole;
        // Truncated here: a float of 999.9999 would round up to a fourth digit.
        thousandths = (float)std::trunc((v - whole) * 1000.0);
    } else {
        integer = 9.f;
        thousandths = 999.f;
    }
}
