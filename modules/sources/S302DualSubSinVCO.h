// "S302 Dual Sub/Sin VCO": two sines on one pitch CV, each with its own octave knob from six
// octaves down to six up; the second can be tuned up by as much as an octave. A sine source and
// a sub-oscillator.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"
#include "modules/common/Phase.h"

class S302DualSubSinVCO : public BuiltInModule {
public:
    S302DualSubSinVCO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                      const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    // 2^(position - 6) for the octave knob positions 0 ... 12.
    static float OctaveRatio(const ModuleKnob* knob);
    // The 0, -3 and +3 marks of both octave knobs.
    static const panelart::Art& PanelArt();

    ModuleKnob* tune;
    ModuleKnob* octave1;
    ModuleKnob* octave2;
    PatchPoint* cvIn;
    PatchPoint* out1;
    PatchPoint* out2;

    // Processing state; phases in radians, increments in radians per sample.
    float phase1 = 0;
    float phase2 = 0;
    float pitchCache = -1000.f;
    float baseFrequency;
    float ratio1 = 1;
    float ratio2 = 1;
    float increment1 = 0;
    float increment2 = 0;

private:
    // In the header: a moving CV asks for it every sample.
    float Increment(float ratio) const {
        const float sr = sampleRate >= 1.f ? sampleRate : 1.f;
        float f = baseFrequency * ratio;
        if (!(f <= sr * 0.5f)) f = sr * 0.5f;
        return f * dsp::kTwoPi / sr;
    }

private:
    SmoothedKnobs<1> knobs;  // Out2's tune, stepped only while Out2 is patched
};
