// "SA11 Audio/CV From DAW" and "SA12 Audio/CV To DAW": ten-channel host jacks. The host
// interface has two channels each way, so these compute nothing; racks that hold them still
// load and show them.
#pragma once

#include "framework/BuiltInModule.h"

class SA11AudioCVFromDAW : public BuiltInModule {
public:
    SA11AudioCVFromDAW(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                       const HostServices* services);
    // Null-terminated, channel order.
    PatchPoint* jacks[11] = {};
};
