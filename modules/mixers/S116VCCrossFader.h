// "S116 VC Cross Fader": one fade position (knob plus CV) drives a three-input crossfade
// A -> B -> C on Out and a two-input crossfade A -> C on A,C Out.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"

class S116VCCrossFader : public BuiltInModule {
public:
    S116VCCrossFader(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                     const HostServices* services);

    void ProcessSample() override;

    // Subtitle and the sketch of the gains of A, B and C over the fade.
    static const panelart::Art& PanelArt();

    ModuleKnob* fade;
    ModuleKnob* depth;
    PatchPoint* inA;
    PatchPoint* inB;
    PatchPoint* inC;
    PatchPoint* cvIn;
    PatchPoint* output;
    PatchPoint* acOut;

private:
    SmoothedKnobs<2> knobs;  // fade, depth
};
