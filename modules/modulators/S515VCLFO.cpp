/*
 * A low-frequency oscillator with its phase kept in double. Each sample steps the smoothed knobs
 * and measures the clock input. It recomputes the phase increment only when its rate term, the
 * range or a clock edge changes it, and resets the phase on a rising restart edge. It then reads
 * the waveform, advances and wraps the phase, quantises the output and writes the LED only when
 * the shown value changes. Control and cable changes come in through ValueChanged and the cable
 * hooks, which mark the cached increment stale with a NaN u. Presets append the measured clock
 * frequency.
 */
#include "modules/modulators/S515VCLFO.h"

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/PresetBytes.h"

S515VCLFO::S515VCLFO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                     const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    rate = AddKnob(62, 55, "Rate", 0.5f);
    cv = AddKnob(62, 98, "CV", 0.f);
    step = AddKnob(62, 141, "Stp.", 0.f);
    // No text label: the panel shows a waveform symbol at each of its positions.
    waveKnob = AddSteppedKnob(62, 227, nullptr, 0.f, shared::kKnobStep7);
    clockIn = AddInput(17, 58, "Clock In");
    rateCvIn = AddInput(17, 101, "Rate CV");
    stepCvIn = AddInput(17, 144, "Stp. CV");
    restartIn = AddInput(17, 187, "Restart In");
    output = AddOutput(17, 230, "Output");
    range = AddSwitch(62, 186, "High / Low", 2, 1.f);
    light = AddLight(16, 253, nullptr, shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    UpdateWaveform();
    // The range switch defaults to 1, which selects the low range.
    low = ValueOf(range) > 0.f;
    // Seeded from the LED itself, so the first sample writes the LED only if the output shows
    // differently.
    shownLight = ValueOf(light);
    knobs.Watch({rate, cv, step});
}

void S515VCLFO::UpdateWaveform() {
    // With an inverted bitmap the knob's value runs backwards, so it is flipped before it is
    // mapped to a position.
    float v = waveKnob->getInverseBitmap() ? 1.f - waveKnob->getValue() : waveKnob->getValue();
    v = dsp::Clamp(v, 0.f, 1.f);
    // Maps 0..1 onto seven positions: v 0.5 gives 3 (kSquare), and v 1 gives 6; the clamp stops
    // anything past 6.
    waveform = (int)(6.f * v);
}

void S515VCLFO::ProcessSample() {
    StepKnobs();
    const double depth = knobs[1];

    // The clock's frequency changes at its edges; elsewhere (a cable, a loaded patch) the
    // change marks the increment stale.
    const bool edge = clock.Step(clockIn->in);

    const double u = (double)rateCvIn->in * depth + rateCubed;
    // The increment only when one of its terms changed: a division per change, not per sample.
    if (edge || u != increment.u || low != increment.low) {
        increment.u = u;
        increment.low = low;
        increment.d = IncrementFor(u, low);
    }
    const double d = increment.d;

    const float restart = GateValue(restartIn->in);
    // Setting the phase to d rather than 0 makes the first sample skip the one-increment ramp
    // piece of Wave, so a restart jumps straight to the start of the wave.
    if (RisingEdge(previousRestart, restart)) phase = d;
    previousRestart = restart;

    const double w = Wave(waveform, phase, d);
    phase += d;
    // The increment is clamped to at most 0.5, so one subtraction keeps the phase within 0..1.
    if (phase >= 1.0) phase -= 1.0;

    // Example: w 0.7 with a step of 0.25 truncates to two steps, which is 0.5; a step of 0 passes
    // w through unchanged.
    const float out = Quantise(w, stepCabled ? CabledStep(stepCvIn->in, knobs[2]) : stepClamped);
    output->out = out;
    const float shown = Shown(out);
    if (shown != shownLight) Show(shown);
}

