// "S110 Dual VC Panner": two linear panners, each with a CV and its depth, summed into one
// stereo pair; four LEDs show the left and right gains.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"

class S110DPan : public BuiltInModule {
public:
    S110DPan(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
             const HostServices* services);

    void ProcessSample() override;

    static const panelart::Art& PanelArt();

    ModuleKnob* pan1;
    ModuleKnob* depth1;
    ModuleKnob* pan2;
    ModuleKnob* depth2;
    PatchPoint* in1;
    PatchPoint* cv1;
    PatchPoint* in2;
    PatchPoint* cv2;
    PatchPoint* outL;
    PatchPoint* outR;
    CMovieBitmapEx* left1;
    CMovieBitmapEx* right1;
    CMovieBitmapEx* unused;  // a saved control only: lies under right2 and is never updated
    CMovieBitmapEx* left2;
    CMovieBitmapEx* right2;

private:
    SmoothedKnobs<4> knobs;  // the pans and depths
};
