// "S616 Stereo Reverb": 4 to 20 modulated feedback combs with a low-pass in each loop and a
// cross-feed between the channels, then long all-passes, short all-passes behind the size
// delay, or none (S616Dsp); a dry/wet mix, a DC blocker and a limit on each output.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/DcBlocker.h"
#include "modules/common/PanelArt.h"
#include "modules/effects/S616Dsp.h"

class S616StereoReverb : public BuiltInModule {
public:
    S616StereoReverb(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                     const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    static const panelart::Art& PanelArt();

    ModuleKnob* lowpass;
    ModuleKnob* size;
    ModuleKnob* stereo;
    ModuleKnob* decay;
    ModuleKnob* depth;
    ModuleKnob* speed;
    ModuleKnob* mix;
    ModuleKnob* lines;
    PatchPoint* inL;
    PatchPoint* sizeCv;
    PatchPoint* stereoCv;
    PatchPoint* inR;
    PatchPoint* outL;
    PatchPoint* outR;
    CVerticalSwitch* modeSwitch;
    ClipLight clip;

    S616Dsp core;

private:
    void SizeLines();
    dsp::DcBlocker blockL, blockR;

private:
    SmoothedKnobs<6> knobs;
};
