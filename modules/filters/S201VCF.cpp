#include "modules/filters/S201VCF.h"

#include "modules/common/DspMath.h"
#include "modules/common/LoopOffset.h"

S201VCF::S201VCF(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    level = AddKnob(62, 55, "Lev", 0.5f);
    cutoff = AddKnob(62, 98, "Cut", 0.5f);
    frequencyDepth = AddKnob(62, 141, "Frq", 0.f);
    resonanceDepth = AddKnob(62, 184, "Q", 0.f);
    resonance = AddKnob(62, 227, "Res", 0.f);
    audioIn = AddInput(17, 58, "Audio In");
    cutoffIn = AddInput(17, 101, "Cut CV");
    frequencyIn = AddInput(17, 144, "Frq CV");
    resonanceIn = AddInput(17, 187, "QCV");
    output = AddOutput(17, 230, "Output");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    UpdatePrefactor();
}

void S201VCF::UpdatePrefactor() {
    prefactor = dsp::CutoffPrefactor(sampleRate);
    UpdateCoefficients(cachedCutoff, cachedResonance);
}

// The cutoff and resonance laws and the two reciprocals of the loop: only when a control
// moved, so a steady filter runs without divisions.
void S201VCF::UpdateCoefficients(double m, double r) {
    cachedCutoff = m;
    cachedResonance = r;
    feedback = 2.0 * (1.0 - (1.0 - 0.95 * r) * (1.0 - 0.95 * r));
    const double m2 = m * m;
    gain = dsp::PolyTan(prefactor * m2 * m2);
    const double G = 1.0 + gain;
    inverseG = dsp::ZdfOnePole::InverseG(gain);
    loopScale = 1.0 / (G * G - feedback * gain);
}

void S201VCF::ProcessSample() {
    const double lev = SmoothStep(level);
    const double cut = SmoothStep(cutoff);
    const double frq = SmoothStep(frequencyDepth);
    const double q = SmoothStep(resonanceDepth);
    const double res = SmoothStep(resonance);

    const double x = (double)audioIn->in * lev * lev + dsp::RandomOffset();

    const double m =
        dsp::Clamp((double)cutoffIn->in + cut + (double)frequencyIn->in * frq, 0.0, 1.0);
    const double r = dsp::Clamp((double)resonanceIn->in * q + res, 0.0, 1.0);

    if (m != cachedCutoff || r != cachedResonance) UpdateCoefficients(m, r);
    const double g = gain, G = 1.0 + gain, k = feedback;

    // The loop in closed form; G^2 - k g >= 1 because k < 2, so the reciprocal is safe.
    const double s1 = outputStage.s;
    const double s2 = inputStage.s;
    double v = (k * s1 + G * s2 + G * g * x) * loopScale;
    v = dsp::HardClip(v, (double)clipLevel);

    const double y = outputStage.Peek(v, g, inverseG);
    output->out = (float)y;
    outputStage.Commit(y);
    inputStage.Commit(v - k * y);

    if (!dsp::AllFinite(outputStage.s, inputStage.s)) {
        outputStage.Reset();
        inputStage.Reset();
    }
}

void S201VCF::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdatePrefactor();
}
