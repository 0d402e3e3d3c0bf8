// "SA12 Audio/CV To DAW": see SA11AudioCVFromDAW.h.
#pragma once

#include "framework/BuiltInModule.h"

class SA12AudioCVToDAW : public BuiltInModule {
public:
    SA12AudioCVToDAW(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                     const HostServices* services);
    // AddJackGrid fills the first ten entries with inputs and nulls the eleventh as the
    // terminator.
    PatchPoint* jacks[11] = {};
};
