// "S310 VCO": band-limited saw and pulse, a triangle and a rounded sine integrated from the
// pulse, exponential pitch and FM, an octave stepped by trigger pulses, hard sync with a Bend
// variant, and rectification of the sine. The sound is S310Dsp; this class is its panel.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/sources/S310Dsp.h"

class S310VCO : public BuiltInModule {
public:
    S310VCO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    // One sample from its inputs' values to its outputs' values: the module passes its jacks,
    // the batched kernel its lanes' slots. A wave nothing listens to keeps its value.
    [[gnu::always_inline]] void Sample(float cv, float fmCv, float pwCv, float raCv, float trig,
                                       float sync, float& saw, float& triangle, float& sine,
                                       float& pulse);
    void SetSampleRate(float rate) override;
    bool SetBandlimitMode(int mode) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    ModuleKnob* tune;
    ModuleKnob* fm;
    ModuleKnob* pw;
    ModuleKnob* ra;
    ModuleKnob* octave;
    PatchPoint* cvIn;
    PatchPoint* fmIn;
    PatchPoint* pwIn;
    PatchPoint* raIn;
    PatchPoint* trigIn;
    PatchPoint* syncIn;
    PatchPoint* sawOut;
    PatchPoint* triangleOut;
    PatchPoint* sineOut;
    PatchPoint* pulseOut;
    CVerticalSwitch* bendSwitch;

    S310Dsp core;
    bool bend = false;
    int tableStep = dsp::MinBlep::kOversampling;

private:
    // The octave knob is stepped and keeps its own smoothing, stepped only while it may move
    // (its new value, stepped target included, raises the flag).
    SmoothedKnobs<4> knobs;  // tune, FM, pulse width, RA
    KnobWatch octaveWatch;
    float octaveValue = 0.5f;
    // Which jacks carry cables, kept from the cable hooks (called under the plug-in lock after
    // every change) so the sample loop reads no jack it does not use.
    struct Cabled {
        bool pw = false, sync = false, saw = false, triangle = false, sine = false, pulse = false;
    } cabled;
    void UpdateRate();
};

inline void S310VCO::Sample(float cv, float fmCv, float pwCv, float raCv, float trig, float sync,
                            float& saw, float& triangle, float& sine, float& pulse) {
    S310Dsp::Inputs in;
    in.pitchKnobsMoved = knobs.Step();
    in.tune = (float)knobs[0];
    if (octaveWatch.MayMove()) {
        octaveValue = (float)SmoothStepStepped(octave);
        if (octave->smoothed != (double)octave->steppedTarget) octaveWatch.KeepStepping();
        in.pitchKnobsMoved = true;
    }
    in.octave = octaveValue;
    in.fm = (float)knobs[1];
    in.pw = (float)knobs[2];
    in.ra = (float)knobs[3];
    in.cv = cv;
    in.fmCv = fmCv;
    in.pwCv = pwCv;
    in.raCv = raCv;
    in.trig = trig;
    in.sync = sync;
    in.pwCabled = cabled.pw;
    in.syncCabled = cabled.sync;
    in.bend = bend;
    in.sawOn = cabled.saw;
    in.triangleOn = cabled.triangle;
    in.sineOn = cabled.sine;
    in.pulseOn = cabled.pulse;
    S310Dsp::Outputs out;
    core.Process(in, out);
    // Only the waves the core computed (the pulse also feeds triangle and sine): the others
    // keep their values without a read and a write of their outputs.
    const bool shapers = in.triangleOn || in.sineOn;
    if (in.sawOn) saw = out.saw;
    if (in.pulseOn || shapers) pulse = out.pulse;
    if (shapers) triangle = out.triangle;
    if (in.sineOn) sine = out.sine;
}
