/*
 * Builds the S404 panel and runs the per-sample pieces that the header defines. Each sample goes
 * through StepGain, then Amplify with the cached gain, then FinishSample. ValueChanged keeps
 * lawValue in step with the switch and flags the clip LED, so the sample loop reads no view.
 */
#include "modules/amplifiers/S404VCA.h"

#include <cmath>

S404VCA::S404VCA(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    level1 = AddKnob(62, 55, "In1", 0.5f);
    level2 = AddKnob(62, 98, "In2", 0.5f);
    cvDepth = AddKnob(62, 141, "CV", 0.f);
    amp = AddKnob(62, 184, "Amp", 0.f);
    input1 = AddInput(17, 58, "Input 1");
    input2 = AddInput(17, 101, "Input 2");
    cvIn = AddInput(17, 144, "CV");
    crossfadeIn = AddInput(17, 187, "X Fade");
    mixOut = AddOutput(17, 230, "Mix");
    out1 = AddOutput(48, 230, "Out1");
    out2 = AddOutput(79, 230, "Out2");
    law = AddSwitch(36, 256, "Lin / Exp / Log", 3, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    clip.led = AddLight(67, 262, "Clip", shared::kLedRed);
    FinishPanel(4.f);
    clip.SetSampleRate(sampleRate);
    // The four knobs are smoothed in this order, and StepGain reads them by index 0..3.
    knobs.Watch({level1, level2, cvDepth, amp});
    // lawValue is seeded here, because ValueChanged hears only later changes and the first
    // StepGain must see the switch's real position.
    lawValue = ValueOf(law);
}

void S404VCA::ProcessSample() {
    StepGain(cvIn->in);
    Outputs o;
    const bool clipped = Amplify(input1->in, input2->in, crossfadeIn->in, levels.in1, levels.in2,
                                 cachedGain, clipLevel, o);
    out1->out = o.o1;
    out2->out = o.o2;
    mixOut->out = o.mix;
    FinishSample(clipped);
}

void S404VCA::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    clip.SetSampleRate(sampleRate);
}

void S404VCA::ValueChanged(CControl* control) {
    if (control == law)
        lawValue = ValueOf(law);
    else if (control == clip.led)
        ledMayBeLit = true;
}
