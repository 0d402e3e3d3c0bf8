/*
 * Holds the Wavefolder's panel labels and its sample step. Knob and CV set a gain that scales the
 * input, and Fold bends the result back into -1 to 1.
 */
#include "Wavefolder.h"

#include <cmath>

namespace quillmoor {

namespace {
const PanelLabel kLabels[] = {
    {42, 122, "Fold"}, {42, 176, "Fold CV"}, {42, 221, "In"}, {42, 266, "Out"}};
const PanelDesign kDesign = {Wavefolder::kName, kLabels, 4};
}  // namespace

Wavefolder::Wavefolder(CFrame* frame, CControlListener* l, const HostServices* services)
    : QuillmoorModule(kDesign, frame, l, services) {
    fold = AddKnob(42, 85, "Fold", 0.f);
    foldCv = AddInput(42, 150, "Fold CV");
    input = AddInput(42, 195, "In");
    output = AddOutput(42, 240, "Out");
    FinishPanel();
}

float Wavefolder::Fold(float x) {
    if (!std::isfinite(x)) return 0.f;
    // Wraps (x + 1) / 4 into the range 0 to 1. For x = 1.5, t = 0.625, which gives 1 - 4 × 0.125 =
    // 0.5.
    float t = (x + 1.f) * 0.25f;
    t -= std::floor(t);
    return 1.f - 4.f * std::fabs(t - 0.5f);
}

void Wavefolder::ProcessSample() {
    // Gain 1 ... 9 from the knob, the CV adding up to another 8 per volt.
    const float gain = 1.f + 8.f * (fold->getValue() + foldCv->in);
    // A negative gain becomes 0, and Fold(0) is 0, so the output then stays silent.
    output->out = Fold(input->in * (gain > 0.f ? gain : 0.f));
}

}  // namespace quillmoor
