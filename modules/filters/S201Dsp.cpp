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
    cachedResonance = r;
    feedback = 2.0 * (1.0 - (1.0 - 0.95 * r) * (1.0 - 0.95 * r));
    const double m2 = m * m;
    gain = dsp::PolyTan(prefactor * m2 * m2);
    const double G = 1.0 + gain;
    inverseG = dsp::ZdfOnePole::InverseG(gain);
    loopScale = 1.0 / (G * G - feedback * gain);
}

float S201Dsp::Process(const Inputs& in) {
    const double x = (double)in.audio * in.level * in.level + in.offset;

    const double m = dsp::Clamp(
        (double)in.cutoffCv + in.cutoff + (double)in.frequencyCv * in.frequencyDepth, 0.0, 1.0);
    const double r =
        dsp::Clamp((double)in.resonanceCv * in.resonanceDepth + in.resonance, 0.0, 1.0);

    if (m != cachedCutoff || r != cachedResonance) UpdateCoefficients(m, r);
    const double g = gain, G = 1.0 + gain, k = feedback;

    // The loop in closed form; G^2 - k g >= 1 because k < 2, so the reciprocal is safe.
    const double s1 = outputStage.s;
    const double s2 = inputStage.s;
    double v = (k * s1 + G * s2 + G * g * x) * loopScale;
    v = dsp::HardClip(v, in.clipLevel);

    const double y = outputStage.Peek(v, g, inverseG);
    outputStage.Commit(y);
    inputStage.Commit(v - k * y);

    if (!dsp::AllFinite(outputStage.s, inputStage.s)) {
        outputStage.Reset();
        inputStage.Reset();
    }
    return (float)y;
}
