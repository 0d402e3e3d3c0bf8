// "S310 VCO": band-limited saw and pulse (minimum-phase band-limited steps), a triangle and a
// rounded sine integrated from the pulse, exponential pitch and FM, an octave stepped by
// trigger pulses, hard sync with a Bend variant, and rectification of the sine.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/MinBlep.h"

class S310VCO : public BuiltInModule {
public:
    S310VCO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    bool SetBandlimitMode(int mode) override;
    void ValueChanged(CControl* control) override;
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

    // Processing state.
    float pitchCache = -1000.f;
    float period = 0;
    float increment = 0;
    float quarterPeriod = 0;
    int octaveShift = 0;
    float previousTrigger = 0;
    float previousSync = -1;
    int bend = 0;
    float sawPhase = 0;
    float pulsePhase = 0;
    float pulseLevel = -1;
    float pulseWidth = 0;
    float syncStepHeight = 0;
    dsp::BlepRing sawRing;
    dsp::BlepRing pulseRing;
    int tableStep = dsp::MinBlep::kOversampling;
    float highFrequencyThreshold = 0;
    float triangleIntegrator = 0;
    float triangleState = 0;
    float sineIntegrator = 0;
    float sineFloor = -1;

private:
    void UpdatePitch();
    void UpdateThreshold();
    void ResetShapers();
};
