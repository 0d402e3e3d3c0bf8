// The trapezoidal (zero-delay-feedback) state-variable stage: band and low integrators solved
// together, with the coefficients A1 = 1 / ((g + k) g + 1), A2 = A1 g, A3 = A2 g for the
// integrator gain g and the damping k.
#pragma once

#include "modules/common/DspMath.h"

namespace dsp {

struct SvfCoefficients {
    double k = 2, a1 = 1, a2 = 0, a3 = 0;

    // g >= 0 and k > 0 keep the denominator at 1 or more.
    static SvfCoefficients For(double g, double k) {
        SvfCoefficients c;
        c.k = k;
        c.a1 = 1.0 / ((g + k) * g + 1.0);
        c.a2 = c.a1 * g;
        c.a3 = c.a2 * g;
        return c;
    }
};

struct ZdfStateVariable {
    double b = 0;  // band integrator
    double l = 0;  // low integrator

    struct Output {
        double band, low;
    };

    // One step driven by w, the input minus the low state; a filter that limits what enters
    // its loop limits w before the call.
    Output StepDifference(double w, const SvfCoefficients& c) {
        const double band = c.a1 * b + c.a2 * w;
        const double low = l + c.a2 * b + c.a3 * w;
        b = 2.0 * band - b;
        l = 2.0 * low - l;
        return {band, low};
    }

    Output Step(double v, const SvfCoefficients& c) { return StepDifference(v - l, c); }

    static double Highpass(double v, const Output& o, double k) { return v - k * o.band - o.low; }

    void Recover() {
        if (!AllFinite(b, l)) b = l = 0;
    }
};

}  // namespace dsp
