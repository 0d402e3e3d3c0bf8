// "S903 Dual Offset Generator": two channels, each adding an offset of -1 .. +1 set by its
// knob.
#pragma once

#include "framework/BuiltInModule.h"

class S903DOffsetGen : public BuiltInModule {
public:
    S903DOffsetGen(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                   const HostServices* services);

    void ProcessSample() override;

    ModuleKnob* offset1;
    ModuleKnob* offset2;
    PatchPoint* in1;
    PatchPoint* out1;
    PatchPoint* in2;
    PatchPoint* out2;

private:
    SmoothedKnobs<2> knobs;
};
