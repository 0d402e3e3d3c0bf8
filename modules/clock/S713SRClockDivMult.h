// "S713 Swing/Rotate Clock Divider/Multiplier": four channels that divide or multiply a clock by
// a ratio from a seven-step knob, swing every second pulse, and rotate over the four outputs.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/clock/S713Dsp.h"
#include "modules/common/PanelArt.h"

class S713SRClockDivMult : public BuiltInModule {
public:
    static constexpr int kChannels = S713Dsp::kChannels;

    S713SRClockDivMult(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                       const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    // Title, subtitle and the ends of each ratio knob's scale.
    static const panelart::Art& PanelArt();

    ModuleKnob* rotateKnob;
    ModuleKnob* ratioKnobs[kChannels];
    ModuleKnob* swingKnobs[kChannels];
    PatchPoint* clockIn;
    PatchPoint* resetIn;
    PatchPoint* rotateIn;
    PatchPoint* outputs[kChannels];
    CVerticalSwitch* modeSwitches[kChannels];
    CVerticalSwitch* unswingSwitch;
    CMovieBitmapEx* levelLights[kChannels];
    CMovieBitmapEx* rotateLights[kChannels][kChannels];

    S713Dsp core;

private:
    static constexpr int kSavedBytes = 8 + 17 * kChannels;
    void UpdateRatio(int c, bool force);
    void ResetChannels();
    void ShowRotation(int k);

    bool rotateCv = false;
    int shownRotation = -1;
};
