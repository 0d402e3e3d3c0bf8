#include "modules/filters/S223DualTapCombFilter.h"

#include <cmath>

#include "modules/common/DspMath.h"

S223DualTapCombFilter::S223DualTapCombFilter(const catalogue::Entry& entry, CFrame* frame,
                                             CControlListener* listener,
                                             const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    tap1 = AddKnob(62, 55, "Tap1", 0.25f);
    tap1Depth = AddKnob(62, 98, "Tap1", 0.f);
    tap2 = AddKnob(62, 141, "Tap2", 0.f);
    resonance = AddKnob(62, 184, "Res", 0.5f);
    audioIn = AddInput(17, 58, "Audio In");
    tap1In = AddInput(17, 101, "Tap1 CV");
    tap2In = AddInput(17, 144, "Tap2 CV");
    resonanceIn = AddInput(17, 187, "Res CV");
    output = AddOutput(17, 230, "Out");
    formSwitch = AddSwitch(62, 230, "Feedback / Feedforward", 2, 0.f);
    clip.led = AddPlainLight(10, 262, "Clip", shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    knobs.Watch({tap1, tap1Depth, tap2, resonance});
    ValueChanged(formSwitch);
    UpdateLength();
}

void S223DualTapCombFilter::UpdateLength() {
    // 50 ms at any rate the host can ask for; an unusable rate keeps the line short.
    const double sr = sampleRate >= 1.f && sampleRate <= 1e8f ? (double)sampleRate : 1.0;
    length = (int)(sr * 50.0 / 1000.0 + 1.0);
    const bool allocated = buffer.Resize((size_t)length);
    SetMemoryShortage(!allocated);
    if (!allocated) length = 0;
    longestTap = (int)((length - 1) * 0.8);
    // The ring may have shrunk under the write position.
    if (writeIndex >= length) writeIndex = -1;
    clip.SetSampleRate(sampleRate);
}

void S223DualTapCombFilter::ValueChanged(CControl* c) {
    if (c == formSwitch) feedForward = formSwitch->getValue() >= 0.5f;
}

void S223DualTapCombFilter::CableConnected(PatchPoint*) {
    resonanceCv = resonanceIn->numCables > 0;
}

void S223DualTapCombFilter::CableDisconnected(PatchPoint*) {
    resonanceCv = resonanceIn->numCables > 0;
}

void S223DualTapCombFilter::ProcessSample() {
    knobs.Step();
    const float t1 = (float)knobs[0];
    const float t1Depth = (float)knobs[1];
    const float t2 = (float)knobs[2];
    const float res = (float)knobs[3];

    float* ring = buffer.Data();
    const int n = length;
    if (!ring || n < 2) {
        // No memory for the line: silent rather than unsafe.
        output->out = 0.f;
        clip.Tick();
        return;
    }

    // With its CV connected the resonance is the CV, scaled by the knob.
    const float t = 1.f - res;
    const float f =
        resonanceCv ? dsp::Clamp((1.f - t * t) * resonanceIn->in, -1.f, 1.f) : 1.f - t * t;

    const float p1 = dsp::Clamp(t1Depth * t1Depth * t1Depth * tap1In->in + t1 * t1 * t1, 0.f, 1.f);
    const double d1 = (double)(longestTap - 1) * p1 + 1.0;

    if (++writeIndex >= n) writeIndex = 0;
    const int index = writeIndex;
    const double q1 = dsp::WrapPosition(index - d1, n);
    const float p2 = dsp::Clamp(tap2In->in + t2, 0.f, 1.f);
    const double d2 = ((double)(n - 1) - d1) * p2 + d1;
    const double q2 = dsp::WrapPosition(index - d2, n);

    const float y = dsp::ReadInterpolated(ring, n, q1) + dsp::ReadInterpolated(ring, n, q2);

    const float in = audioIn->in;
    const float z = y * f * 0.5f + in + offset.Next();
    // Feedback writes the comb's own output; feed-forward only the dry input.
    float written = feedForward ? in : z;
    if (!std::isfinite(written)) written = 0.f;
    ring[index] = written;

    output->out = clip.Limit(blocker.Process(z), clipLevel);
    clip.Tick();
}

void S223DualTapCombFilter::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdateLength();
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// Between the Res knob and the Res CV jack: the CV takes over the resonance when plugged.
const panelart::Text kMarks[] = {{38, 196, "Link"}};
const panelart::Art kArt = {nullptr, nullptr, kMarks, {}};
}  // namespace

const panelart::Art& S223DualTapCombFilter::PanelArt() {
    return kArt;
}
