// "S905 Slew Limiter": two channels that follow their inputs no faster than the knob allows,
// either reaching each new target in a set time or moving at a set slope (the switch). The
// laws are S905Dsp; this class is the panel.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/cv/S905Dsp.h"

class S905SlewLim : public BuiltInModule {
public:
    S905SlewLim(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;

    ModuleKnob* timeRate;
    CVerticalSwitch* law;
    PatchPoint* in1;
    PatchPoint* out1;
    PatchPoint* in2;
    PatchPoint* out2;

    S905Dsp core;
    S905Dsp::Channel channel1;
    S905Dsp::Channel channel2;

private:
    bool timeLaw = false;
};
