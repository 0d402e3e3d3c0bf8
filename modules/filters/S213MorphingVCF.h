// "S213 Morphing VCF": a low-pass chain and a high-pass chain of one to three trapezoidal
// state-variable stages side by side (each chain may take its own input), crossfaded by Morph;
// halfway the mix is a notch (12 dB), a peak (24 dB) or both (36 dB). Drive raises the input
// gain and compensates the output; an optional wave folder and a soft limiter shape the result.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"
#include "modules/common/ZdfStateVariable.h"

class S213MorphingVCF : public BuiltInModule {
public:
    S213MorphingVCF(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                    const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;

    // The Morph depth knob's LP and HP ends and the legend of what the middle gives.
    static const panelart::Art& PanelArt();

    static constexpr int kMaxStages = 3;

    ModuleKnob* cutoff;
    ModuleKnob* frequencyDepth;
    ModuleKnob* resonanceDepth;
    ModuleKnob* resonance;
    ModuleKnob* level;
    ModuleKnob* morph;
    ModuleKnob* morphDepth;
    ModuleKnob* driveDepth;
    ModuleKnob* drive;
    PatchPoint* lowpassIn;
    PatchPoint* cutoffIn;
    PatchPoint* frequencyIn;
    PatchPoint* resonanceIn;
    PatchPoint* morphIn;
    PatchPoint* driveIn;
    PatchPoint* output;
    PatchPoint* highpassIn;
    CVerticalSwitch* slopeSwitch;
    CVerticalSwitch* foldSwitch;

    dsp::ZdfStateVariable lowpassChain[kMaxStages];
    dsp::ZdfStateVariable highpassChain[kMaxStages];
    int slope = 0;  // stages per chain - 1
    bool fold = false;
    bool lowpassConnected = false;
    bool highpassConnected = false;
    double prefactor = 0;
    // Coefficients for the controls they were computed for.
    double cachedCutoff = -1, cachedResonance = -1;
    int cachedStages = -1;
    dsp::SvfCoefficients coefficients;

private:
    void UpdatePrefactor();
    void UpdateInputs();

private:
    SmoothedKnobs<9> knobs;
};
