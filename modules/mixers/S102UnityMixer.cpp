/*
 * Each sample, sums four inputs into one output at unity gain, with no knobs, smoothing or
 * clamping; the constructor places four input jacks above the output, and the panel art is a
 * subtitle only.
 */
#include "modules/mixers/S102UnityMixer.h"

S102UnityMixer::S102UnityMixer(const catalogue::Entry& entry, CFrame* frame,
                               CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    inputs[0] = AddInput(24, 58, "In 1");
    inputs[1] = AddInput(24, 101, "In 2");
    inputs[2] = AddInput(24, 144, "In 3");
    inputs[3] = AddInput(24, 187, "In 4");
    output = AddOutput(24, 230, "Out");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}

void S102UnityMixer::ProcessSample() {
    // The sum is unclamped: four inputs at 1 give 4 on the output.
    output->out = inputs[1]->in + inputs[0]->in + inputs[2]->in + inputs[3]->in;
}

namespace {
const panelart::Art kArt = {nullptr, "Unity Mix", {}, {}};
}  // namespace

const panelart::Art& S102UnityMixer::PanelArt() {
    return kArt;
}
