// The envelope follower: the rectified input through two cascaded zero-delay-feedback one-pole
// low-passes whose cutoff (5 .. 70 Hz) the speed control sets. The result is doubled, so a
// full-scale sine settles near 4 / pi.
#pragma once

#include "modules/common/EnvelopeFollower.h"

struct S906Dsp {
    // Cold: the cutoff bounds follow the rate, and so do the coefficients.
    void SetRate(float sampleRate);
    // Cold: the speed control value v (0 .. 1) sets the cutoff between the bounds.
    void SetSpeed(double v);

    // x: the audio input with its tiny offset already added. Returns the envelope.
    [[gnu::always_inline]] double Process(double x) { return 2.0 * follower.Process(x); }

private:
    dsp::EnvelopeFollower follower;
    double wmin = 0;
    double wmax = 0;
    double speed = 0;
};
