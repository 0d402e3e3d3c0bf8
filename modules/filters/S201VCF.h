// "S201 VCF": a 12 dB low-pass of two zero-delay-feedback one-pole stages in a resonance loop,
// with a quartic cutoff law, a hard limit at the clip level inside the loop and a tiny random
// offset that keeps a silent resonant loop alive.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ZdfOnePole.h"

class S201VCF : public BuiltInModule {
public:
    S201VCF(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;

    ModuleKnob* level;
    ModuleKnob* cutoff;
    ModuleKnob* frequencyDepth;
    ModuleKnob* resonanceDepth;
    ModuleKnob* resonance;
    PatchPoint* audioIn;
    PatchPoint* cutoffIn;
    PatchPoint* frequencyIn;
    PatchPoint* resonanceIn;
    PatchPoint* output;

    dsp::ZdfOnePole outputStage;  // s1
    dsp::ZdfOnePole inputStage;   // s2
    double prefactor = 0;
    // Coefficients for the cutoff and resonance controls they were computed for.
    double cachedCutoff = 0, cachedResonance = 0;
    double feedback = 0, gain = 0, inverseG = 1, loopScale = 1;

private:
    void UpdatePrefactor();
    void UpdateCoefficients(double m, double r);
};
