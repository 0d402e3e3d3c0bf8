// "S902 EG/LFO Level Converter": moves a signal between the unipolar (0 .. 1) and the bipolar
// (-1 .. 1) range. Whichever of the two either-way jacks is fed decides the direction; the
// third jack always carries the centred, halved signal.
#pragma once

#include "framework/BuiltInModule.h"

class S902EGLFOLevelConverter : public BuiltInModule {
public:
    S902EGLFOLevelConverter(const catalogue::Entry& entry, CFrame* frame,
                            CControlListener* listener, const HostServices* services);

    void ProcessSample() override;
    void CableConnected(PatchPoint* jack) override { UpdateDirection(jack); }
    void CableDisconnected(PatchPoint* jack) override { UpdateDirection(jack); }

    PatchPoint* eg;
    PatchPoint* lfo;
    PatchPoint* output;

private:
    void UpdateDirection(PatchPoint* jack);

    bool lfoIsInput = false;
};
