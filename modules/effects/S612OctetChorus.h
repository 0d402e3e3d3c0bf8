// "S612 Octet Chorus": a stereo chorus of 2 .. 8 modulated delay lines (S612Dsp) with depth,
// rate and width CVs, a gain-compensated dry/wet mix and a shared clip LED.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/PanelArt.h"
#include "modules/effects/S612Dsp.h"

class S612OctetChorus : public BuiltInModule {
public:
    S612OctetChorus(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                    const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    // The Lines knob's positions 2 .. 8.
    static const panelart::Art& PanelArt();

    ModuleKnob* depthAmount;
    ModuleKnob* rateAmount;
    ModuleKnob* width;
    ModuleKnob* feedback;
    ModuleKnob* depth;
    ModuleKnob* rate;
    ModuleKnob* mix;
    ModuleKnob* lines;
    PatchPoint* inL;
    PatchPoint* depthCv;
    PatchPoint* rateCv;
    PatchPoint* widthCv;
    PatchPoint* inR;
    PatchPoint* outL;
    PatchPoint* outR;
    ClipLight clip;

    S612Dsp core;

private:
    void Connections();

    bool rightOn = false;
    bool widthCvOn = false;

private:
    SmoothedKnobs<7> knobs;
};
