// "S205 Low Pass Gate": the two-pole resonance loop in single precision, its memory scaled by
// an envelope of the input so the sound dies away with it, a soft saturator on the loop node,
// an input drive that raises the loop gain more at higher cutoffs, and three routings of the
// C/A control: before the filter (Pre), after it (Post) or as cutoff only (Filter).
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/LoopOffset.h"
#include "modules/common/ZdfOnePole.h"

class S205LPG : public BuiltInModule {
public:
    S205LPG(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;

    enum Mode { kPre = 0, kPost = 1, kFilter = 2 };

    ModuleKnob* level;
    ModuleKnob* control;
    ModuleKnob* control2Depth;
    ModuleKnob* drive;
    ModuleKnob* resonance;
    PatchPoint* audioIn;
    PatchPoint* controlIn;
    PatchPoint* control2In;
    PatchPoint* driveIn;
    PatchPoint* output;
    CVerticalSwitch* modeSwitch;

    dsp::ZdfOnePoleT<float> outputStage;  // s1
    dsp::ZdfOnePoleT<float> inputStage;   // s2
    float envelope = 0;
    dsp::AlternatingOffset<float> inputOffset;  // o1
    dsp::AlternatingOffset<float> loopOffset;   // o2
    float prefactor = 0;
    int mode = kPost;

private:
    void UpdatePrefactor();

private:
    SmoothedKnobs<5> knobs;
};
