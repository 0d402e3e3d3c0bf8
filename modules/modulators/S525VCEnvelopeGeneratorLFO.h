// "S525 VC Envelope Generator/LFO": an ADSR whose stage times and sustain level each take a CV
// with its own depth, with a shape knob and a time range per timed stage and four end-of-stage
// gates. Gateless mode runs the whole envelope from a trigger; LFO mode re-gates the envelope
// with the length of the last gate it received; RTZ ramps the output to zero before a
// retriggered attack. The envelope is S525Dsp; this class is its panel.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"
#include "modules/modulators/S525Dsp.h"

class S525VCEnvelopeGeneratorLFO : public BuiltInModule {
public:
    static constexpr int kNumTimedStages = S525Dsp::kNumTimedStages;
    static constexpr int kNumLights = S525Dsp::kNumLights;
    static constexpr int kNumKnobs = 12;

    S525VCEnvelopeGeneratorLFO(const catalogue::Entry& entry, CFrame* frame,
                               CControlListener* listener, const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void SetSampleRate(float rate) override;

    // Title, subtitle and the position marks of the shape knobs and switches.
    static const panelart::Art& PanelArt();

    // Knobs in panel order: CV depths of A, D, S, R; A, D, S, R; RTZ; shapes of A, D, R.
    ModuleKnobEx* depthA;
    ModuleKnobEx* depthD;
    ModuleKnobEx* depthS;
    ModuleKnobEx* depthR;
    ModuleKnobEx* attack;
    ModuleKnobEx* decay;
    ModuleKnobEx* sustain;
    ModuleKnobEx* release;
    ModuleKnobEx* rtzTime;
    ModuleKnobEx* attackShape;
    ModuleKnobEx* decayShape;
    ModuleKnobEx* releaseShape;
    CMovieBitmap* lights[kNumLights];
    PatchPoint* cvA;
    PatchPoint* cvD;
    PatchPoint* cvS;
    PatchPoint* cvR;
    PatchPoint* gateIn;
    PatchPoint* retrigIn;
    PatchPoint* eoa;
    PatchPoint* eod;
    PatchPoint* eos;
    PatchPoint* eor;
    PatchPoint* output;
    CVerticalSwitch* rangeSwitch[kNumTimedStages];
    CVerticalSwitch* gatelessSwitch;
    CVerticalSwitch* lfoSwitch;
    CVerticalSwitch* rtzSwitch;

    // Knobs whose smoothing is in progress; only these are stepped per sample.
    ModuleKnobEx* queue[kNumKnobs] = {};
    int queueTop = -1;

    S525Dsp core;

private:
    void SetRange(int stage);
    void Enqueue(ModuleKnobEx* knob);
    void ReadKnobs();

    // The knobs' smoothed values as the sample loop reads them: reread while a knob glides or
    // after one was set, so still knobs cost no loads from their view objects.
    S525Dsp::Inputs knobs;
    KnobWatch watch;
};
