#include "modules/daw/SA04TempoFromDAW.h"

#include <cmath>

namespace {
const float kPulsesPerQuarter[5] = {24, 8, 4, 2, 1};
}  // namespace

SA04TempoFromDAW::SA04TempoFromDAW(const catalogue::Entry& entry, CFrame* frame,
                                   CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    restartIn = AddInput(Centre(), 76, "Restart In");
    divisor = AddSteppedKnob(Centre(), 156, "Divisor", 1.f, shared::kKnobStep5);
    clock = AddOutput(Centre(), 199, "Clock");
    light = AddLight(Centre() - 2, 222, "Clock light", shared::kLedBlue);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    RegisterForBlockStart();
    UpdateStepIndex();
    UpdateRate();
}

void SA04TempoFromDAW::UpdateStepIndex() {
    float v = divisor->getInverseBitmap() ? 1.f - divisor->getValue() : divisor->getValue();
    v = v >= 0.f ? (v <= 1.f ? v : 1.f) : 0.f;
    stepIndex = (int)(v * 4.f);
}

void SA04TempoFromDAW::UpdateRate() {
    int step = stepIndex >= 0 ? (stepIndex <= 4 ? stepIndex : 4) : 0;
    pulsesPerQuarter = kPulsesPerQuarter[step];
    double inc = samplesPerMinute > 0 ? pulsesPerQuarter * tempo / samplesPerMinute : 0.0;
    increment = std::isfinite(inc) && inc > 0 ? inc : 0.0;
    // A pulse lasts 30 % of its period, at least one sample.
    double length = increment > 0 ? 0.3 / increment : 1.0;
    pulseLength = length >= 1.0 ? (length < (double)kIdle ? (int)length : kIdle - 1) : 1;
}

void SA04TempoFromDAW::StartBlock(int) {
    if (auto* time = plugin ? plugin->getTimeInfo(kVstTempoValid) : nullptr) {
        // A host without time information, or with a nonsensical tempo, keeps the last one.
        if (std::isfinite(time->tempo) && time->tempo > 0 && time->tempo < 100000)
            tempo = time->tempo;
    }
    UpdateRate();
}

void SA04TempoFromDAW::Pulse(float on) {
    clock->out = on;
    light->setValue(on);
}

void SA04TempoFromDAW::ProcessSample() {
    float restart = restartIn->in;
    if (previousRestart < 0.25f && restart >= 0.25f) {
        if (clock->out >= 0.25f) {
            // Forced low now; the next pulse starts in the next sample.
            phase = 1;
            Pulse(0);
        } else {
            phase = 0;
            Pulse(1);
            countdown = pulseLength;
        }
        previousRestart = 1;
        return;
    }
    phase += increment;
    if (phase >= 1) {
        phase -= 1;
        if (phase >= 1) phase = std::fmod(phase, 1.0);
        Pulse(1);
        countdown = pulseLength;
        previousRestart = restart;
        return;
    }
    if (!(phase >= 0)) phase = 0;
    previousRestart = restart;
    if (countdown != kIdle && --countdown <= 0) {
        Pulse(0);
        countdown = kIdle;
    }
}

void SA04TempoFromDAW::ValueChanged(CControl* control) {
    if (control == divisor) UpdateStepIndex();
}

void SA04TempoFromDAW::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdateRate();
}

void SA04TempoFromDAW::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    light->setValue(clock->out);
}
