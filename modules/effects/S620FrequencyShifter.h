// "S620 Frequency Shifter": single-sideband shifting of -16 .. +16 kHz (S620Dsp) with a
// feedback loop, a quadrature input that replaces the analytic filter, and three modes:
// Normal (only the shifted side band), M (no input filter: the mirror appears too) and TZ
// (no output filter: shifts below 0 Hz fold back).
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/PanelArt.h"
#include "modules/effects/S620Dsp.h"

class S620FrequencyShifter : public BuiltInModule {
public:
    S620FrequencyShifter(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                         const HostServices* services);

    void ProcessSample() override;
    static const panelart::Art& PanelArt();
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    void LoadPreset(void* buf, int size, int version) override;

    // The shift in hertz for a position p (the knob plus its CV share).
    static double ShiftHertz(double p, bool wide);

    enum Mode { kNormal = 1, kMirror = 2, kThroughZero = 3 };

    ModuleKnobEx* shiftAmount;
    ModuleKnobEx* feedbackAmount;
    ModuleKnobEx* mix;
    ModuleKnobEx* mixAmount;
    ModuleKnob* shift;
    PatchPoint* input;
    PatchPoint* shiftCv;
    PatchPoint* feedbackCv;
    PatchPoint* mixCv;
    PatchPoint* quadratureIn;
    PatchPoint* output;
    PatchPoint* quadratureOut;
    PatchPoint* feedbackSend;
    PatchPoint* feedbackReturn;
    ClipLight clip;
    CVerticalSwitch* range;
    CVerticalSwitch* mode;

    S620Dsp core;

private:
    void UpdateCables();

    bool wide = true;
    int modeValue = kNormal;
    bool quadratureInPatched = false;
    bool quadratureOutPatched = false;
    double lastPosition = -10000;  // no position takes it: the first sample sets the step

private:
    SmoothedKnobs<5> knobs;
};
