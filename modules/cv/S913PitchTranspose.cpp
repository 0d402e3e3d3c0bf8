/*
 * Each row adds a fixed pitch offset to its input. The offset is recomputed from its stepped knob
 * only in the constructor and when that knob changes, so the per-sample path is a plain add.
 */
#include "modules/cv/S913PitchTranspose.h"

namespace {
int RowY(int row) {
    return 58 + 43 * row;
}
}  // namespace

S913PitchTranspose::S913PitchTranspose(const catalogue::Entry& entry, CFrame* frame,
                                       CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    for (int row = 0; row < kRows; ++row) in[row] = AddInput(17, RowY(row), "In");
    for (int row = 0; row < kRows; ++row) out[row] = AddOutput(79, RowY(row), "Out");
    for (int row = 0; row < kRows; ++row)
        steps[row] = AddSteppedKnob(47, RowY(row) - 5, row < kOctaveRows ? "Octave" : "Semitone",
                                    0.5f, shared::kKnobStep13b);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    for (int row = 0; row < kRows; ++row) UpdateOffset(row);
}

void S913PitchTranspose::UpdateOffset(int row) {
    ModuleKnob* k = steps[row];
    // Refreshes steppedTarget from the knob before it is read below.
    k->UpdateSteppedTarget();
    // 0.1 per octave: twelve steps of a tenth, or twelve semitones of a 120th, centred.
    const float shift = 12.f * k->steppedTarget - 6.f;
    // A target of 0.5 gives shift 0; a target of 1 gives 6, which is +0.6 on an octave row or
    // +0.05 on a semitone row.
    offset[row] = row < kOctaveRows ? shift / 10.f : shift / 120.f;
}

void S913PitchTranspose::ValueChanged(CControl* control) {
    for (int row = 0; row < kRows; ++row)
        if (control == steps[row]) UpdateOffset(row);
}

void S913PitchTranspose::ProcessSample() {
    for (int row = 0; row < kRows; ++row) out[row]->out = in[row]->in + offset[row];
}
