// "S525 VC Envelope Generator/LFO": an ADSR whose stage times and sustain level each take a CV
// with its own depth, with a shape knob and a time range per timed stage and four end-of-stage
// gates. Gateless mode runs the whole envelope from a trigger; LFO mode re-gates the envelope
// with the length of the last gate it received; RTZ ramps the output to zero before a
// retriggered attack.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"

class S525VCEnvelopeGeneratorLFO : public BuiltInModule {
public:
    enum Stage { kAttack, kDecay, kRelease, kNumTimedStages };
    enum Light { kLightA, kLightD, kLightS, kLightR, kNumLights };
    static constexpr int kNumKnobs = 12;

    S525VCEnvelopeGeneratorLFO(const catalogue::Entry& entry, CFrame* frame,
                               CControlListener* listener, const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void SetSampleRate(float rate) override;

    // The falling segment curve at position x (0..1) for a shape knob value s: (1 - x)^4 at 0,
    // a straight line at 0.5, 1 - x^4 at 1. Attacks rise on 1 - F.
    static double Fall(double x, double s);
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

    // Samples into the attack-decay or the release, and into the return-to-zero ramp. Double:
    // long stages at high oversampling rates run past 2^24 samples, where a float stops.
    double counter = 0;
    double rtzCounter = 0;
    float previousGate = 0;
    float previousLfoGate = 0;
    float previousRetrig = 0;
    float releaseLevel = 0;
    float rtzLevel = 0;  // 0: no ramp in progress
    float attackStart = 0;

    struct Range {
        float longest = 6.f;  // seconds
        float shortest = 0.15f;
        float max = 0;  // samples
        float min = 0;
    };
    Range ranges[kNumTimedStages];
    float rtzMax = 0;
    float rtzMin = 0;

    bool rtzOn = false;
    bool gatelessOn = false;
    bool lfoOn = false;
    int gateLength = 0;     // samples of the last gate on Gate In (LFO mode)
    int countdown = 0;      // samples left of the self-made gate; -1 when it has ended
    int gatelessStage = 0;  // 1 attack-decay, 2 end of decay, 0 release or idle

private:
    void SetRange(int stage);
    void UpdateRates();
    void Enqueue(ModuleKnobEx* knob);
};
