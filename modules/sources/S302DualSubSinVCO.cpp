/*
 * Two sine oscillators follow one pitch CV, each scaled by its own octave ratio. The clamped CV
 * becomes a base frequency only when it differs from pitchCache, and each ratio turns that
 * frequency into an increment in radians per sample, capped at half the rate. Octave edits and
 * rate changes rebuild the increments directly. The second sine, with its tune glide, runs only
 * while Out2 carries a cable, and the connect hook clears the cache so its increment is rebuilt.
 * Presets append both phases after the control values.
 */
#include "modules/sources/S302DualSubSinVCO.h"

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/Phase.h"
#include "modules/common/Pitch.h"
#include "modules/common/PresetBytes.h"

namespace {
constexpr float kLowestCv = dsp::kLowestOctave / 10.f;
constexpr float kHighestCv = dsp::kHighestOctave / 10.f;
}  // namespace

S302DualSubSinVCO::S302DualSubSinVCO(const catalogue::Entry& entry, CFrame* frame,
                                     CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    tune = AddKnob(23, 216, "Tune", 0.f);
    octave1 = AddSteppedKnob(23, 95, "Oct", 0.5f, shared::kKnobStep13);
    octave2 = AddSteppedKnob(23, 175, "Oct", 0.5f, shared::kKnobStep13);
    cvIn = AddInput(24, 57, "CV");
    out1 = AddOutput(24, 137, "Out1");
    out2 = AddOutput(24, 266, "Out2");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({tune});
    baseFrequency = dsp::OctavesToHz(0.f);
    ratio1 = OctaveRatio(octave1);
    ratio2 = OctaveRatio(octave2);
}

float S302DualSubSinVCO::OctaveRatio(const ModuleKnob* knob) {
    // Example: a target of 0.5 gives position 6 and ratio 1, 0 gives 1/64 and 1 gives 64; the
    // 0.001 keeps a scaled target a hair under a whole number from truncating one step low.
    const float position = dsp::Clamp(std::trunc(knob->steppedTarget * 12.f + 0.001f), 0.f, 12.f);
    return std::ldexp(1.f, (int)position - 6);
}

void S302DualSubSinVCO::ProcessSample() {
    const float cv = dsp::Clamp(cvIn->in, kLowestCv, kHighestCv);
    const bool second = out2->numCables > 0;
    if (cv != pitchCache) {
        baseFrequency = dsp::OctavesToHz(cv * 10.f);
        increment1 = Increment(ratio1);
        // The second oscillator's increment waits until Out2 is plugged in (the new cable
        // clears the cache).
        if (second) increment2 = Increment(ratio2);
        pitchCache = cv;
    }
    phase1 = dsp::WrapRadians(phase1 + increment1);
    out1->out = std::sin(phase1);
    if (second) {
        knobs.Step();
        const float t = (float)knobs[0];
        // Tune t multiplies the increment by t + 1, so 0 keeps the octave ratio and 1 raises it an
        // octave.
        phase2 = dsp::WrapRadians(phase2 + (t + 1.f) * increment2);
        out2->out = std::sin(phase2);
    }
}

void S302DualSubSinVCO::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    // Increments are in radians per sample, so a new rate needs both rebuilt; increment2 is
    // rebuilt even while Out2 is unpatched.
    increment1 = Increment(ratio1);
    increment2 = Increment(ratio2);
}

void S302DualSubSinVCO::ValueChanged(CControl* control) {
    if (control == octave1) {
        // The stepped target is updated before OctaveRatio reads it.
        octave1->UpdateSteppedTarget();
        ratio1 = OctaveRatio(octave1);
        increment1 = Increment(ratio1);
    } else if (control == octave2) {
        octave2->UpdateSteppedTarget();
        ratio2 = OctaveRatio(octave2);
        increment2 = Increment(ratio2);
    }
}

void S302DualSubSinVCO::CableConnected(PatchPoint*) {
    pitchCache = -1000.f;
}

int S302DualSubSinVCO::GetPresetSize() {
    // Eight bytes past the controls hold phase1 and phase2 as floats.
    return GetControlsValuesSize() + 8;
}

void S302DualSubSinVCO::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer out(buf, size, GetControlsValuesSize());
    out.F32(phase1);
    out.F32(phase2);
}

void S302DualSubSinVCO::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    preset::Reader in(buf, size, GetControlsValuesSize());
    float phase;
    if (in.F32(phase)) phase1 = dsp::SavedPhase(phase, dsp::kTwoPi);
    if (in.F32(phase)) phase2 = dsp::SavedPhase(phase, dsp::kTwoPi);
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// Position 6 (0) points up; -3 and +3 sit at the knob's sides.
const panelart::Text kMarks[] = {{23, 74, "0"},  {5, 95, "-3"},  {42, 95, "+3"},
                                 {23, 154, "0"}, {5, 175, "-3"}, {42, 175, "+3"}};
const panelart::Art kArt = {nullptr, "Dual Sub/Sin VCO", kMarks, {}};
}  // namespace

const panelart::Art& S302DualSubSinVCO::PanelArt() {
    return kArt;
}
