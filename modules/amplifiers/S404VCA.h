// "S404 VCA": two channels with one shared gain (linear, exponential or logarithmic CV law
// plus a squared base level), each output limited to the clip level with a held clip LED,
// and a crossfade of the two limited outputs.
#pragma once

#include <cmath>

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"

class S404VCA : public BuiltInModule {
public:
    S404VCA(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;

    ModuleKnob* level1;
    ModuleKnob* level2;
    ModuleKnob* cvDepth;
    ModuleKnob* amp;
    PatchPoint* input1;
    PatchPoint* input2;
    PatchPoint* cvIn;
    PatchPoint* crossfadeIn;
    PatchPoint* mixOut;
    PatchPoint* out1;
    PatchPoint* out2;
    CVerticalSwitch* law;
    ClipLight clip;  // both channels share the LED

private:
    SmoothedKnobs<4> knobs;  // level 1, level 2, CV depth, amp
    // The two input levels as the channels use them, converted when the knobs move.
    struct Levels {
        float in1, in2;
    } levels{0, 0};
    // The law switch's value, kept from ValueChanged (which hears every change) so the sample
    // loop reads no view.
    float lawValue = 0;
    // The clip LED may be lit although its hold has run out: set while the hold runs and by a
    // loaded LED value, cleared by the tick that darkens it. Without it the LED's view would be
    // read every sample.
    bool ledMayBeLit = true;
    void TickClip();
    // The gain for the CV and law it was computed for (and the knobs since they last
    // moved); NaN terms never match.
    struct GainTerms {
        float cv;
        float law;
    } gainFor{NAN, NAN};
    float cachedGain = 0;
};
