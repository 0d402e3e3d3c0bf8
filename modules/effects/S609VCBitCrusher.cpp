/*
 * Gathers the smoothed knobs and CVs into S609Dsp inputs each sample. It writes the result only
 * when the DSP reports a new held value, so between updates the output keeps its last level, which
 * gives the sample-rate reduction.
 */
#include "modules/effects/S609VCBitCrusher.h"

#include "modules/common/LoopOffset.h"

S609VCBitCrusher::S609VCBitCrusher(const catalogue::Entry& entry, CFrame* frame,
                                   CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    rate = AddKnob(62, 55, "SR", 1.f);
    rateAmount = AddKnob(62, 98, nullptr, 0.f);
    bias = AddKnob(62, 141, "Bias", 0.5f);
    stepAmount = AddKnob(62, 184, nullptr, 0.f);
    step = AddKnob(62, 227, "BitC", 0.5f);
    audioIn = AddInput(17, 58, "Audio In");
    rateCv = AddInput(17, 101, "SR CV");
    biasCv = AddInput(17, 144, "Bias CV");
    stepCv = AddInput(17, 187, "BitC CV");
    output = AddOutput(17, 230, "Output");
    // 50 Hz: 1 Hz + 69 Hz * v^2.
    speed = AddKnob(32, 256, "Speed", 0.8427010f, shared::kKnobSmall);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({step, stepAmount, rate, rateAmount, bias});
    core.SetRate(sampleRate, dawSampleRate);
    core.SetSpeed(speed->getValue());
}

void S609VCBitCrusher::ProcessSample() {
    knobs.Step();
    const double offset = dsp::RandomOffset();  // first: nothing is live yet across the call
    // Indices follow the order given to Watch: BitC, its CV amount, SR, its CV amount and Bias.
    const double c = knobs[0];
    const double ck = knobs[1];
    const double sr = knobs[2];
    const double srk = knobs[3];
    const double b = knobs[4];
    S609Dsp::Inputs in;
    in.x = (double)audioIn->in + offset;
    // SR 1 advances the hold phase by a full step each sample; SR 0 advances it by 0.01, so one
    // held value lasts 100 samples at a threshold of 1.
    in.rate = rateCv->in * srk + sr;
    // Unpatched, Bias maps 0 .. 1 to -1 .. +1, so the default 0.5 gives no offset; patched, the
    // knob scales the CV.
    in.bias = biasConnected ? biasCv->in * b : 2.0 * b - 1.0;
    in.step = stepCv->in * ck + c;
    float y;
    if (core.Process(in, y)) output->out = y;
}

void S609VCBitCrusher::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    core.SetRate(sampleRate, dawSampleRate);
}

void S609VCBitCrusher::ValueChanged(CControl* control) {
    if (control == speed) {
        Lock();  // g and its reciprocal change together
        core.SetSpeed(speed->getValue());
        Unlock();
    }
}

void S609VCBitCrusher::CableConnected(PatchPoint*) {
    biasConnected = biasCv->numCables > 0;
}

void S609VCBitCrusher::CableDisconnected(PatchPoint*) {
    biasConnected = biasCv->numCables > 0;
}

namespace {
const panelart::Art kArt = {nullptr, "VC Bit Crusher", {}, {}};
}  // namespace

const panelart::Art& S609VCBitCrusher::PanelArt() {
    return kArt;
}
