/*
 * Sums four inputs, each weighted by its level knob, and scales the sum by the master knob once
 * per sample. The five knobs are smoothed by a SmoothedKnobs object that is stepped at the start
 * of ProcessSample. Gains squares the levels only when the law switch is exactly 1.
 */
#include "modules/mixers/S101Mixer.h"

S101Mixer::S101Mixer(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                     const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    static const char* const kLevelLabels[4] = {"In1", "In2", "In3", "In4"};
    static const char* const kInputLabels[4] = {"Input 1", "Input 2", "Input 3", "Input 4"};
    for (int i = 0; i < 4; ++i) levels[i] = AddKnob(62, 55 + 43 * i, kLevelLabels[i], 0.5f);
    master = AddKnob(62, 227, "Out", 0.5f);
    for (int i = 0; i < 4; ++i) inputs[i] = AddInput(17, 58 + 43 * i, kInputLabels[i]);
    output = AddOutput(17, 230, "Output");
    law = AddSwitch(36, 256, "Lin / Exp", 2, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({levels[0], levels[1], levels[2], levels[3], master});
}

void S101Mixer::ProcessSample() {
    knobs.Step();
    double gains[4];
    Gains(ValueOf(law), gains);
    double sum = 0;
    // The sum is taken in double. Once smoothing settles, with all knobs at 0.5 on Lin, four
    // inputs of 1 give an output of 1.
    for (int i = 0; i < 4; ++i) sum += gains[i] * (double)inputs[i]->in;
    output->out = (float)(Master() * sum);
}
