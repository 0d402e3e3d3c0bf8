#include "modules/effects/S612OctetChorus.h"

#include "modules/common/LoopOffset.h"

S612OctetChorus::S612OctetChorus(const catalogue::Entry& entry, CFrame* frame,
                                 CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    depthAmount = AddKnob(62, 98, "Depth", 0.f);
    rateAmount = AddKnob(62, 141, "Rat", 0.f);
    width = AddKnob(62, 184, "Stereo", 1.f);
    feedback = AddKnob(110, 55, "Fb", 0.f);
    // Stacked closer than a knob is high, these two leave no room for a label of their own:
    // the Depth and Rat labels of their rows name them.
    depth = AddKnob(110, 98, nullptr, 0.052f);
    rate = AddKnob(110, 141, nullptr, 0.1075f);
    mix = AddKnob(110, 184, "Mix", 0.5f);
    lines = AddSteppedKnob(25, 225, "Lines", 0.f, shared::kKnobStep7);
    inL = AddInput(17, 58, "In L/Mono");
    depthCv = AddInput(17, 101, "Depth CV");
    rateCv = AddInput(17, 144, "Rate CV");
    widthCv = AddInput(17, 187, "Stereo CV");
    inR = AddInput(62, 58, "In R");
    outL = AddOutput(70, 238, "Out L");
    outR = AddOutput(112, 238, "Out R");
    clip.led = AddPlainLight(10, 262, "Clip", shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    knobs.Watch({depthAmount, rateAmount, width, feedback, depth, rate, mix});
    SetMemoryShortage(!core.SetRate(sampleRate));
    clip.SetSampleRate(sampleRate);
    ValueChanged(lines);
}

void S612OctetChorus::ProcessSample() {
    knobs.Step();
    const float noise = (float)dsp::RandomOffset();  // first: nothing is live yet across the call
    S612Dsp::Inputs in;
    in.depthAmount = (float)knobs[0];
    in.rateAmount = (float)knobs[1];
    in.width = (float)knobs[2];
    in.feedback = (float)knobs[3];
    in.depth = (float)knobs[4];
    in.rate = (float)knobs[5];
    in.mix = (float)knobs[6];
    in.left = inL->in;
    in.right = rightOn ? inR->in : inL->in;
    if (widthCvOn) in.width *= widthCv->in;
    in.depthCv = depthCv->in;
    in.rateCv = rateCv->in;
    in.noise = noise;
    float left, right;
    core.Process(in, left, right);
    outL->out = clip.Limit(left, clipLevel);
    outR->out = clip.Limit(right, clipLevel);
    clip.Tick();
}

void S612OctetChorus::SetSampleRate(float r) {
    BuiltInModule::SetSampleRate(r);
    SetMemoryShortage(!core.SetRate(sampleRate));
    clip.SetSampleRate(sampleRate);
}

void S612OctetChorus::ValueChanged(CControl* c) {
    if (c != lines) return;
    lines->UpdateSteppedTarget();
    const float n = dsp::Clamp(lines->steppedTarget * 6.f + 0.01f, 0.f, 6.f);
    Lock();  // the count, the phases and the rate bounds change together
    core.SetLines((int)n + 2);
    Unlock();
}

void S612OctetChorus::Connections() {
    rightOn = inR->numCables > 0;
    widthCvOn = widthCv->numCables > 0;
}

void S612OctetChorus::CableConnected(PatchPoint*) {
    Connections();
}

void S612OctetChorus::CableDisconnected(PatchPoint*) {
    Connections();
}

namespace {
// The Lines knob's seven positions, 45 degrees apart from lower left to lower right.
// The left one is pulled in from the panel's edge.
const panelart::Text kMarks[] = {{7, 243, "2"},  {4, 225, "3"},  {7, 207, "4"}, {25, 200, "5"},
                                 {43, 207, "6"}, {50, 225, "7"}, {43, 243, "8"}};
const panelart::Art kArt = {nullptr, "8 Delay Line Chorus", kMarks, {}};
}  // namespace

const panelart::Art& S612OctetChorus::PanelArt() {
    return kArt;
}
