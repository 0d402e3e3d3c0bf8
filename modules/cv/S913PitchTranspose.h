// "S913 Pitch Transpose": five transposers, the top two by whole octaves, the other three by
// semitones, each over +-6 steps of a stepped knob.
#pragma once

#include "framework/BuiltInModule.h"

class S913PitchTranspose : public BuiltInModule {
public:
    static constexpr int kRows = 5;
    static constexpr int kOctaveRows = 2;

    S913PitchTranspose(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                       const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;

    PatchPoint* in[kRows];
    PatchPoint* out[kRows];
    ModuleKnob* steps[kRows];

private:
    void UpdateOffset(int row);

    float offset[kRows];  // pitch added per row
};
