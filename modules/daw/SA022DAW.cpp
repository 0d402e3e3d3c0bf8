/*
 * Builds the two-knob, two-input panel for both the plain output and, through the protected
 * constructor, the amplifier; each sample, every smoothed knob is squared and scaled by the gain
 * before going to the host's stereo output.
 */
#include "modules/daw/SA022DAW.h"

namespace {
const int kDawYs[4] = {55, 106, 157, 208};
}  // namespace

SA022DAW::SA022DAW(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                   const HostServices* services)
    : SA022DAW(entry, 1.0, kDawYs, frame, listener, services) {}

SA022DAW::SA022DAW(const catalogue::Entry& entry, double gain, const int ys[4], CFrame* frame,
                   CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services), gain(gain) {
    knobR = AddKnob(Centre(), ys[0], gain > 1.0 ? "R gain" : "R level", 0.5f);
    inR = AddInput(Centre(), ys[1], "In R");
    knobL = AddKnob(Centre(), ys[2], gain > 1.0 ? "L gain" : "L level", 0.5f);
    inL = AddInput(Centre(), ys[3], "In L");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({knobR, knobL});
}

void SA022DAW::ProcessSample() {
    knobs.Step();
    double sR = knobs[0];
    double sL = knobs[1];
    // Example: the knob at its default 0.5 gives 0.25, so gain 1 sends a quarter of the input and
    // gain 4 sends unity; at full the amplifier sends four times.
    float left = (float)(inL->in * gain * sL * sL);
    float right = (float)(inR->in * gain * sR * sR);
    SetDAWOutputsLR(left, right);
}
