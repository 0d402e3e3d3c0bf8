/*
 * Random source and sample-and-hold. Without a clock cable, an internal phase advances at a rate
 * set by the knob plus CV. The random output moves linearly from the previous random value to the
 * next one, and each wrap of the phase draws a new value, may sample the input and sets the
 * three-level gate. With a clock cable, each clock edge samples the input, and the phase advances
 * by the measured clock frequency. Between samples, Max Out and Min Out widen to the input's
 * extremes. Presets store the clock frequency after the control values.
 */
#include "modules/modulators/S516RSH.h"

#include "modules/common/DspMath.h"
#include "modules/common/PresetBytes.h"

S516RSH::S516RSH(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    rate = AddKnob(62, 55, "Rate", 0.5f);
    cv = AddKnob(62, 98, "CV", 0.f);
    gateOut = AddOutput(63, 144, "Gate Out");
    maxOut = AddOutput(63, 187, "Max Out");
    minOut = AddOutput(63, 230, "Min Out");
    clockIn = AddInput(17, 58, "Clock In");
    rateCvIn = AddInput(17, 101, "Rate CV");
    randOut = AddOutput(17, 144, "Rand Out");
    sampleIn = AddInput(17, 187, "Smp. In");
    holdOut = AddOutput(17, 230, "S&H Out");
    plusLight = AddLight(16, 253, "+", shared::kLedRed);
    minusLight = AddLight(16, 262, "-", shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({rate, cv});
    currentRandom = NewRandom();
}

float S516RSH::NewRandom() {
    // A result r maps to r / 2^31 * 2 - 1; for example, 2^30 gives 0.
    return (float)((double)shared::nextRandom() * (1.0 / 2147483648.0) * 2.0 - 1.0);
}

float S516RSH::Interpolated() const {
    // Linear interpolation: phase 0.25 gives 0.75 of the previous value plus 0.25 of the current
    // one.
    return (float)((1.0 - phase) * previousRandom + phase * currentRandom);
}

void S516RSH::NextRandom() {
    previousRandom = currentRandom;
    currentRandom = NewRandom();
}

void S516RSH::GateRule(float r) {
    // Three levels: r 0.7 gives 1, r -0.7 gives -1 and r 0.3 gives 0.
    gateOut->out = r > 0.6f ? 1.f : (r < -0.6f ? -1.f : 0.f);
}

void S516RSH::SampleEvent(float s) {
    holdOut->out = s;
    // Setting both extremes to the new sample restarts tracking from it.
    maxOut->out = s;
    minOut->out = s;
    // The LEDs show 0..1 only; keeping their values there keeps saved patches stable.
    plusLight->setValue(dsp::Clamp(s, 0.f, 1.f));
    minusLight->setValue(dsp::Clamp(-s, 0.f, 1.f));
}

// Written so that a NaN extreme is replaced by the next real sample instead of sticking.
void S516RSH::TrackExtremes(float s) {
    // The outputs only widen: a sample that lies between the current min and max changes neither
    // of them.
    if (!(s <= maxOut->out))
        maxOut->out = s;
    else if (!(s >= minOut->out))
        minOut->out = s;
}

void S516RSH::ProcessSample() {
    knobs.Step();
    const double rateKnob = knobs[0];
    const double depth = knobs[1];
    const float s = sampleIn->in;

    // The cable count is read each sample, so the mode follows the clock cable immediately.
    if (clockIn->numCables == 0) {
        const float r = Interpolated();
        randOut->out = r;
        const double v = (double)rateCvIn->in * depth + rateKnob;
        // The rate is v^6 * 7999.99 + 0.01 Hz: v 0.5 gives about 125 Hz (d ≈ 0.0026 at 48000 Hz),
        // and v 1 gives 8000 Hz.
        const double v2 = v * v;
        // NaN from a broken CV lands on 0: the source holds still.
        const double d = dsp::Clamp((v2 * v2 * v2 * 7999.99 + 0.01) / sampleRate, 0.0, 1.0);
        phase += d;
        if (phase >= 1.0) {
            phase -= 1.0;
            NextRandom();
            // r is the value reached just before the wrap; the input is sampled only when r is
            // high and the gate was not already high, so a run of high values samples once.
            if (r > 0.6f && gateOut->out < 0.25f) SampleEvent(s);
            GateRule(r);
        }
        TrackExtremes(s);
        return;
    }

    // On a clock edge the input is sampled; otherwise the extremes keep widening.
    if (clock.Step(clockIn->in)) {
        // Any cable connection sets restart, so the first edge afterwards starts the random ramp
        // afresh from phase 0.
        if (restart) {
            phase = 0;
            NextRandom();
            restart = false;
        }
        SampleEvent(s);
    } else {
        TrackExtremes(s);
    }
    // The measured frequency serves as the per-sample increment, clamped so the phase wraps at
    // most once per sample.
    const double d = dsp::Clamp((double)clock.frequency, 0.0, 1.0);
    const float r = Interpolated();
    randOut->out = r;
    phase += d;
    if (phase >= 1.0) {
        phase -= 1.0;
        NextRandom();
        GateRule(r);
    }
}

void S516RSH::CableConnected(PatchPoint*) {
    restart = true;
}

// Only a disconnect of the clock jack reaches the meter.
void S516RSH::CableDisconnected(PatchPoint* jack) {
    if (jack == clockIn) clock.Disconnected(clockIn->in);
}

int S516RSH::GetPresetSize() {
    return GetControlsValuesSize() + 4;
}

void S516RSH::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer(buf, size, GetControlsValuesSize()).F32(clock.frequency);
}

void S516RSH::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    // Version 1000 kept no clock frequency: the source waits for the next clock edge.
    float f;
    if (version > 1000 && preset::Reader(buf, size, GetControlsValuesSize()).F32(f))
        clock.frequency = ClockMeter::Usable(f) ? f : 0.f;
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
using panelart::Point;
constexpr Point kNoiseShape[] = {{0, 0.5f},    {0.1f, 0.9f}, {0.2f, 0.2f}, {0.3f, 0.7f},
                                 {0.4f, 0},    {0.5f, 1},    {0.6f, 0.3f}, {0.7f, 0.8f},
                                 {0.8f, 0.1f}, {0.9f, 0.6f}, {1, 0.4f}};
constexpr Point kPulseShape[] = {{0, 0}, {0.25f, 0}, {0.25f, 1}, {0.75f, 1}, {0.75f, 0}, {1, 0}};
const panelart::Drawing kDrawings[] = {{17, 166, 20, 8, kNoiseShape},
                                       {63, 166, 20, 8, kPulseShape}};
const panelart::Art kArt = {nullptr, "Random-Sample/Hold", {}, kDrawings};
}  // namespace

const panelart::Art& S516RSH::PanelArt() {
    return kArt;
}
