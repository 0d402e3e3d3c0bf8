#include "modules/effects/S626Dsp.h"

namespace s626 {

void Band::SetStages(int count) {
    stages = count >= 0 ? (count <= kMaxStages ? count : kMaxStages) : 0;
}

void Band::SetSpread(double sp) {
    s = 1.2247448713916 +
        sp * sp * ((1.0 - 0.6 * stages / 11.0) * 4.4721359549996 - 1.2247448713916);
    s2 = s * s;
    // The integer half of the stage count: with an odd count the centre sits between two
    // sections' geometric mean and the one above.
    h = 1;
    for (int i = 0; i < stages / 2; ++i) h *= s2;
    // Per-sample divisions by these, done once here.
    invH = 1.0 / h;
    invS = 1.0 / s;
    dryGain = 1.0 - 1.455 / s2;
}

double Band::Process(const Inputs& in, bool& clipped) {
    double x = in.x;
    double u0;
    const double centre = in.g * invH;
    if (in.notches) {
        const double b = in.bias;
        const double a = b >= 0 ? (s - 1.0) * b + 1.0 : (1.0 - invS) * (b + 1.0) + invS;
        double spacing = 1;
        for (int j = 0; j < stages; ++j) {
            const auto c = dsp::SvfCoefficients::For(TanA(centre * spacing), 2.0);
            x -= 2.0 * notch[j].Step(x, c).band;  // high-pass plus low-pass
            spacing *= s2;
        }
        u0 = centre * a;
    } else {
        x *= dryGain;
        u0 = centre * s;
    }
    double spacing = 1;
    for (int j = 0; j < stages; ++j) {
        const auto c = dsp::SvfCoefficients::For(TanA(u0 * spacing), in.k);
        double e = x - peak[j].l;
        if (!(e <= in.clip && e >= -in.clip)) {
            e = e > in.clip ? in.clip : -in.clip;
            clipped = true;
        }
        const auto o = peak[j].StepDifference(e, c);
        x = x - in.k * o.band - 2.0 * o.low;  // high-pass minus low-pass
        spacing *= s2;
    }
    // Any broken state shows in this sample's output.
    if (x - x == 0.0) return x;
    Reset();
    return 0;
}

void Band::Reset() {
    for (auto& n : notch) n = {};
    for (auto& p : peak) p = {};
}

}  // namespace s626
