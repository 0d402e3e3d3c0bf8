/*
 * Turns each of two gate inputs into a trigger output that is 1 only on the sample where its gate
 * rises, and 0 on every other sample.
 */
#include "modules/clock/S704DualGatetoTrigger.h"

#include "modules/common/GateEdge.h"

S704DualGatetoTrigger::S704DualGatetoTrigger(const catalogue::Entry& entry, CFrame* frame,
                                             CControlListener* listener,
                                             const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    for (int c = 0; c < kChannels; ++c) {
        // The two channels are stacked 86 pixels apart.
        gateIn[c] = AddInput(24, 101 + 86 * c, "Gate In");
        trigOut[c] = AddOutput(24, 144 + 86 * c, "Trig.Out");
    }
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}

void S704DualGatetoTrigger::ProcessSample() {
    for (int c = 0; c < kChannels; ++c) {
        const float gate = GateValue(gateIn[c]->in);
        trigOut[c]->out = RisingEdge(previous[c], gate) ? 1.f : 0.f;
        // The cleaned gate value is stored, so the next sample's edge test compares like with
        // like.
        previous[c] = gate;
    }
}

namespace {
const panelart::Art kArt = {"S704", "Dual Gate to Trigger Converter", {}, {}};
}  // namespace

const panelart::Art& S704DualGatetoTrigger::PanelArt() {
    return kArt;
}
