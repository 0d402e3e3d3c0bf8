// "S702 Reset Clock Divider": six square waves changing every 2 ... 7 clock edges, each with
// an LED, and a reset input. The counters are saved, so a reloaded patch keeps its phase.
#pragma once

#include <cstdint>

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"

class S702ResetClockDiv : public BuiltInModule {
public:
    static constexpr int kOutputs = 6;

    S702ResetClockDiv(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                      const HostServices* services);

    void ProcessSample() override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    static const panelart::Art& PanelArt();

    // Output k changes state every k + 2 edges.
    static int32_t Divisor(int k) { return k + 2; }
    int32_t Counter(int k) const { return counters[k]; }

    PatchPoint* clockIn;
    PatchPoint* resetIn;
    PatchPoint* outputs[kOutputs];
    CMovieBitmapEx* lights[kOutputs];

private:
    void ResetDividers();

    int32_t counters[kOutputs];
    float previousClock = 0, previousReset = 0;
};
