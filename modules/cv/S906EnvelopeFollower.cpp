#include "modules/cv/S906EnvelopeFollower.h"

#include "modules/common/LoopOffset.h"

namespace {
int RowY(int row) {
    return 98 + 43 * row;
}
}  // namespace

S906EnvelopeFollower::S906EnvelopeFollower(const catalogue::Entry& entry, CFrame* frame,
                                           CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    const float initial[kRows] = {0.8f, 0.6f, 0.4f, 0.2f};
    for (int row = 0; row < kRows; ++row)
        threshold[row] = AddKnob(62, RowY(row), "GT", initial[row]);
    // The gate jacks are numbered from the bottom row up.
    for (int row = kRows - 1; row >= 0; --row) gate[row] = AddOutput(17, RowY(row) + 3, "Gate out");
    audioIn = AddInput(17, 58, "Audio In");
    envelopeOut = AddOutput(63, 58, "Envelope Out");
    for (int row = 0; row < kRows; ++row)
        led[row] = AddLight(35, RowY(row), nullptr, shared::kLedBlue);
    speed = AddKnob(34, 255, "Speed", 0.6923077f, shared::kKnobSmall);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    for (int row = 0; row < kRows; ++row) level[row] = threshold[row]->getValue();
    core.SetRate(sampleRate);
    core.SetSpeed(speed->getValue());
}

void S906EnvelopeFollower::ProcessSample() {
    const double offset = dsp::RandomOffset();  // first: nothing is live yet across the call
    const double envelope = core.Process((double)audioIn->in + offset);
    envelopeOut->out = (float)envelope;
    for (int row = 0; row < kRows; ++row) {
        const float open = envelope > (double)level[row] ? 1.f : 0.f;
        gate[row]->out = open;
        // Lights do not override getValue: the check skips the virtual call, and a light
        // restored from a patch is corrected on the first sample.
        if (ValueOf(led[row]) != open) SetLight(led[row], open);
    }
}

void S906EnvelopeFollower::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    core.SetRate(sampleRate);
}

void S906EnvelopeFollower::ValueChanged(CControl* control) {
    if (control == speed) {
        Lock();  // g and its reciprocal change together
        core.SetSpeed(speed->getValue());
        Unlock();
        return;
    }
    for (int row = 0; row < kRows; ++row)
        if (control == threshold[row]) level[row] = threshold[row]->getValue();
}
