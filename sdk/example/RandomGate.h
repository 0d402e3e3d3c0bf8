// "Random Gate": every clock pulse passes to the gate output with the chance the "Chance" knob
// sets, and is held back otherwise; "Chance CV" adds to the knob.
#pragma once

#include "Panel.h"

namespace quillmoor {

class RandomGate : public sdk::LibraryModule {
public:
    static constexpr const char* kName = "Random Gate";
    static constexpr int kWidth = 84;

    RandomGate(CFrame* frame, CControlListener* listener, const HostServices* services);

    const char* GetName() override { return kName; }
    int GetNameLen() override { return 11; }
    const char* GetVendorName() override { return kVendor; }
    int GetVendorNameLen() override { return 14; }
    int GetVersion() override { return 1000; }
    void ProcessSample() override;

    PatchPoint* clock;
    PatchPoint* chanceCv;
    PatchPoint* gate;
    ModuleKnob* chance;

private:
    float previous = 0.f;
    bool open = false;
};

}  // namespace quillmoor
