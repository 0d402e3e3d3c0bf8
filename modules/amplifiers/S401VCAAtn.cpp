/*
 * Turns one CV into the gain of two channels, scaled by a five-step knob. UpdateGain turns the
 * knob's stepped position into one of five multipliers; it runs once in the constructor and again
 * whenever ValueChanged sees the gain knob move. ProcessSample therefore reads only the cached
 * gain. The clip lights take the sample rate in the constructor and again in SetSampleRate.
 */
#include "modules/amplifiers/S401VCAAtn.h"

#include "modules/common/DspMath.h"

namespace {
// Each step doubles the previous one, and index 2 is unity gain.
constexpr float kGains[5] = {0.25f, 0.5f, 1.f, 2.f, 4.f};  // -12, -6, 0, +6, +12 dB
}  // namespace

S401VCAAtn::S401VCAAtn(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                       const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    cvIn = AddInput(24, 83, "CV");
    in1 = AddInput(24, 126, "In");
    out1 = AddOutput(24, 169, "Out");
    in2 = AddInput(24, 212, "In");
    out2 = AddOutput(24, 255, "Out");
    // No text label: the panel marks the knob's positions in dB.
    gainKnob = AddSteppedKnob(24, 44, nullptr, 0.5f, shared::kKnobStep5);
    PutLeftScrews(nullptr, nullptr, listener);
    clip1.led = AddLight(37, 150, nullptr, shared::kLedRed);
    clip2.led = AddLight(37, 236, nullptr, shared::kLedRed);
    FinishPanel(4.f);
    clip1.SetSampleRate(sampleRate);
    clip2.SetSampleRate(sampleRate);
    UpdateGain();
}

void S401VCAAtn::UpdateGain() {
    gainKnob->UpdateSteppedTarget();
    // Maps the stepped 0..1 position onto 0..4, and the cast truncates: 0.5, the knob's default,
    // gives 2 and a gain of 1, while 0.74 gives 2.96 and still 2. The clamp keeps the index inside
    // kGains even if the target falls outside 0..1.
    const float t = gainKnob->steppedTarget * 4.f;
    const int index = (int)dsp::Clamp(t, 0.f, 4.f);
    gain = kGains[index];
}

void S401VCAAtn::ProcessSample() {
    const float level = clipLevel;
    const float c = cvIn->in;
    // The output is linear in the CV with no upper bound before the limiter: c = 0.5, gain 2 and
    // an input of 1 give 1.
    if (c <= 0.f) {
        out1->out = 0.f;
        out2->out = 0.f;
    } else {
        out1->out = clip1.Limit(c * gain * in1->in, level);
        out2->out = clip2.Limit(c * gain * in2->in, level);
    }
    clip1.Tick();
    clip2.Tick();
}

void S401VCAAtn::ValueChanged(CControl* control) {
    // Changes from any other control are ignored.
    if (control == gainKnob) UpdateGain();
}

void S401VCAAtn::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    clip1.SetSampleRate(sampleRate);
    clip2.SetSampleRate(sampleRate);
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// Knob positions 0..4 sweep 270 degrees clockwise from lower left.
const panelart::Text kMarks[] = {
    {8, 62, "-12"}, {5, 36, "-6"}, {24, 20, "0db"}, {43, 36, "6"}, {40, 62, "12"}};
const panelart::Art kArt = {nullptr, nullptr, kMarks, {}};
}  // namespace

const panelart::Art& S401VCAAtn::PanelArt() {
    return kArt;
}
