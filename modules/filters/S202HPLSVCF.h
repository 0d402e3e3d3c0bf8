// "S202 HP/Low Shelf VCF": a trapezoidal state-variable filter with a resonant high-pass mode
// and a low-shelf mode whose shelf runs from silence (-inf dB) through flat to +12 dB.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/LoopOffset.h"
#include "modules/common/PanelArt.h"
#include "modules/common/ZdfStateVariable.h"

class S202HPLSVCF : public BuiltInModule {
public:
    S202HPLSVCF(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;

    // The shelf knob's end marks.
    static const panelart::Art& PanelArt();

    ModuleKnob* level;
    ModuleKnob* cutoff;
    ModuleKnob* frequencyDepth;
    ModuleKnob* shelf;
    ModuleKnob* resonance;
    PatchPoint* audioIn;
    PatchPoint* cutoffIn;
    PatchPoint* frequencyIn;
    PatchPoint* shelfIn;
    PatchPoint* output;
    CVerticalSwitch* modeSwitch;

    dsp::ZdfStateVariable filter;  // s1 = band, s2 = low
    dsp::AlternatingOffset<double> offset;
    double prefactor = 0;
    // Coefficients for the controls they were computed for.
    double cachedCutoff = -1, cachedResonance = -1;
    dsp::SvfCoefficients coefficients;

private:
    void UpdatePrefactor();

private:
    SmoothedKnobs<4> knobs;  // the shelf knob glides only in its mode
};
