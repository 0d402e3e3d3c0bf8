// The envelope follower: the rectified input through two cascaded zero-delay-feedback one-pole
// low-passes whose cutoff (5 .. 70 Hz) the speed control sets. The result is doubled, so a
// full-scale sine settles near 4 / pi.
#pragma once

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/ZdfOnePole.h"

struct S906Dsp {
    // Cold: the cutoff bounds follow the rate, and so do the coefficients.
    void SetRate(float sampleRate);
    // Cold: the speed control value v (0 .. 1) sets the cutoff between the bounds.
    void SetSpeed(double v);

    // x: the audio input with its tiny offset already added. Returns the envelope.
    [[gnu::always_inline]] double Process(double x) {
        const double r = std::fabs(x);
        const double u = first.Lowpass(r, g, inverseG);
        const double e = second.Lowpass(u, g, inverseG);
        if (!dsp::AllFinite(first.s, second.s)) {
            // One broken input must not hold the envelope for good.
            first.Reset();
            second.Reset();
        }
        return 2.0 * e;
    }

private:
    dsp::ZdfOnePole first;   // s2
    dsp::ZdfOnePole second;  // s1
    double g = 0;
    double inverseG = 1;
    double wmin = 0;
    double wmax = 0;
    double speed = 0;
};
