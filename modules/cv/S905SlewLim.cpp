#include "modules/cv/S905SlewLim.h"

S905SlewLim::S905SlewLim(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                         const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    // The switch's label right below names the knob too: the narrow panel has room for one.
    timeRate = AddKnob(23, 55, nullptr, 0.5f);
    law = AddSwitch(23, 94, "Tim / Rate", 2, 1.f);
    in1 = AddInput(24, 137, "In1");
    out1 = AddOutput(24, 180, "Out1");
    in2 = AddInput(24, 223, "In2");
    out2 = AddOutput(24, 266, "Out2");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    core.Configure(sampleRate, timeRate->getValue());
    ValueChanged(law);
}

void S905SlewLim::ProcessSample() {
    out1->out = core.Process(channel1, in1->in, out1->out, timeLaw);
    out2->out = core.Process(channel2, in2->in, out2->out, timeLaw);
}

void S905SlewLim::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    core.Configure(sampleRate, timeRate->getValue());
}

void S905SlewLim::ValueChanged(CControl* control) {
    // Only exactly 0 is the time law. The switch changes nothing else.
    if (control == law) timeLaw = law->getValue() == 0.f;
    if (control != timeRate) return;
    Lock();
    core.Configure(sampleRate, timeRate->getValue());
    core.Retarget(channel1, in1->in, out1->out);
    core.Retarget(channel2, in2->in, out2->out);
    Unlock();
}
