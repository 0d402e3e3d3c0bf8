// "S223 Dual Tap Comb Filter": two interpolated taps on one 50 ms delay line, summed and fed
// back (or fed forward) with the resonance, then DC-blocked and limited to the clip level.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/DcBlocker.h"
#include "modules/common/DelayLine.h"
#include "modules/common/LoopOffset.h"
#include "modules/common/PanelArt.h"

class S223DualTapCombFilter : public BuiltInModule {
public:
    S223DualTapCombFilter(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                          const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;

    // The "Link" mark between the Res knob and its CV jack.
    static const panelart::Art& PanelArt();

    ModuleKnob* tap1;
    ModuleKnob* tap1Depth;
    ModuleKnob* tap2;
    ModuleKnob* resonance;
    PatchPoint* audioIn;
    PatchPoint* tap1In;
    PatchPoint* tap2In;
    PatchPoint* resonanceIn;
    PatchPoint* output;
    CVerticalSwitch* formSwitch;
    ClipLight clip;

    dsp::DelayMemory buffer;
    int length = 0;      // N, 50 ms of samples plus one
    int longestTap = 0;  // M, the longest tap-1 delay
    int writeIndex = -1;
    dsp::AlternatingOffset<float> offset;
    dsp::DcBlocker blocker;
    bool resonanceCv = false;
    bool feedForward = false;

private:
    void UpdateLength();

private:
    SmoothedKnobs<4> knobs;
};
