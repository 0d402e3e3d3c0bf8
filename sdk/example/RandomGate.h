// "Random Gate": every clock pulse passes to the gate output with the chance the "Chance" knob
// sets, and is held back otherwise; "Chance CV" adds to the knob.
#pragma once

#include "Panel.h"

namespace quillmoor {

class RandomGate : public QuillmoorModule {
public:
    static constexpr const char* kName = "Random Gate";

    RandomGate(CFrame* frame, CControlListener* listener, const HostServices* services);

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
