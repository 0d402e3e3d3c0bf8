// "S102 Unity Mixer": the sum of four inputs at unity gain.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"

class S102UnityMixer : public BuiltInModule {
public:
    S102UnityMixer(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                   const HostServices* services);

    void ProcessSample() override;

    static const panelart::Art& PanelArt();

    PatchPoint* inputs[4];
    PatchPoint* output;
};
