// "SB11 CV Sequencer": sixteen step knobs played as 16x1, 8x2 or 4x4 tracks on four pitch
// outputs, with a gate whose length follows the measured clock period. Stopped (no clock, or
// reset held), turning a step knob previews that step on every output.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"
#include "modules/sequencers/StepHeads.h"

class SB11CVSeq : public BuiltInModule {
public:
    static constexpr int kSteps = 16;
    static constexpr int32_t kIdle = INT_MAX - 1;

    SB11CVSeq(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
              const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    static const panelart::Art& PanelArt();

    ModuleKnobEx* stepKnobs[kSteps];
    ModuleKnob* lengthKnob;
    ModuleKnob* transposeKnob;
    CMovieBitmapEx* stepLights[kSteps];
    PatchPoint* outputs[4];
    PatchPoint* gateOut;
    PatchPoint* clockIn;
    PatchPoint* resetIn;
    PatchPoint* lengthIn;
    CVerticalSwitch* rangeSwitch;
    CVerticalSwitch* directionSwitch;
    CVerticalSwitch* layoutSwitch;
    CVerticalSwitch* quantiseSwitch;

    StepHeads heads;
    int32_t counter = kIdle, period = kIdle;
    // The gate runs from a clock edge (ramp 0) until ramp reaches 0.95 x length. It starts at
    // its end: before the first edge, and after a load, no gate is running.
    float ramp = kNoGate, rampIncrement = 0.f;
    static constexpr float kNoGate = 1.f;

private:
    bool Quantised() const { return quantiseSwitch->getValue() == 0.f; }
    bool Stopped() const { return !IsRunning(); }
    bool IsRunning() const { return resetIn->in < 0.25f && clockIn->numCables > 0; }
    float Cv(float x) const;
    // A step's CV from its control value (quantised) or its smoothed value.
    float StepCv(int step) const;
    void HeadReset();
    void LockedHeadReset();
    void PreviewSelected();
    void UpdateScale();

    std::atomic<int> selected{0};
    float previousClock = 0.f, previousReset = 0.f;
    float scale = 0.1f, semitones = 12.f, transpose = 0.f;

private:
    SmoothedKnobs<1> lengthGlide;
};
