// "S703 Clock Divider": six square waves of 2n, 4n ... 64n clock edges, n from 1 to 5 on a
// stepped knob, each with an LED. The counters are saved, so a reloaded patch keeps its phase.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/clock/S703Dsp.h"
#include "modules/common/PanelArt.h"

class S703ClockDiv : public BuiltInModule {
public:
    S703ClockDiv(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    // Title, subtitle and the knob's positions 1 to 5.
    static const panelart::Art& PanelArt();

    PatchPoint* clockIn;
    ModuleKnob* factorKnob;
    PatchPoint* outputs[S703Dsp::kOutputs];
    CMovieBitmapEx* lights[S703Dsp::kOutputs];

    S703Dsp core;
    bool loading = false;

private:
    void ResetDividers(int n);
};
