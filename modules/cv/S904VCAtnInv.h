// "S904 VC Attenuator/Inverter": the input scaled by the knob (and by a positive CV when the
// CV jack has a cable; a CV at or below 0 closes it), out normal and inverted.
#pragma once

#include "framework/BuiltInModule.h"

class S904VCAtnInv : public BuiltInModule {
public:
    S904VCAtnInv(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services);

    void ProcessSample() override;

    ModuleKnob* attenuation;
    PatchPoint* cvIn;
    PatchPoint* input;
    PatchPoint* output;
    PatchPoint* inverted;

private:
    SmoothedKnobs<1> knobs;
};
