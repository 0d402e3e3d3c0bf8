#include "modules/clock/S705GateLengthProcessor.h"

#include "framework/Clamp.h"
#include "modules/common/GateEdge.h"
#include "modules/common/PresetBytes.h"

S705GateLengthProcessor::S705GateLengthProcessor(const catalogue::Entry& entry, CFrame* frame,
                                                 CControlListener* listener,
                                                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    // The knobs fill the panel's width right under the title: no room for a label, and the
    // subtitle says what the upper one sets; the lower one scales the CV jack below it.
    length = AddKnob(23, 65, nullptr, 0.5f);
    cvAmount = AddKnob(23, 108, nullptr, 0.f);
    cvIn = AddInput(24, 154, "CV");
    input = AddInput(24, 226, "In");
    output = AddOutput(24, 266, "Out");
    mode = AddSwitch(23, 188, "Time / Clk", 2, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({length, cvAmount});
    UpdateIncrement();
}

// Time: a ramp of 1 takes four seconds; Clk: one measured input period.
void S705GateLengthProcessor::UpdateIncrement() {
    if (ClockMode())
        increment = 1.f / (float)period;
    else
        increment = 1.f / (4.f * (sampleRate >= 1.f ? sampleRate : 1.f));
}

void S705GateLengthProcessor::ValueChanged(CControl* control) {
    if (control != mode) return;
    Lock();
    UpdateIncrement();
    Unlock();
}

void S705GateLengthProcessor::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    if (!ClockMode()) UpdateIncrement();
}

// A new edge: a gate still high gets one low sample before the new one.
void S705GateLengthProcessor::Retrigger() {
    output->out = output->out >= 1.f ? 0.f : 1.f;
    ramp = 0;
}

void S705GateLengthProcessor::ProcessSample() {
    const float in = GateValue(input->in);
    const bool edge = RisingEdge(previous, in);
    previous = in;
    if (ClockMode()) {
        knobs.Step();
        const double k0 = knobs[0];
        const double k1 = knobs[1];
        if (edge) {
            period = counter;
            counter = 1;
            increment = 1.f / (float)period;
            Retrigger();
            return;
        }
        if (counter < INT_MAX) ++counter;
        const float l = dsp::Clamp((float)((double)cvIn->in * k1 + k0), 0.f, 1.f);
        if (ramp < 0.999f * l) {
            if (ramp == 0.f) output->out = 1.f;
            ramp += increment;
        } else {
            output->out = 0.f;
        }
        return;
    }
    if (edge) {
        Retrigger();
        return;
    }
    const float k0 = ValueOf(length), k1 = ValueOf(cvAmount);
    const float l = dsp::Clamp(k1 * cvIn->in * k1 + k0 * k0, 0.f, 1.f);
    if (ramp < l) {
        if (ramp == 0.f) output->out = 1.f;
        ramp += increment;
    } else {
        output->out = 0.f;
    }
}

int S705GateLengthProcessor::GetPresetSize() {
    return GetControlsValuesSize() + 4;
}

void S705GateLengthProcessor::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer(buf, size, GetControlsValuesSize()).I32(period);
}

void S705GateLengthProcessor::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    int32_t saved = period;
    preset::Reader(buf, size, GetControlsValuesSize()).I32(saved);
    // A period of 0 or less would divide by zero; such a patch starts unmeasured.
    period = counter = saved >= 1 && saved <= kUnmeasured ? saved : kUnmeasured;
    UpdateIncrement();
}

namespace {
const panelart::Art kArt = {"S705", "Gate Length Processor", {}, {}};
}  // namespace

const panelart::Art& S705GateLengthProcessor::PanelArt() {
    return kArt;
}