double S515VCLFO::IncrementFor(double u, bool lowRange) const {
    const double sr = sampleRate;
    double d;
    // Example at 48000 Hz with no clock cable on the high range: u 0 gives 14/48000 cycles per
    // sample (14 Hz), and u 1 gives 1700 Hz. The low range gives u times 25 Hz plus the clock
    // frequency, and the clocked high range adds twice the clock frequency.
    if (lowRange)
        d = u * 25.0 / sr + clock.frequency;
    else if (!clockCabled)
        d = (u * 1686.0 + 14.0) / sr;
    else
        d = u * 1700.0 / sr + 2.0 * clock.frequency;
    // Also catches a broken CV or rate: NaN stops the LFO instead of poisoning the phase.
    return dsp::Clamp(d, 0.0, 0.5);
}

void S515VCLFO::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    // A new sample rate changes every increment, so the cache is marked stale.
    increment.u = NAN;
}

void S515VCLFO::ValueChanged(CControl* control) {
    if (control == waveKnob) {
        UpdateWaveform();
        knobs.Raise();
    } else if (control == range) {
        low = ValueOf(range) > 0.f;
        knobs.Raise();
    } else if (control == light) {
        shownLight = ValueOf(light);
    }
}

void S515VCLFO::CableConnected(PatchPoint*) {
    // Disconnects call this too, so both flags are recomputed from the cable counts instead of
    // being set to true.
    clockCabled = clockIn->numCables != 0;
    stepCabled = stepCvIn->numCables != 0;
    increment.u = NAN;
}

void S515VCLFO::CableDisconnected(PatchPoint* jack) {
    CableConnected(jack);
    // Only a disconnect of the clock jack reaches the meter, which gets the input's present value.
    if (jack == clockIn) clock.Disconnected(clockIn->in);
}

int S515VCLFO::GetPresetSize() {
    // The extra four bytes hold the clock frequency as a 32-bit float after the control values.
    return GetControlsValuesSize() + 4;
}

void S515VCLFO::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    // Written at offset GetControlsValuesSize, right after what the base class saved.
    preset::Writer(buf, size, GetControlsValuesSize()).F32(clock.frequency);
}

void S515VCLFO::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    float f;
    // If the four bytes cannot be read, the frequency stays as it was; a stored value that is not
    // usable becomes 0.
    if (preset::Reader(buf, size, GetControlsValuesSize()).F32(f))
        clock.frequency = ClockMeter::Usable(f) ? f : 0.f;
    // Loaded knobs, the range or the frequency may change the increment, so it is recomputed on
    // the next sample.
    increment.u = NAN;
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
using panelart::Point;
constexpr Point kRisingSawShape[] = {{0, 0}, {1, 1}, {1, 0}};
constexpr Point kFallingSawShape[] = {{0, 0}, {0, 1}, {1, 0}};
constexpr Point kSineShape[] = {{0, 0.5f},        {0.125f, 0.875f}, {0.25f, 1},
                                {0.375f, 0.875f}, {0.5f, 0.5f},     {0.625f, 0.125f},
                                {0.75f, 0},       {0.875f, 0.125f}, {1.f, 0.5f}};
constexpr Point kSquareShape[] = {{0, 1}, {0.5f, 1}, {0.5f, 0}, {1, 0}};
constexpr Point kTriangleShape[] = {{0, 0}, {0.5f, 1}, {1, 0}};
constexpr Point kZigZagShape[] = {{0, 0}, {0.5f, 1}, {2.f / 3, 0}, {5.f / 6, 1}, {1, 0}};
constexpr Point kRampLowHighShape[] = {{0, 0},       {1.f / 3, 1}, {1.f / 3, 0},
                                       {2.f / 3, 0}, {2.f / 3, 1}, {1, 1}};

// Knob positions 0..6 sweep 270 degrees clockwise from lower left; symbols 26 px out.
const panelart::Drawing kSymbols[] = {
    {44, 245, 12, 8, kRisingSawShape},  {36, 227, 12, 8, kFallingSawShape},
    {44, 209, 12, 8, kSineShape},       {62, 201, 12, 8, kSquareShape},
    {80, 209, 12, 8, kTriangleShape},   {88, 227, 12, 8, kZigZagShape},
    {80, 245, 12, 8, kRampLowHighShape}};

const panelart::Art kArt = {nullptr, "Voltage Cont. LFO", {}, kSymbols};
}  // namespace

const panelart::Art& S515VCLFO::PanelArt() {
    return kArt;
}
