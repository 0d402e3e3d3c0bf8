#include "RandomGate.h"

namespace quillmoor {

namespace {
const PanelLabel kLabels[] = {
    {36, 105, "Chance"}, {36, 163, "Chance CV"}, {36, 205, "Clock"}, {36, 247, "Gate"}};
const PanelDesign kDesign = {"Random Gate", "Quillmoor", kLabels, 4};
}  // namespace

RandomGate::RandomGate(CFrame* frame, CControlListener* l, const HostServices* services)
    : LibraryModule(kWidth, DrawPanel(kWidth, kDesign), frame, l, services) {
    getBackground()->forget();
    chance = AddKnob(36, 80, "Chance", 0.5f);
    chanceCv = AddInput(36, 140, "Chance CV");
    clock = AddInput(36, 185, "Clock");
    gate = AddOutput(36, 227, "Gate");
    PutLeftScrews(nullptr, nullptr, listener);
    ResetPatchPoints(0.f);
    clipLevel = -1.f;
}

void RandomGate::ProcessSample() {
    const float now = clock->in == clock->in ? clock->in : 0.f;
    // The decision is made at each rising edge and holds for the whole pulse.
    if (previous < 0.25f && now >= 0.25f) {
        const float p = chance->getValue() + chanceCv->in;
        open = shared::randomChoice(1000) < (int)(p * 1000.f);
    }
    if (now < 0.25f) open = false;
    previous = now;
    gate->out = open ? 1.f : 0.f;
}

}  // namespace quillmoor
