// The level of a signal: its magnitude through two cascaded zero-delay-feedback one-pole
// low-passes sharing one cutoff. Shared by the envelope follower and the bit crusher.
#pragma once

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/ZdfOnePole.h"

namespace dsp {

struct EnvelopeFollower {
    // Cold: w is the normalised cutoff pi * fc / sr.
    void SetCutoff(double w) {
        g = PolyTan(w);
        inverseG = ZdfOnePole::InverseG(g);
    }

    [[gnu::always_inline]] double Process(double x) {
        const double r = std::fabs(x);
        const double u = first.Lowpass(r, g, inverseG);
        const double e = second.Lowpass(u, g, inverseG);
        if (!AllFinite(first.s, second.s)) {
            // One broken input must not hold the envelope for good.
            first.Reset();
            second.Reset();
        }
        return e;
    }

private:
    ZdfOnePole first;
    ZdfOnePole second;
    double g = 0;
    double inverseG = 1;
};

}  // namespace dsp
