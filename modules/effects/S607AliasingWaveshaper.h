// "S607 Aliasing Waveshaper": the input, scaled by the Amp knob, passes unchanged between
// -Div and +Div; beyond them it is scaled by the +A / -A factors, either only the part past the
// threshold (Soft, a continuous curve) or the whole value (Hard, a step at the threshold).
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/PanelArt.h"

class S607AliasingWaveshaper : public BuiltInModule {
public:
    S607AliasingWaveshaper(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                           const HostServices* services);

    void ProcessSample() override;
    static const panelart::Art& PanelArt();
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;

    ModuleKnob* amp;
    ModuleKnob* plusA;
    ModuleKnob* div;
    ModuleKnob* minusA;
    PatchPoint* output;
    PatchPoint* input;
    PatchPoint* plusCv;
    PatchPoint* divCv;
    PatchPoint* minusCv;
    CVerticalSwitch* mode;
    ClipLight clip;

private:
    void UpdateCables();

    bool hard = false;
    bool plusConnected = false;
    bool divConnected = false;
    bool minusConnected = false;

private:
    SmoothedKnobs<4> knobs;
};
