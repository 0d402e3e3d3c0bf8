// "S401 Multi db VCA/Attenuator": one CV sets the gain of both channels, scaled by a stepped
// -12 / -6 / 0 / +6 / +12 dB switch; a CV at or below 0 closes them. Outputs are limited to the
// clip level, each with a clip LED.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/PanelArt.h"

class S401VCAAtn : public BuiltInModule {
public:
    S401VCAAtn(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
               const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void SetSampleRate(float rate) override;

    // The dB marks around the gain knob.
    static const panelart::Art& PanelArt();

    PatchPoint* cvIn;
    PatchPoint* in1;
    PatchPoint* out1;
    PatchPoint* in2;
    PatchPoint* out2;
    ModuleKnob* gainKnob;
    ClipLight clip1;
    ClipLight clip2;
    float gain = 1.f;  // 0.25, 0.5, 1, 2 or 4

private:
    void UpdateGain();
};
