/*
 * Runs two voltage-controlled linear panners and sums them into one stereo pair. The constructor
 * builds the panel and registers the four knobs with a smoother. Each sample steps the smoother
 * and forms each channel's right gain from its pan knob plus CV times depth; the left gain is the
 * complement. The gains, limited to 0..1, are also shown on the LEDs.
 */
#include "modules/mixers/S110DPan.h"

#include "modules/common/DspMath.h"

S110DPan::S110DPan(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                   const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    pan1 = AddKnob(62, 55, "Pan1", 0.5f);
    depth1 = AddKnob(62, 98, "CV1", 0.f);
    pan2 = AddKnob(62, 141, "Pan2", 0.5f);
    depth2 = AddKnob(62, 184, "CV2", 0.f);
    in1 = AddInput(17, 58, "In1");
    cv1 = AddInput(17, 101, "CV1");
    in2 = AddInput(17, 144, "In2");
    cv2 = AddInput(17, 187, "CV2");
    outL = AddOutput(24, 235, "Out L");
    outR = AddOutput(70, 235, "Out R");
    left1 = AddLight(6, 39, nullptr, shared::kLedRed);
    right1 = AddLight(29, 39, nullptr, shared::kLedRed);
    unused = AddLight(29, 125, nullptr, shared::kLedRed);
    left2 = AddLight(6, 125, nullptr, shared::kLedRed);
    right2 = AddLight(29, 125, nullptr, shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // The order of this list sets the indices ProcessSample reads: 0 pan1, 1 depth1, 2 pan2, 3
    // depth2.
    knobs.Watch({pan1, depth1, pan2, depth2});
}

void S110DPan::ProcessSample() {
    knobs.Step();
    const float p1 = (float)knobs[0];
    const float d1 = (float)knobs[1];
    const float p2 = (float)knobs[2];
    const float d2 = (float)knobs[3];
    // Not limited: a CV beyond the ends gives a negative (inverted) gain on the far side.
    const float a = cv1->in * d1 + p1;
    const float b = cv2->in * d2 + p2;
    const float x1 = in1->in;
    const float x2 = in2->in;
    // Right takes gains a and b and left takes their complements, so each input's two gains sum to
    // 1.
    outR->out = b * x2 + a * x1;
    outL->out = (1.f - a) * x1 + (1.f - b) * x2;
    // The LEDs show 0..1 only; keeping their values there keeps saved patches stable.
    SetLight(right1, dsp::Clamp(a, 0.f, 1.f));
    SetLight(right2, dsp::Clamp(b, 0.f, 1.f));
    SetLight(left1, dsp::Clamp(1.f - a, 0.f, 1.f));
    SetLight(left2, dsp::Clamp(1.f - b, 0.f, 1.f));
}

namespace {
const panelart::Art kArt = {nullptr, "Dual VC Panner", {}, {}};
}  // namespace

const panelart::Art& S110DPan::PanelArt() {
    return kArt;
}
