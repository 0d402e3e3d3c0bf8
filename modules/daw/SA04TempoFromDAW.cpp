#include "modules/daw/SA04TempoFromDAW.h"

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/GateEdge.h"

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
    v = dsp::Clamp(v, 0.f, 1.f);
    stepIndex = (int)(v * 4.f);
}

void SA04TempoFromDAW::UpdateRate() {
    int step = dsp::Clamp(stepIndex, 0, 4);
    pulsesPerQuarter = kPulsesPerQuarter[step];
    double inc = samplesPerMinute > 0 ? pulsesPerQuarter * tempo / samplesPerMinute : 0.0;
    increment = std::isfinite(inc) && inc > 0 ? inc : 0.0;
    // A pulse lasts 30 % of its period, at least one sample.
    double length = increment > 0 ? 0.3 / increment : 1.0;
    pulseLength = (int)dsp::Clamp(length, 1.0, (double)(kIdle - 1));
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
    if (RisingEdge(previousRestart, restart)) {
        if (IsHigh(clock->out)) {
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
    // Summed increments carry rounding: a period of exactly 12000 samples can leave the phase a
    // hair below 1 after 12000 steps, and the pulse a sample late. The slack (far below any
    // increment) keeps pulses on the host's beat grid; the phase then snaps back to 0.
    if (phase >= 1 - 1e-9) {
        phase -= 1;
        if (phase >= 1) phase = std::fmod(phase, 1.0);
        if (phase < 0) phase = 0;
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
