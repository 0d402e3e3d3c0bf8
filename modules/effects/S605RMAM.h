// "S605 RM/AM": the carrier times the modulator (ring modulation) and the carrier plus that
// product (amplitude modulation), each limited to the clip level with a held clip LED.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/PanelArt.h"

class S605RMAM : public BuiltInModule {
public:
    S605RMAM(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
             const HostServices* services);

    void ProcessSample() override;
    static const panelart::Art& PanelArt();
    void SetSampleRate(float rate) override;

    PatchPoint* carrier;
    PatchPoint* modulator;
    PatchPoint* rmOut;
    PatchPoint* amOut;
    ClipLight clip;
};
