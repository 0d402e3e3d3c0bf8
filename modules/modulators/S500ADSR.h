// "S500 ADSR": attack, decay, sustain and release on a sample counter whose speed a Time CV
// scales; linear or curved segments; a retrigger input and a momentary Trig. button; EOD is
// high while the envelope sustains. Every (re)start continues from the present output level.
#pragma once

#include "framework/BuiltInModule.h"

class S500ADSR : public BuiltInModule {
public:
    S500ADSR(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
             const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void SetSampleRate(float rate) override;

    ModuleKnob* time;
    ModuleKnob* attack;
    ModuleKnob* decay;
    ModuleKnob* sustain;
    PatchPoint* timeIn;
    PatchPoint* gateIn;
    PatchPoint* retrigIn;
    PatchPoint* eodOut;
    PatchPoint* output;
    CVerticalSwitch* shape;
    CKickButtonEx* trigButton;
    ModuleKnob* release;

    // Samples into the current segment chain; double so it keeps counting at high
    // oversampling rates, where 22-second segments exceed a float's 2^24 steps.
    double counter = 0;
    float previousGate = 0;
    float previousRetrig = 0;
    float releaseLevel = 0;
    float attackMax = 0, decayMax = 0, releaseMax = 0;
    float attackMin = 0, decayMin = 0, releaseMin = 0;

    // Segment lengths in samples for the knob values they were computed for.
    double knobA = 0, knobD = 0, knobR = 0;
    float attackTime = 0, decayTime = 0, releaseTime = 0;

private:
    SmoothedKnobs<5> knobs;  // time, attack, decay, sustain, release
    // The shape switch's setting, kept from ValueChanged (which hears every change) so the
    // sample loop reads no switch view. The Trig button stays a read: a drag off the button
    // releases it without telling the module.
    bool curved = false;
    void UpdateLimits();
    void UpdateTimes(double a, double d, double r);
};
