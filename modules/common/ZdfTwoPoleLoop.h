// Two zero-delay-feedback one-pole low-passes in a Sallen-Key style resonance loop: the input
// stage is fed with x - k * y, the loop node v is its output plus k * y, the output stage is
// fed with v. The loop is solved in closed form and the node limited before the output stage
// runs, so a ringing loop stays bounded by the clip level.
#pragma once

#include "modules/common/DspMath.h"
#include "modules/common/ZdfOnePole.h"

namespace dsp {

struct ZdfTwoPoleLoop {
    // Everything that depends only on the gain g and the feedback k, so a filter recomputes it
    // only when a control moves. k stays below 2, which keeps G^2 - k g at 1 or more.
    struct Coefficients {
        double g = 0, k = 0, G = 1, inverseG = 1, loopScale = 1;

        static Coefficients For(double g, double k) {
            Coefficients c;
            c.g = g;
            c.k = k;
            c.G = 1.0 + g;
            c.inverseG = ZdfOnePole::InverseG(g);
            c.loopScale = 1.0 / (c.G * c.G - k * g);
            return c;
        }
    };

    ZdfOnePole output;  // s1
    ZdfOnePole input;   // s2

    double Process(double x, const Coefficients& c, double clip) {
        double v = (c.k * output.s + c.G * input.s + c.G * c.g * x) * c.loopScale;
        v = HardClip(v, clip);
        const double y = output.Peek(v, c.g, c.inverseG);
        output.Commit(y);
        input.Commit(v - c.k * y);
        return y;
    }

    // One bad input must not silence the loop for good.
    void Recover() {
        if (!AllFinite(output.s, input.s)) {
            output.Reset();
            input.Reset();
        }
    }
};

}  // namespace dsp
