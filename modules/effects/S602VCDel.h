// "S602 VC Delay": a mono delay of up to two seconds whose time follows a knob and its CV or
// locks to an incoming clock (S602Dsp), with feedback, a dry/wet mix and a three-way
// character switch. Patches keep the learned clock delay after the control values.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/PanelArt.h"
#include "modules/effects/S602Dsp.h"

class S602VCDel : public BuiltInModule {
public:
    S602VCDel(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
              const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;
    static const panelart::Art& PanelArt();

    ModuleKnob* time;
    ModuleKnob* timeDepth;
    ModuleKnob* feedback;
    ModuleKnob* mix;
    PatchPoint* audioIn;
    PatchPoint* timeCv;
    PatchPoint* feedbackCv;
    PatchPoint* clockIn;
    PatchPoint* output;
    PatchPoint* spare;
    ClipLight clip;
    CVerticalSwitch* character;

    S602Dsp core;

private:
    void Connections();

    bool feedbackCvOn = false;
    bool clockOn = false;

private:
    SmoothedKnobs<4> knobs;
};
