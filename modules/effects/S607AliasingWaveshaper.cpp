/*
 * Scales the input by the squared Amp knob, compares it with the Div threshold and, past it,
 * rescales it by the +A or -A factor before the clip limiter. ValueChanged and the cable callbacks
 * cache the Soft/Hard switch and the CV jacks' cable state in flags, so ProcessSample only reads
 * booleans.
 */
#include "modules/effects/S607AliasingWaveshaper.h"

S607AliasingWaveshaper::S607AliasingWaveshaper(const catalogue::Entry& entry, CFrame* frame,
                                               CControlListener* listener,
                                               const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    amp = AddKnob(62, 55, "Amp", 0.5f);
    plusA = AddKnob(62, 98, "+A", 1.f);
    div = AddKnob(62, 141, "Div", 0.5f);
    minusA = AddKnob(62, 184, "-A", 1.f);
    output = AddOutput(63, 230, "Out");
    input = AddInput(17, 58, "In");
    plusCv = AddInput(17, 101, "+A CV");
    divCv = AddInput(17, 144, "Div CV");
    minusCv = AddInput(17, 187, "-A CV");
    mode = AddSwitch(17, 229, "Soft / Hard", 2, 0.f);
    clip.led = AddLight(10, 262, "Clip", shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    knobs.Watch({amp, plusA, div, minusA});
    clip.SetSampleRate(sampleRate);
    // A value of 0.5 or more, or a NaN, selects Hard.
    hard = !(mode->getValue() < 0.5f);
}

void S607AliasingWaveshaper::ProcessSample() {
    knobs.Step();
    const double g = knobs[0];
    const double kp = knobs[1];
    const double t0 = knobs[2];
    const double kn = knobs[3];
    // Amp spans silence, unity at the centre and +12 dB.
    float s = (float)(g * g * 3.9999 * input->in);
    // With a cable the CV is multiplied by the knob; without one, the knob is the threshold
    // itself.
    const float t = (float)(divConnected ? divCv->in * t0 : t0);
    // A cable turns the knob into a scaler of the CV instead of the -1 .. +1 law.
    const float fp = (float)(plusConnected ? plusCv->in * kp : 2.0 * kp - 1.0);
    const float fn = (float)(minusConnected ? minusCv->in * kn : 2.0 * kn - 1.0);
    if (!hard) {
        // Soft example: threshold 0.5, factor 0 (knob at its centre) and input 0.8 give 0 * 0.3 +
        // 0.5 = 0.5, so the peak flattens at the threshold.
        if (s - t > 0.f)
            s = fp * (s - t) + t;
        else if (s + t < 0.f)
            s = fn * (s + t) - t;
    } else {
        // Hard example with the same values: 0.8 exceeds 0.5 and becomes 0 * 0.8 = 0, a jump to
        // zero at the threshold.
        if (s > t)
            s = fp * s;
        else if (s + t < 0.f)
            s = fn * s;
    }
    output->out = clip.Limit(s, clipLevel);
    clip.Tick();
}

void S607AliasingWaveshaper::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    clip.SetSampleRate(sampleRate);
}

void S607AliasingWaveshaper::ValueChanged(CControl* control) {
    if (control == mode) hard = !(mode->getValue() < 0.5f);
}

void S607AliasingWaveshaper::CableConnected(PatchPoint*) {
    UpdateCables();
}

void S607AliasingWaveshaper::CableDisconnected(PatchPoint*) {
    UpdateCables();
}

void S607AliasingWaveshaper::UpdateCables() {
    plusConnected = plusCv->numCables != 0;
    divConnected = divCv->numCables != 0;
    minusConnected = minusCv->numCables != 0;
}

namespace {
const panelart::Art kArt = {nullptr, "Aliasing Waveshaper", {}, {}};
}  // namespace

const panelart::Art& S607AliasingWaveshaper::PanelArt() {
    return kArt;
}
