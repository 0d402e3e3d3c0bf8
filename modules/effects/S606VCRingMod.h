// "S606 VC Ring Modulator": a ring modulator whose carrier and modulator can each be faded
// towards a constant 1 by a level knob plus CV, so one input alone passes when the other's
// level is 0. Outputs the product and the product plus the carrier, limited with a clip LED.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/PanelArt.h"

class S606VCRingMod : public BuiltInModule {
public:
    S606VCRingMod(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                  const HostServices* services);

    void ProcessSample() override;
    static const panelart::Art& PanelArt();
    void SetSampleRate(float rate) override;

    ModuleKnob* carrierLevel;
    ModuleKnob* carrierAmount;
    ModuleKnob* modulatorLevel;
    ModuleKnob* modulatorAmount;
    PatchPoint* plusCarrierOut;
    PatchPoint* carrierIn;
    PatchPoint* carrierCv;
    PatchPoint* modulatorIn;
    PatchPoint* modulatorCv;
    PatchPoint* rmOut;
    ClipLight clip;

private:
    SmoothedKnobs<4> knobs;
};
