// "S609 VC Bit Crusher": sample-rate reduction and quantisation whose step and offset follow
// the input's envelope (S609Dsp); SR, Bias and BitC each take a CV.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"
#include "modules/effects/S609Dsp.h"

class S609VCBitCrusher : public BuiltInModule {
public:
    S609VCBitCrusher(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                     const HostServices* services);

    void ProcessSample() override;
    static const panelart::Art& PanelArt();
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;

    ModuleKnob* rate;
    ModuleKnob* rateAmount;
    ModuleKnob* bias;
    ModuleKnob* stepAmount;
    ModuleKnob* step;
    PatchPoint* audioIn;
    PatchPoint* rateCv;
    PatchPoint* biasCv;
    PatchPoint* stepCv;
    PatchPoint* output;
    ModuleKnob* speed;

    S609Dsp core;

private:
    bool biasConnected = false;

private:
    SmoothedKnobs<5> knobs;
};
