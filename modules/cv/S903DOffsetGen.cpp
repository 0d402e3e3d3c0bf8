#include "modules/cv/S903DOffsetGen.h"

S903DOffsetGen::S903DOffsetGen(const catalogue::Entry& entry, CFrame* frame,
                               CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    // The knobs fill the panel's width with a jack just below: no room for a label, and the
    // subtitle says what they set.
    offset1 = AddKnob(23, 55, nullptr, 0.5f);
    offset2 = AddKnob(23, 184, nullptr, 0.5f);
    in1 = AddInput(24, 98, "In");
    out1 = AddOutput(24, 135, "Out");
    in2 = AddInput(24, 228, "In");
    out2 = AddOutput(24, 265, "Out");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({offset1, offset2});
}

void S903DOffsetGen::ProcessSample() {
    knobs.Step();
    const double k1 = knobs[0];
    const double k2 = knobs[1];
    out1->out = (float)((double)in1->in + (2.0 * k1 - 1.0));
    out2->out = (float)((double)in2->in + (2.0 * k2 - 1.0));
}
