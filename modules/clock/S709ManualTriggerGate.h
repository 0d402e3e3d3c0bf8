// "S709 Manual Trigger/Gate": a button that fires a one-sample trigger (its LED held for
// 100 ms) and a button whose gate lasts as long as it is held.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"

class S709ManualTriggerGate : public BuiltInModule {
public:
    S709ManualTriggerGate(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                          const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void SetSampleRate(float rate) override;

    static const panelart::Art& PanelArt();

    PatchPoint* trigOut;
    PatchPoint* gateOut;
    CMovieBitmapEx* trigLight;
    CMovieBitmapEx* gateLight;
    CKickButtonEx* trigButton;
    CKickButtonEx* gateButton;

private:
    static constexpr int32_t kIdle = INT_MAX - 1;
    void UpdateHold();

    // Set by the editor's thread, taken by the audio thread.
    std::atomic<bool> trigRequest{false};
    int32_t lightCounter = kIdle, lightHold = 1;
};
