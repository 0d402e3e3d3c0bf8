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
    if (control == shape) curved = ValueOf(shape) != 0.f;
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

void S500ADSR::ProcessSample() {
    const bool knobsMoved = knobs.Step();
    const double t = knobs[0];
    const double a = knobs[1];
    const double d = knobs[2];
    const double s = knobs[3];
    const double r = knobs[4];
    if (knobsMoved && (a != knobA || d != knobD || r != knobR)) UpdateTimes(a, d, r);
    const float attackT = attackTime, decayT = decayTime, releaseT = releaseTime;

    // A broken Time CV runs the segments at their own speed rather than freezing them.
    double speed = (double)timeIn->in * t + 1.0;
    if (!std::isfinite(speed)) speed = 1.0;
    if (!std::isfinite(counter)) counter = 0;
    const double tau = speed * counter;
    const float out = std::isfinite(output->out) ? output->out : 0.f;

    // NaN counts as low: stored as the previous gate it would block every later edge.
    const float gate = GateValue(ValueOf(trigButton) > 0.f ? 1.25f : gateIn->in);
    const float retrig = GateValue(retrigIn->in);

    if (IsHigh(gate)) {
        if (IsLow(previousGate) || RisingEdge(previousRetrig, retrig)) {
            // (Re)start: the attack continues from the present level.
            previousGate = gate;
            previousRetrig = retrig;
            eodOut->out = 0.f;
            if (!curved) {
                counter = (double)attackT * out + 1.0;
            } else {
                const float rest = 1.f - out;
                counter = (1.0 - std::sqrt(rest > 0.f ? (double)rest : 0.0)) * attackT + 1.0;
            }
            return;
        }
        previousRetrig = retrig;
        if (tau <= attackT) {
            const double u = tau / attackT;
            output->out = (float)(curved ? 1.0 - (1.0 - u) * (1.0 - u) : u);
            counter += 1;
            eodOut->out = 0.f;
        } else if (tau - attackT <= decayT) {
            const double u = (tau - attackT) / decayT;
            output->out =
                (float)(curved ? (1.0 - u) * (1.0 - u) * (1.0 - s) + s : 1.0 - (1.0 - s) * u);
            counter += 1;
            eodOut->out = 0.f;
        } else {
            output->out = (float)s;
            eodOut->out = 1.f;
        }
        return;
    }

    if (IsHigh(previousGate)) {
        previousGate = gate;
        counter = 1;
        releaseLevel = out;
        return;
    }
    if (tau > releaseT) {
        output->out = 0.f;
        eodOut->out = 0.f;
        return;
    }
    const double u = 1.0 - tau / releaseT;
    output->out = (float)((curved ? u * u : u) * releaseLevel);
    counter += 1;
    eodOut->out = 0.f;
}

void S500ADSR::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdateLimits();
}
