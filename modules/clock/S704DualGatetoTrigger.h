// "S704 Dual Gate to Trigger Converter": each rising gate edge becomes a one-sample trigger.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"

class S704DualGatetoTrigger : public BuiltInModule {
public:
    static constexpr int kChannels = 2;

    S704DualGatetoTrigger(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                          const HostServices* services);

    void ProcessSample() override;

    static const panelart::Art& PanelArt();

    PatchPoint* gateIn[kChannels];
    PatchPoint* trigOut[kChannels];

private:
    float previous[kChannels] = {};
};
