// "SA02 2 DAW" and "SA05 2 DAW 12db Amplifier": two inputs to the host's stereo output with a
// quadratic level knob each; the amplifier variant has four times the gain.
#pragma once

#include "framework/BuiltInModule.h"

class SA022DAW : public BuiltInModule {
public:
    SA022DAW(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
             const HostServices* services);
    void ProcessSample() override;

    ModuleKnob* knobR;
    PatchPoint* inR;
    ModuleKnob* knobL;
    PatchPoint* inL;

protected:
    // The amplifier variant: other gain and knob heights.
    SA022DAW(const catalogue::Entry& entry, double gain, const int ys[4], CFrame* frame,
             CControlListener* listener, const HostServices* services);

private:
    double gain;

private:
    SmoothedKnobs<2> knobs;  // right, left
};
