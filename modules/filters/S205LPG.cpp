/*
 * Runs a single-precision two-pole loop whose stored states are scaled by a decaying envelope of
 * its input, so the output fades once the input stops. The C/A control, clamped to 0..1, sets a
 * cubic cutoff and, depending on the mode, also scales the input (Pre) or the output (Post).
 * Positive drive lowers the feedback k and boosts the loop node more at higher cutoffs.
 */
#include "modules/filters/S205LPG.h"

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/Saturators.h"

S205LPG::S205LPG(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    level = AddKnob(62, 55, "Lev", 0.5f);
    control = AddKnob(62, 98, "C/A", 0.5f);
    control2Depth = AddKnob(62, 141, "CV2", 0.f);
    drive = AddKnob(62, 184, "Drive", 0.f);
    resonance = AddKnob(62, 227, "Res", 0.f);
    audioIn = AddInput(17, 58, "Audio In");
    controlIn = AddInput(17, 101, "C/A CV");
    control2In = AddInput(17, 144, "C/A CV2");
    driveIn = AddInput(17, 187, "Drive CV");
    output = AddOutput(17, 230, "Output");
    modeSwitch = AddSwitch(36, 256, "Pre / Post / Filter", 3, 0.5f);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({level, control, control2Depth, drive, resonance});
    // Sets mode from the switch's initial value, 0.5, which selects Post.
    ValueChanged(modeSwitch);
    UpdatePrefactor();
}

void S205LPG::UpdatePrefactor() {
    prefactor = (float)dsp::CutoffPrefactor(sampleRate);
}

void S205LPG::ValueChanged(CControl* c) {
    if (c != modeSwitch) return;
    const float v = modeSwitch->getValue();
    // The thresholds split the three positions: below 0.5 is Pre, below 1 is Post, anything else
    // is Filter.
    mode = v < 0.5f ? kPre : v < 1.f ? kPost : kFilter;
}

void S205LPG::ProcessSample() {
    knobs.Step();
    const float lev = (float)knobs[0];
    const float ca = (float)knobs[1];
    const float cv2 = (float)knobs[2];
    const float drv = (float)knobs[3];
    const float res = (float)knobs[4];

    const float c = dsp::Clamp(controlIn->in + ca + control2In->in * cv2, 0.f, 1.f);
    const float o1 = inputOffset.Next();

    float x, gain = 1.f;
    const int m = mode;
    // Pre scales the input by up to 4 lev^2 as c reaches 1. Post keeps the input at 2 lev^2 and
    // scales the output by 2c. Filter leaves the gain at 1.
    if (m == kPre) {
        x = c * 4.f * (lev * lev) * audioIn->in + o1;
    } else {
        x = (lev * lev) * 2.f * audioIn->in + o1;
        if (m == kPost) gain = 2.f * c;
    }

    const float a = c * c * c * prefactor;
    const float g = dsp::PolyTanOf(a);
    const float d = driveIn->in + drv;
    // With zero drive and full Res, r is 0.05 and k is 1.995. Drive 1 gives r 0.45 and k 1.595.
    const float r = 1.f - (0.95f - 0.4f * d) * res;
    // k <= 2 whatever the drive, so G^2 - k g stays at 1 or more.
    const float k = (1.f - r * r) * 2.f;
    const float G = g + 1.f;
    const float D = 1.f / (G * G - k * g);

    // The envelope of the input: 0.999 per sample, at most 1; NaN leaves it as it was.
    const float e = 0.999f * envelope + std::fabs(x);
    if (e == e) envelope = e < 1.f ? e : 1.f;

    const float s1 = outputStage.s, s2 = inputStage.s;
    float v =
        ((k * D * s1 + G * D * s2) * envelope + G * D * g * x) * (d * a + 1.f) + loopOffset.Next();
    v = dsp::SoftKnee(v, 1.5f, 0.5f);

    const float y = s1 / G + v * g / G;
    output->out = y * gain;
    outputStage.Commit(y);
    inputStage.Commit(v - y * k);

    if (!dsp::AllFinite(outputStage.s, inputStage.s)) {
        outputStage.Reset();
        inputStage.Reset();
    }
}

void S205LPG::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdatePrefactor();
}
