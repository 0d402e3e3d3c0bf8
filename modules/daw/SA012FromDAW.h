// "SA01 2 From DAW": the host's stereo input as two output jacks.
#pragma once

#include "framework/BuiltInModule.h"

class SA012FromDAW : public BuiltInModule {
public:
    SA012FromDAW(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services);
    void ProcessSample() override;

    PatchPoint* outR;
    PatchPoint* outL;
};
