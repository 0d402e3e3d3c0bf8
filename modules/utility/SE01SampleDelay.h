// "SE01 Sample Delay": delays a signal by a whole number of samples, set with up and down
// buttons on a two-digit display.
#pragma once

#include "framework/BuiltInModule.h"

class SE01SampleDelay : public BuiltInModule {
public:
    static constexpr int kMaxSamples = 99;

    SE01SampleDelay(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                    const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;

    // The delay in samples the ring adds (the display less the output cable's own sample).
    int Length() const { return length; }

    PatchPoint* in;
    PatchPoint* out;
    CKickButtonEx* up;
    CKickButtonEx* down;
    CSpecialDigitEx* samples;

private:
    void ShowSamples(int n);

    float ring[kMaxSamples] = {};
    int position = -1;
    int length = 0;
};
