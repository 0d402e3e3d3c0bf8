/*
 * The gate button writes its output and LED directly from the editor's thread. The trigger button
 * only posts a request, which ProcessSample takes on the audio thread to emit one high sample and
 * restart the LED's countdown from lightHold.
 */
#include "modules/clock/S709ManualTriggerGate.h"

S709ManualTriggerGate::S709ManualTriggerGate(const catalogue::Entry& entry, CFrame* frame,
                                             CControlListener* listener,
                                             const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    // The buttons above them name the jacks.
    trigOut = AddOutput(23, 105, nullptr);
    gateOut = AddOutput(23, 213, nullptr);
    trigLight = AddLight(22, 129, "Trigger light", shared::kLedBlue);
    gateLight = AddLight(22, 237, "Gate light", shared::kLedBlue);
    trigButton = AddButton(23, 77, "Trigger", shared::kButtonRed);
    gateButton = AddButton(23, 185, "Gate", shared::kButtonRed);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // Sets lightHold from the sample rate in place at construction, before any SetSampleRate call.
    UpdateHold();
}

// The trigger LED stays lit for 100 ms; at least one sample, so its counter reaches 0.
void S709ManualTriggerGate::UpdateHold() {
    // At 48000 Hz this gives 4800 samples.
    const int32_t hold = (int32_t)(0.1f * sampleRate);
    lightHold = hold >= 1 ? hold : 1;
}

void S709ManualTriggerGate::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdateHold();
}

void S709ManualTriggerGate::ValueChanged(CControl* control) {
    if (control == gateButton) {
        // The gate follows the button, going high on press and low on release.
        const float v = gateButton->getValue() >= 0.5f ? 1.f : 0.f;
        gateOut->out = v;
        gateLight->setValue(v);
    } else if (control == trigButton && trigButton->getValue() >= 0.5f) {
        trigRequest.store(true, std::memory_order_relaxed);
    }
}

void S709ManualTriggerGate::ProcessSample() {
    // A plain load first: most samples see no request and need no read-modify-write.
    if (trigRequest.load(std::memory_order_relaxed) &&
        trigRequest.exchange(false, std::memory_order_relaxed)) {
        trigOut->out = 1.f;
        SetLight(trigLight, 1.f);
        lightCounter = lightHold;
        // The countdown is skipped on the trigger sample itself.
        return;
    }
    trigOut->out = 0.f;
    if (--lightCounter <= 0) {
        // Parking the counter at kIdle keeps it far from 0, so the LED is not switched off again
        // on every following sample.
        lightCounter = kIdle;
        SetLight(trigLight, 0.f);
    }
}

namespace {
const panelart::Art kArt = {"S709", "Manual Trig / Gate", {}, {}};
}  // namespace

const panelart::Art& S709ManualTriggerGate::PanelArt() {
    return kArt;
}
