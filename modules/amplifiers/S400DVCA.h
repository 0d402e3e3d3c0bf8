// "S400 Dual VCA": two VCAs with gain 2 x CV, closed by a negative CV. Without a cable on the
// second CV jack the first CV drives both channels: its positive part opens channel 1, its
// negative part channel 2. Outputs are limited to the clip level, each with a clip LED.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/PanelArt.h"

class S400DVCA : public BuiltInModule {
public:
    S400DVCA(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
             const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;

    // The arrow from the first CV jack down to the second channel.
    static const panelart::Art& PanelArt();

    PatchPoint* in1;
    PatchPoint* cv1;
    PatchPoint* out1;
    PatchPoint* in2;
    PatchPoint* cv2;
    PatchPoint* out2;
    ClipLight clip1;
    ClipLight clip2;
};
