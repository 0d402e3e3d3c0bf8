// "S705 Gate Length Processor": every rising edge starts a gate of set length, either up to
// four seconds (Time) or a fraction of the measured input period (Clk).
#pragma once

#include <climits>
#include <cstdint>

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"

class S705GateLengthProcessor : public BuiltInModule {
public:
    // Counter and period before any edge was measured; the counter stops one above.
    static constexpr int32_t kUnmeasured = INT_MAX - 1;

    S705GateLengthProcessor(const catalogue::Entry& entry, CFrame* frame,
                            CControlListener* listener, const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void SetSampleRate(float rate) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    static const panelart::Art& PanelArt();

    int32_t Period() const { return period; }

    ModuleKnob* length;
    ModuleKnob* cvAmount;
    PatchPoint* cvIn;
    PatchPoint* input;
    PatchPoint* output;
    CVerticalSwitch* mode;

private:
    bool ClockMode() const { return mode->getValue() >= 0.5f; }
    void UpdateIncrement();
    void Retrigger();

    int32_t counter = kUnmeasured, period = kUnmeasured;
    float ramp = 0, increment = 0, previous = 0;

private:
    SmoothedKnobs<2> knobs;  // in clock mode only, as before
};
