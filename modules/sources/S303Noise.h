// "S303 Noise": white noise from the shared random generator, a low-passed (pink) version of
// it, and a chaotic Radio noise from a clipped second-order recursion whose character the knob
// sets.
#pragma once

#include "framework/BuiltInModule.h"

class S303Noise : public BuiltInModule {
public:
    S303Noise(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
              const HostServices* services);

    void ProcessSample() override;

    ModuleKnob* radio;
    PatchPoint* radioOut;
    PatchPoint* whiteOut;
    PatchPoint* pinkOut;

    // Processing state: the pink low-pass and the last two Radio outputs.
    float pink = 0;
    float y1 = 0;
    float y2 = 0;
};
