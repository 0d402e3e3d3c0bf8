// "SE06 Hardware Tuner": calibrates an external oscillator. Step 1 (Tune Out) measures the
// pitch it plays for test control values and builds the output table; step 2 (Tune In) reads
// calibrated values coming back and builds the input table. Outside the steps both apply.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"
#include "modules/utility/SE06Dsp.h"

class SE06HardwareTuner : public BuiltInModule {
public:
    // The saved block after the control values: fits, four tables, fm and the table offset.
    static constexpr int kStateSize = 3372;

    SE06HardwareTuner(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                      const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;
    static const panelart::Art& PanelArt();

    SE06Dsp& Tuner() { return dsp; }

    PatchPoint* noteOut[2];
    PatchPoint* noteIn[2];
    PatchPoint* vcoIn;
    CKickButtonEx* tuneOut;
    CKickButtonEx* tuneIn;
    CMovieBitmapEx* tuning[2];
    CMovieBitmapEx* tuned[2];
    CVerticalSwitch* source;

private:
    void ShowLights(unsigned changed);

    SE06Dsp dsp;
    bool loading = false;
};
