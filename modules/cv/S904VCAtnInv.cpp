/*
 * Scales the input by the smoothed knob, then by the CV only while the CV jack has a cable, and
 * writes the result normal and inverted.
 */
#include "modules/cv/S904VCAtnInv.h"

S904VCAtnInv::S904VCAtnInv(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                           const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    attenuation = AddKnob(23, 116, "Atn.", 0.f);
    cvIn = AddInput(24, 76, "Atn.CV");
    input = AddInput(24, 162, "In");
    output = AddOutput(24, 205, "Out");
    inverted = AddOutput(24, 248, "- Out");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({attenuation});
}

void S904VCAtnInv::ProcessSample() {
    knobs.Step();
    const float k = (float)knobs[0];
    float y = input->in * k;
    if (cvIn->numCables > 0) {
        const float c = cvIn->in;
        // Example: input 1, knob 0.8 and CV 0.5 give 0.4 at Out and -0.4 at - Out.
        y = c > 0.f ? y * c : 0.f;
    }
    output->out = y;
    inverted->out = -y;
}
