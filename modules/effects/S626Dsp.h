// One band of the dual band phaser: up to ten trapezoidal state-variable sections spread
// geometrically about a centre, optionally behind a cascade of notches, and the triangle LFO
// that sweeps it.
#pragma once

#include "modules/common/ZdfStateVariable.h"

namespace s626 {

constexpr int kMaxStages = 10;

// x (1 + x^2 (a + b x^2)): a cheap tangent for the prewarped section gains.
inline double TanA(double x) {
    const double x2 = x * x;
    return x * (1.0 + x2 * (0.31755000352859497 + 0.20329999923706055 * x2));
}

// The triangle LFO: phase in [0, 2), triangle -0.5 .. 0.5 of the phase before the step.
struct Lfo {
    double phase = 0;

    double Step(double increment) {
        const double p = phase;
        double next = p + increment;
        if (next >= 2.0) next -= 2.0;
        // A broken rate would stall the phase for good: start over instead.
        phase = next >= 0.0 && next < 2.0 ? next : 0.0;
        return p <= 1.0 ? p - 0.5 : 1.5 - p;
    }
    // Half a cycle on.
    void Invert() {
        phase += 1.0;
        if (phase >= 2.0) phase -= 2.0;
    }
};

class Band {
public:
    // Cold: the stage count (clamped to 0 .. 10).
    void SetStages(int count);
    int Stages() const { return stages; }
    // Cold: the spread sp (already in 0 .. 1) sets the section spacing and the centring divisor.
    void SetSpread(double sp);
    double Spacing() const { return s2; }

    struct Inputs {
        double x;      // the band's input
        double g;      // the centre gain (position^4 x the frequency constant)
        double k;      // the peak sections' damping
        double bias;   // peak offset control, notches only
        bool notches;  // the notch cascade in front
        double clip;   // the peak sections' input limit
    };
    // Returns the band's output; `clipped` is set when a peak section limited its input.
    double Process(const Inputs& in, bool& clipped);
    void Reset();

private:
    int stages = 0;
    double s = 1.2247448713916;
    double s2 = 1.5;
    double h = 1;
    double invH = 1, invS = 1 / 1.2247448713916, dryGain = 1.0 - 1.455 / 1.5;
    dsp::ZdfStateVariable notch[kMaxStages + 1];
    dsp::ZdfStateVariable peak[kMaxStages + 1];
};

}  // namespace s626
