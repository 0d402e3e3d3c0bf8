// "S310 VCO": band-limited saw and pulse, a triangle and a rounded sine integrated from the
// pulse, exponential pitch and FM, an octave stepped by trigger pulses, hard sync with a Bend
// variant, and rectification of the sine. The sound is S310Dsp; this class is its panel.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/sources/S310Dsp.h"

class S310VCO : public BuiltInModule {
public:
    S310VCO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    bool SetBandlimitMode(int mode) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    ModuleKnob* tune;
    ModuleKnob* fm;
    ModuleKnob* pw;
    ModuleKnob* ra;
    ModuleKnob* octave;
    PatchPoint* cvIn;
    PatchPoint* fmIn;
    PatchPoint* pwIn;
    PatchPoint* raIn;
    PatchPoint* trigIn;
    PatchPoint* syncIn;
    PatchPoint* sawOut;
    PatchPoint* triangleOut;
    PatchPoint* sineOut;
    PatchPoint* pulseOut;
    CVerticalSwitch* bendSwitch;

    S310Dsp core;
    bool bend = false;
    int tableStep = dsp::MinBlep::kOversampling;

private:
    // The octave knob is stepped and keeps its own smoothing, stepped only while it may move
    // (its new value, stepped target included, raises the flag).
    SmoothedKnobs<4> knobs;  // tune, FM, pulse width, RA
    KnobWatch octaveWatch;
    float octaveValue = 0.5f;
    // Which jacks carry cables, kept from the cable hooks (called under the plug-in lock after
    // every change) so the sample loop reads no jack it does not use.
    struct Cabled {
        bool pw = false, sync = false, saw = false, triangle = false, sine = false, pulse = false;
    } cabled;
    void UpdateRate();
};
