// "S911 Binary Tools": two-input functions of X and Y: inverts, min / max and compare,
// combine, X clipped to +-|Y| and a limited ratio.
#pragma once

#include "framework/BuiltInModule.h"

class S911BTools : public BuiltInModule {
public:
    S911BTools(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
               const HostServices* services);

    void ProcessSample() override;

    PatchPoint* invertX;
    PatchPoint* invertY;
    PatchPoint* max;
    PatchPoint* compare;
    PatchPoint* ratio;
    PatchPoint* inX;
    PatchPoint* inY;
    PatchPoint* min;
    PatchPoint* combine;
    PatchPoint* clip;
};
