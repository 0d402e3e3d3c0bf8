// "S921 Quad Mixing Polarizer": four inputs scaled by bipolar knobs, each with a unipolar
// (+Pol) version and pairwise mixes. An odd channel with nothing plugged into it turns its
// knob into an offset for the even channel below.
#pragma once

#include "framework/BuiltInModule.h"

class S921QuadMixingPolarizer : public BuiltInModule {
public:
    static constexpr int kChannels = 4;

    S921QuadMixingPolarizer(const catalogue::Entry& entry, CFrame* frame,
                            CControlListener* listener, const HostServices* services);

    void ProcessSample() override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;

    ModuleKnob* polarity[kChannels];
    PatchPoint* in[kChannels];
    PatchPoint* out[kChannels];
    PatchPoint* mix;
    PatchPoint* plus[kChannels];
    PatchPoint* plusMix;
    PatchPoint* mix12;
    PatchPoint* mix34;

private:
    void UpdateMixFlag();
    // One pair of channels: `first` is 0 or 2.
    void ProcessPair(int first, bool firstPlugged, float pFirst, float pSecond);

    bool in1Plugged = false;
    bool in3Plugged = false;
    bool mixPlugged = false;

private:
    SmoothedKnobs<kChannels> knobs;
};
