// "S626 Dual Band Phaser": two bands of up to ten resonant sections each (s626::Band), swept by
// their own triangle LFOs, with a notch cascade in front of each band and a Stereo control
// that morphs from the bands in series to one band per channel.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/PanelArt.h"
#include "modules/effects/S626Dsp.h"

class S626DualBandPhaser : public BuiltInModule {
public:
    S626DualBandPhaser(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                       const HostServices* services);

    void ProcessSample() override;
    static const panelart::Art& PanelArt();
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    static constexpr int kKnobs = 13;

    ModuleKnobEx* freq1;
    ModuleKnobEx* depth1;
    ModuleKnobEx* depth2;
    ModuleKnobEx* spreadAmount;
    ModuleKnobEx* freq2;
    ModuleKnobEx* rate1;
    ModuleKnobEx* rate2;
    ModuleKnobEx* spread;
    ModuleKnobEx* feedbackAmount;
    ModuleKnobEx* feedback;
    ModuleKnobEx* bias;
    ModuleKnobEx* stereo;
    ModuleKnobEx* mix;
    ModuleKnob* stages1;
    ModuleKnob* stages2;
    PatchPoint* inL;
    PatchPoint* mod1Cv;
    PatchPoint* mod2Cv;
    PatchPoint* spreadCv;
    PatchPoint* inR;
    PatchPoint* feedbackCv;
    PatchPoint* biasCv;
    PatchPoint* stereoCv;
    PatchPoint* unused;  // under Out L; it keeps its jack number and saved place
    PatchPoint* outL;
    PatchPoint* outR;
    CVerticalSwitch* sync2;
    CVerticalSwitch* notchless;
    CKickButtonEx* invert2;
    ClipLight clip;

    s626::Band band1, band2;
    s626::Lfo lfo1, lfo2;

private:
    void Enqueue(ModuleKnobEx* knob);
    void SmoothActive();
    void ApplyRate2();
    void ApplyStages(ModuleKnob* knob, s626::Band& band);

    ModuleKnobEx* active[kKnobs] = {};
    int activeCount = 0;
    // The knobs' smoothed values as the sample loop reads them: reread while a knob glides or
    // after one was set, so still knobs cost no loads from their view objects.
    struct Smooth {
        double freq1, depth1, depth2, spreadAmount, freq2, rate1, rate2, spread, feedbackAmount,
            feedback, bias, stereo, mix;
    } knobs{};
    KnobWatch watch;
    void ReadKnobs();
    bool sync = false;
    bool notches = true;
    double syncRatio = 1;
    double lastSpread = -10000;  // no spread takes it
    double q0 = 0.5;
    bool inRPatched = false, biasPatched = false, stereoPatched = false;
    double cf = 0;
    double lfoScale = 0;
};
