/*
 * Holds Random Gate's panel labels and its sample step. The clock crossing 0.25 upward draws once:
 * the gate opens when shared::randomChoice(1000) is below (knob + CV) × 1000, for example below
 * 500 at knob 0.5 with no CV. It closes as soon as the clock drops below 0.25.
 */
#include "RandomGate.h"

namespace quillmoor {

namespace {
const PanelLabel kLabels[] = {
    {42, 122, "Chance"}, {42, 176, "Chance CV"}, {42, 221, "Clock"}, {42, 266, "Gate"}};
const PanelDesign kDesign = {RandomGate::kName, kLabels, 4};
}  // namespace

RandomGate::RandomGate(CFrame* frame, CControlListener* l, const HostServices* services)
    : QuillmoorModule(kDesign, frame, l, services) {
    chance = AddKnob(42, 85, "Chance", 0.5f);
    chanceCv = AddInput(42, 150, "Chance CV");
    clock = AddInput(42, 195, "Clock");
    gate = AddOutput(42, 240, "Gate");
    FinishPanel();
}

void RandomGate::ProcessSample() {
    // x == x is false only for NaN, so a NaN clock reads as 0.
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
