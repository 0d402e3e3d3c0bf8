// "S101 Mixer": four inputs with linear or squared (Exp) level knobs and a linear master
// level. The sum is not limited.
#pragma once

#include "framework/BuiltInModule.h"

class S101Mixer : public BuiltInModule {
public:
    S101Mixer(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
              const HostServices* services);

    void ProcessSample() override;

    // The per-sample work around the sum, shared with the batched mixer: one smoothing step
    // (false when no knob can have moved), the gain of each input under the law's value, and
    // the master level.
    bool StepKnobs() { return knobs.Step(); }
    // Exp squares the knob before it meets the input, as (k * k) * in: the same product either
    // way.
    void Gains(float lawValue, double gains[4]) const {
        const bool squared = lawValue == 1.f;
        for (int i = 0; i < 4; ++i) gains[i] = squared ? knobs[i] * knobs[i] : knobs[i];
    }
    double Master() const { return knobs[4]; }

    ModuleKnob* levels[4];
    ModuleKnob* master;
    PatchPoint* inputs[4];
    PatchPoint* output;
    CVerticalSwitch* law;

private:
    SmoothedKnobs<5> knobs;  // the four levels, the master
};
