// The bit crusher: the input is sampled at a rate between the host's and a hundredth of it,
// and each sampled value is quantised with a step and offset that follow the input's envelope
// (two cascaded zero-delay-feedback one-pole low-passes at 1 .. 70 Hz), so the grain scales
// with the level.
#pragma once

#include <cmath>

#include "modules/common/EnvelopeFollower.h"

struct S609Dsp {
    // Cold: the cutoff bounds follow the module's rate; the hold threshold is the module's rate
    // over the host's, so the slowest setting holds 100 host samples at any oversampling. The
    // coefficients wait for the next SetSpeed.
    void SetRate(float sampleRate, float hostRate);
    // Cold: the speed control value v (0 .. 1) sets the cutoff to 1 Hz + 69 Hz * v^2.
    void SetSpeed(double v);

    struct Inputs {
        double x;     // the audio input with its tiny offset already added
        double rate;  // SR plus its CV share, limited here
        double bias;  // the quantiser offset factor, before the envelope scales it
        double step;  // the quantiser step factor, before the envelope scales it
    };

    // Returns true with a new output in `y` when the hold phase came round.
    [[gnu::always_inline]] bool Process(const Inputs& in, float& y) {
        const double e = follower.Process(in.x);
        const double rate = in.rate >= 0.0 ? (in.rate <= 1.0 ? in.rate : 1.0) : 0.0;
        const double r2 = rate * rate;
        phase += r2 * r2 * 0.99 + 0.01;
        if (!(phase >= threshold)) return false;
        phase -= threshold;
        const double b = in.bias * e;
        const double q = in.step * e;
        double x = in.x;
        // Division and truncation stay in floating point: no int conversion of a wild value.
        if (std::fabs(q) > 2.220446049250313e-16) x = std::trunc((b + x) / q) * q - b;
        y = (float)x;
        return true;
    }

private:
    dsp::EnvelopeFollower follower;
    double wmin = 0;
    double wmax = 0;
    double phase = 0;
    double threshold = 1;
};
