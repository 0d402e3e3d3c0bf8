// "S906 Envelope Follower": the envelope of an audio signal (S906Dsp) and four gates that open
// while it is above their thresholds, each with an LED.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/cv/S906Dsp.h"

class S906EnvelopeFollower : public BuiltInModule {
public:
    static constexpr int kRows = 4;

    S906EnvelopeFollower(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                         const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;

    // Rows from the top.
    ModuleKnob* threshold[kRows];
    PatchPoint* gate[kRows];
    CMovieBitmapEx* led[kRows];
    PatchPoint* audioIn;
    PatchPoint* envelopeOut;
    ModuleKnob* speed;

    S906Dsp core;

private:
    float level[kRows];  // the thresholds' control values
};
