// "S201 VCF": a 12 dB low-pass of two zero-delay-feedback one-pole stages in a resonance loop,
// with a quartic cutoff law, a hard limit at the clip level inside the loop and a tiny random
// offset that keeps a silent resonant loop alive. The sound is S201Dsp; this class is its
// panel.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/filters/S201Dsp.h"

class S201VCF : public BuiltInModule {
public:
    S201VCF(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    // The knob step shared with the batched filter: true when a knob value may have changed.
    bool StepKnobs() { return knobs.Step(); }
    // The smoothed values: level, cutoff, frequency depth, resonance depth, resonance.
    double Knob(int i) const { return knobs[i]; }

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

    S201Dsp core;

private:
    SmoothedKnobs<5> knobs;  // level, cutoff, frequency depth, resonance depth, resonance
};
