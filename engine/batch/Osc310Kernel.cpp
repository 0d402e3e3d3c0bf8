#include "engine/batch/Osc310Kernel.h"

#include <vector>

#include "modules/sources/S310VCO.h"

namespace batch {

namespace {

// The lanes run the module's own sample (S310VCO::Sample, inlined here) on their slots: the
// band-limited steps go into per-lane rings at data-dependent places and the pitch law calls
// libm, so the lane arithmetic stays scalar and the oscillators' state stays in the modules
// (nothing to gather or scatter but the jacks). What a group saves is a virtual call and the
// jack indirections per lane and sample.
class BlepOscGroup final : public Group {
public:
    enum Jack {
        kCvIn,
        kFmIn,
        kPwIn,
        kRaIn,
        kTrigIn,
        kSyncIn,
        kSaw,
        kTriangle,
        kSine,
        kPulse,
        kJacks
    };

    explicit BlepOscGroup(std::vector<Module*> members)
        : Group(std::move(members)), n((int)lanes.size()), values((size_t)n * kJacks, 0.f) {
        for (int j = 0; j < kJacks; ++j) slots[j] = &values[(size_t)n * j];
        for (int l = 0; l < n; ++l) {
            S310VCO* m = Vco(l);
            BindInput(m->cvIn, &slots[kCvIn][l]);
            BindInput(m->fmIn, &slots[kFmIn][l]);
            BindInput(m->pwIn, &slots[kPwIn][l]);
            BindInput(m->raIn, &slots[kRaIn][l]);
            BindInput(m->trigIn, &slots[kTrigIn][l]);
            BindInput(m->syncIn, &slots[kSyncIn][l]);
            BindOutput(m->sawOut, &slots[kSaw][l]);
            BindOutput(m->triangleOut, &slots[kTriangle][l]);
            BindOutput(m->sineOut, &slots[kSine][l]);
            BindOutput(m->pulseOut, &slots[kPulse][l]);
        }
    }

    void Step() override {
        // Locals, so the stores to the outputs cannot make the compiler reload the pointers.
        Module* const* __restrict vcos = lanes.data();
        const float* __restrict cv = slots[kCvIn];
        const float* __restrict fm = slots[kFmIn];
        const float* __restrict pw = slots[kPwIn];
        const float* __restrict ra = slots[kRaIn];
        const float* __restrict trig = slots[kTrigIn];
        const float* __restrict sync = slots[kSyncIn];
        float* __restrict saw = slots[kSaw];
        float* __restrict triangle = slots[kTriangle];
        float* __restrict sine = slots[kSine];
        float* __restrict pulse = slots[kPulse];
        for (int l = 0; l < n; ++l)
            static_cast<S310VCO*>(vcos[l])->Sample(cv[l], fm[l], pw[l], ra[l], trig[l], sync[l],
                                                   saw[l], triangle[l], sine[l], pulse[l]);
    }

private:
    S310VCO* Vco(int l) const { return static_cast<S310VCO*>(lanes[l]); }

    const int n;
    std::vector<float> values;
    float* slots[kJacks];
};

}  // namespace

const Kernel kBlepOscKernel = {
    // Cables, the Bend switch and the table step are per-lane state the module's sample reads
    // itself: every oscillator runs the same code.
    .settingsClass = [](Module*) { return 0; },
    .create = [](std::vector<Module*> lanes) -> Group* {
        return new BlepOscGroup(std::move(lanes));
    },
    .ordered = false,
};

}  // namespace batch
