// The sixteen step LEDs of a sequencer panel: the playheads, and in a stopped sequencer the
// step being edited.
#pragma once

#include <cstdint>

#include "framework/ModuleControls.h"
#include "modules/sequencers/StepHeads.h"

namespace steplights {

using Lights = CMovieBitmapEx* const (&)[16];

// Darkens the steps in `before`, then lights those in `after` (a step in both stays lit).
inline void Move(Lights lights, uint32_t before, uint32_t after) {
    for (int i = 0; i < 16; ++i)
        if (before & (1u << i)) lights[i]->setValue(0.f);
    for (int i = 0; i < 16; ++i)
        if (after & (1u << i)) lights[i]->setValue(1.f);
}

// Heads back to the last step of each track, so the next edge plays every first step.
inline void ResetHeads(StepHeads& heads, Lights lights, int layout) {
    for (int k = 0; k < 4; ++k) lights[heads.head[k]]->setValue(0.f);
    heads.Reset();
    Move(lights, 0, heads.Lit(layout));
}

inline void Advance(StepHeads& heads, Lights lights, int layout) {
    const uint32_t before = heads.Lit(layout);
    heads.Advance(layout);
    Move(lights, before, heads.Lit(layout));
}

// A stopped sequencer shows only the step being edited.
inline void ShowEdited(const StepHeads& heads, Lights lights, int previous, int step) {
    lights[previous]->setValue(0.f);
    for (int k = 0; k < 4; ++k) lights[heads.head[k]]->setValue(0.f);
    lights[step]->setValue(1.f);
}

}  // namespace steplights
