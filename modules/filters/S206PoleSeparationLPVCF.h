// "S206 Pole Separation LP VCF": two two-pole low-pass sections whose cutoffs sit below and
// above a centre cutoff by the separation, in cascade (up to 24 dB per octave) or in parallel.
// The resonance weakens as the poles move apart.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ZdfTwoPoleLoop.h"

class S206PoleSeparationLPVCF : public BuiltInModule {
public:
    S206PoleSeparationLPVCF(const catalogue::Entry& entry, CFrame* frame,
                            CControlListener* listener, const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;

    ModuleKnob* level;
    ModuleKnob* cutoff;
    ModuleKnob* cutoffDepth;
    ModuleKnob* separationDepth;
    ModuleKnob* separation;
    ModuleKnob* resonance;
    PatchPoint* audioIn;
    PatchPoint* cutoffIn;
    PatchPoint* separationIn;
    PatchPoint* output;
    CVerticalSwitch* cascadeSwitch;

    dsp::ZdfTwoPoleLoop sectionA;  // below the centre
    dsp::ZdfTwoPoleLoop sectionB;  // above it
    double prefactor = 0;
    bool cascade = true;
    // Coefficients for the controls they were computed for.
    double cachedCutoff = -1000, cachedSeparation = -1000, cachedResonance = -1000;
    dsp::ZdfTwoPoleLoop::Coefficients coefficientsA, coefficientsB;

private:
    void UpdatePrefactor();

private:
    SmoothedKnobs<6> knobs;
};
