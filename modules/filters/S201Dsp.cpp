#include "modules/filters/S201Dsp.h"

#include "modules/common/DspMath.h"

void S201Dsp::SetRate(float sampleRate) {
    prefactor = dsp::CutoffPrefactor(sampleRate);
    UpdateCoefficients(cachedCutoff, cachedResonance);
}

// The cutoff and resonance laws and the two reciprocals of the loop: only when a control
// moved, so a steady filter runs without divisions.
void S201Dsp::UpdateCoefficients(double m, double r) {
    cachedCutoff = m;
    // The cutoff CV moves every sample in a swept patch, the resonance rarely. The first
    // feedback, 0, is the law's value at the first resonance, 0.
    if (r != cachedResonance) {
        cachedResonance = r;
        feedback = 2.0 * (1.0 - (1.0 - 0.95 * r) * (1.0 - 0.95 * r));
    }
    const double m2 = m * m;
    gain = dsp::PolyTan(prefactor * m2 * m2);
    const double G = 1.0 + gain;
    inverseG = dsp::ZdfOnePole::InverseG(gain);
    loopScale = 1.0 / (G * G - feedback * gain);
}
