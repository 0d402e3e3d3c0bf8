// "SB12 Ratcheting Trigger Sequencer": sixteen steps, each firing 0 to 10 evenly spaced pulses,
// played as 16x1, 8x2 or 4x4 tracks from its own clock or a cabled one; every n-th pulse may
// start late by the swing.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"
#include "modules/sequencers/StepHeads.h"

class SB12RachetTrigSeq : public BuiltInModule {
public:
    static constexpr int kSteps = 16;
    static constexpr int32_t kIdle = INT_MAX - 1;
    // Internal clock: up to 40 steps a second.
    static constexpr float kHighestRate = 40.f;

    SB12RachetTrigSeq(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                      const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void SetSampleRate(float rate) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    static const panelart::Art& PanelArt();

    // The pulses step i fires per step: 0 .. 10, read from the knob's stepped target.
    int Ratchets(int step) const { return (int)(stepKnobs[step]->steppedTarget * 10.f + 0.5f); }

    ModuleKnobEx* stepKnobs[kSteps];
    ModuleKnob* lengthKnob;
    ModuleKnob* clockKnob;
    CMovieBitmapEx* stepLights[kSteps];
    PatchPoint* outputs[4];
    PatchPoint* mixOut;
    PatchPoint* clockIn;
    PatchPoint* resetIn;
    CKickButtonEx* resetButton;
    COnOffButton* runButton;
    CVerticalSwitch* directionSwitch;
    CVerticalSwitch* layoutSwitch;
    ModuleKnob* swingKnob;
    ModuleKnob* skipKnob;

    StepHeads heads;
    float phase = 1.f, phaseIncrement = 0.f;
    int32_t counter = kIdle, period = kIdle;

private:
    void HeadReset();
    void LockedHeadReset();
    void Advance();
    bool Stopped() const;

    std::atomic<int> selected{0};
    int ratchets[4] = {};
    int skip = 2;
    float swing = 0.f;
    float rateScale = kHighestRate / 44100.f;
    float previousClock = 0.f, previousReset = 0.f;

private:
    // Each knob glides only in its own branch of the sample loop.
    SmoothedKnobs<1> clockGlide;
    SmoothedKnobs<1> lengthGlide;
};
