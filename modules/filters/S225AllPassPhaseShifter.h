// "S225 Allpass Phase Shifter": a second-order all-pass, as a resonant biquad (Hard) or as a
// trapezoidal state-variable filter (Soft), limited to the clip level with a clip LED.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/ZdfStateVariable.h"

class S225AllPassPhaseShifter : public BuiltInModule {
public:
    S225AllPassPhaseShifter(const catalogue::Entry& entry, CFrame* frame,
                            CControlListener* listener, const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;

    ModuleKnob* frequency;
    ModuleKnob* frequencyDepth;
    ModuleKnob* resonanceDepth;
    ModuleKnob* resonance;
    PatchPoint* audioIn;
    PatchPoint* frequencyIn;
    PatchPoint* frequency2In;
    PatchPoint* resonanceIn;
    PatchPoint* output;
    ClipLight clip;
    CVerticalSwitch* formSwitch;

    // Biquad form.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // State-variable form: s1 = band, s2 = low.
    dsp::ZdfStateVariable filter;
    // Its coefficients for the controls they were computed for.
    double cachedFrequency = -1, cachedResonance = -1;
    dsp::SvfCoefficients coefficients;
    double prefactor = 0;  // P
    double cosine = 1;     // C, cos(2 pi 0.99 * 22050 / sr)
    bool treble = true;    // the biquad's output is tamed below 96.1 kHz
    bool soft = true;

private:
    void UpdateRateConstants();

private:
    SmoothedKnobs<4> knobs;
};
