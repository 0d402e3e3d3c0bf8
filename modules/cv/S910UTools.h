// "S910 Unary Tools": one-input functions of five inputs: invert, rectify, half-rectify,
// square, cube and a reflection about +-1.
#pragma once

#include "framework/BuiltInModule.h"

class S910UTools : public BuiltInModule {
public:
    static constexpr int kRows = 5;

    S910UTools(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
               const HostServices* services);

    void ProcessSample() override;

    PatchPoint* square;
    PatchPoint* cube;
    PatchPoint* perpend;
    PatchPoint* in[kRows];
    PatchPoint* invert1;
    PatchPoint* invert2;
    PatchPoint* rectify;
    PatchPoint* halfRectify;
};
