#include "modules/amplifiers/S404VCA.h"

#include <cmath>

S404VCA::S404VCA(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    level1 = AddKnob(62, 55, "In1", 0.5f);
    level2 = AddKnob(62, 98, "In2", 0.5f);
    cvDepth = AddKnob(62, 141, "CV", 0.f);
    amp = AddKnob(62, 184, "Amp", 0.f);
    input1 = AddInput(17, 58, "Input 1");
    input2 = AddInput(17, 101, "Input 2");
    cvIn = AddInput(17, 144, "CV");
    crossfadeIn = AddInput(17, 187, "X Fade");
    mixOut = AddOutput(17, 230, "Mix");
    out1 = AddOutput(48, 230, "Out1");
    out2 = AddOutput(79, 230, "Out2");
    law = AddSwitch(36, 256, "Lin / Exp / Log", 3, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    clipLight = AddLight(67, 262, "Clip", shared::kLedRed);
    FinishPanel(4.f);
    UpdateHold();
}

void S404VCA::UpdateHold() {
    const double hold = (double)sampleRate * 0.2;
    clipHold = hold >= 0 ? (hold < 2e9 ? (int)hold : 2000000000) : 0;
}

// Limits to the clip level and restarts the LED's hold; NaN lands on the lower bound.
inline float S404VCA::Limit(float v) {
    const float level = clipLevel;
    if (v <= level && v >= -level) return v;
    clipCounter = clipHold;
    Light(true);
    return v > level ? level : -level;
}

// The LED is touched only when it changes.
inline void S404VCA::Light(bool on) {
    if (on == clipLit) return;
    clipLit = on;
    clipLight->setValue(on ? 1.f : 0.f);
}

void S404VCA::ProcessSample() {
    const double in1 = SmoothStep(level1);
    const double in2 = SmoothStep(level2);
    const double depth = SmoothStep(cvDepth);
    const double base = SmoothStep(amp);
    const double c = cvIn->in;
    const float v = law->getValue();

    double e;
    if (v < 0.5f) {
        e = c * depth + base * base;
    } else if (v < 1.f) {
        e = c >= 0 ? c * c * depth + base * base : base * base - c * c * depth;
    } else {
        e = c >= 0 ? (1.0 - (1.0 - c) * (1.0 - c)) * depth + base * base
                   : base * base - (1.0 - (c + 1.0) * (c + 1.0)) * depth;
    }
    const float gain = (float)(e * 20.0);

    if (gain <= 0.f) {
        // A negative gain silences instead of inverting.
        out1->out = 0.f;
        out2->out = 0.f;
        mixOut->out = 0.f;
        if (clipCounter != 0)
            --clipCounter;
        else
            Light(false);
        return;
    }

    const float o1 = Limit(input1->in * (float)in1 * gain);
    const float o2 = Limit(input2->in * (float)in2 * gain);
    out1->out = o1;
    out2->out = o2;
    if (clipCounter == 0)
        Light(false);
    else
        --clipCounter;

    const float x = 0.5f - crossfadeIn->in * 0.5f;
    mixOut->out = (1.f - x) * o2 + x * o1;
}

void S404VCA::ValueChanged(CControl* control) {
    // A loaded patch sets the LED too; follow it so the next change reaches it.
    if (control == clipLight) clipLit = clipLight->getValue() != 0.f;
}

void S404VCA::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdateHold();
}
