#include "modules/modulators/S500ADSR.h"

#include <cmath>

#include "modules/common/GateEdge.h"

S500ADSR::S500ADSR(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                   const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    time = AddKnob(62, 55, "Time", 0.f);
    attack = AddKnob(62, 98, "A", 0.f);
    decay = AddKnob(62, 141, "D", 0.f);
    sustain = AddKnob(62, 184, "S", 0.f);
    // R takes its tag with the other knobs but sits after the Trig. button in the panel.
    release = CreateKnob(62, 227, "R", 0.f);
    timeIn = AddInput(17, 58, "Time CV");
    gateIn = AddInput(17, 101, "Gate");
    retrigIn = AddInput(17, 144, "Retrig");
    eodOut = AddOutput(17, 187, "EOD");
    output = AddOutput(17, 230, "Output");
    shape = AddSwitch(36, 256, "shape", 2, 0.f);
    trigButton = AddButton(61, 261, "Trig.", shared::kButtonRed);
    addView(release);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({time, attack, decay, sustain, release});
    curved = ValueOf(shape) != 0.f;
    UpdateLimits();
}

void S500ADSR::ValueChanged(CControl* control) {
    if (control == shape) {
        curved = ValueOf(shape) != 0.f;
        knobs.Raise();
    }
}

void S500ADSR::UpdateLimits() {
    // A rate of 0 would make the shortest segments 0 samples long and every segment a division
    // by zero; one sample per second is the floor.
    const float sr = sampleRate >= 1.f ? sampleRate : 1.f;
    attackMax = decayMax = releaseMax = 22.f * sr;
    attackMin = sr * 0.0011337868480725624f;
    decayMin = releaseMin = sr * 0.0020408163265306124f;
    UpdateTimes(knobA, knobD, knobR);
}

// Segment lengths: recomputed only when a time knob moves.
void S500ADSR::UpdateTimes(double a, double d, double r) {
    knobA = a;
    knobD = d;
    knobR = r;
    attackTime = (float)(a * a * a * (attackMax - attackMin) + attackMin);
    decayTime = (float)(d * d * d * (decayMax - decayMin) + decayMin);
    releaseTime = (float)(r * r * r * (releaseMax - releaseMin) + releaseMin);
}

void S500ADSR::KnobsStepped() {
    const double a = knobs[1];
    const double d = knobs[2];
    const double r = knobs[4];
    if (a != knobA || d != knobD || r != knobR) UpdateTimes(a, d, r);
}

void S500ADSR::ProcessSample() {
    StepKnobs();
    StateOf<double&, float&> st = {counter,      previousGate, previousRetrig,
                                   releaseLevel, output->out,  eodOut->out};
    Step(st, Current(), timeIn->in, GateIn(gateIn->in), retrigIn->in);
}

void S500ADSR::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdateLimits();
}
