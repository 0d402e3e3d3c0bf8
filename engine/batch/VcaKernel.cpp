#include "engine/batch/VcaKernel.h"

#include "modules/amplifiers/S404VCA.h"

namespace batch {

void AmplifyBaseline(const VcaLanes& v) {
    for (int l = 0; l < v.padded; l += 8) {
        uint8_t bits = 0;
        for (int k = 0; k < 8; ++k) {
            const int i = l + k;
            S404VCA::Outputs o;
            if (S404VCA::Amplify(v.in1[i], v.in2[i], v.crossfade[i], v.level1[i], v.level2[i],
                                 v.gain[i], v.limit[i], o))
                bits |= (uint8_t)(1u << k);
            v.o1[i] = o.o1;
            v.o2[i] = o.o2;
            v.mix[i] = o.mix;
        }
        v.clipped[l / 8] = bits;
    }
}

namespace {

// The gain, its terms, the knobs' smoothing and the clip LED's hold stay in each module: a
// lane's gain and levels are taken from it again whenever its StepGain says they may have
// changed, and the LED is finished there per lane.
class VcaGroup final : public Group {
public:
    enum Jack { kIn1, kIn2, kCrossfade, kOut1, kOut2, kMix, kCv, kJacks };

    explicit VcaGroup(std::vector<Module*> members)
        : Group(std::move(members)),
          n((int)lanes.size()),
          padded((n + 7) & ~7),
          values((size_t)padded * kArrays, 0.f),
          clipped((size_t)padded / 8, 0) {
        for (int a = 0; a < kArrays; ++a) arrays[a] = &values[(size_t)padded * a];
        for (int l = 0; l < n; ++l) {
            S404VCA* m = Vca(l);
            BindInput(m->input1, &arrays[kIn1][l]);
            BindInput(m->input2, &arrays[kIn2][l]);
            BindInput(m->crossfadeIn, &arrays[kCrossfade][l]);
            BindInput(m->cvIn, &arrays[kCv][l]);
            BindOutput(m->out1, &arrays[kOut1][l]);
            BindOutput(m->out2, &arrays[kOut2][l]);
            BindOutput(m->mixOut, &arrays[kMix][l]);
        }
    }

    // Whatever changed the modules between runs (a loaded patch) is taken as they hold it.
    void Gather() override {
        Group::Gather();
        for (int l = 0; l < n; ++l) Refresh(l);
    }

    void Step() override {
        // Locals, so the stores to the lanes cannot make the compiler reload the pointers.
        Module* const* __restrict vcas = lanes.data();
        const float* __restrict cv = arrays[kCv];
        float* __restrict limit = arrays[kLimit];
        for (int l = 0; l < n; ++l) {
            S404VCA* m = static_cast<S404VCA*>(vcas[l]);
            if (m->StepGain(cv[l])) Refresh(l);
            // The editor sets the clip level without waiting for the block.
            limit[l] = m->clipLevel;
        }
        const VcaLanes v = {padded,          arrays[kIn1],    arrays[kIn2],  arrays[kCrossfade],
                            arrays[kLevel1], arrays[kLevel2], arrays[kGain], arrays[kLimit],
                            arrays[kOut1],   arrays[kOut2],   arrays[kMix],  clipped.data()};
        if (ActivePath() == Path::kAvx2)
            AmplifyAvx2(v);
        else
            AmplifyBaseline(v);
        const uint8_t* __restrict bits = clipped.data();
        for (int l = 0; l < n; ++l)
            static_cast<S404VCA*>(vcas[l])->FinishSample((bits[l / 8] >> (l % 8)) & 1);
    }

private:
    // The lane arrays: the jacks' values in the order of Jack, then the per-lane terms.
    enum { kLevel1 = kJacks, kLevel2, kGain, kLimit, kArrays };

    S404VCA* Vca(int l) const { return static_cast<S404VCA*>(lanes[l]); }

    void Refresh(int l) {
        arrays[kGain][l] = Vca(l)->Gain();
        arrays[kLevel1][l] = Vca(l)->Level1();
        arrays[kLevel2][l] = Vca(l)->Level2();
    }

    const int n;
    const int padded;
    std::vector<float> values;
    std::vector<uint8_t> clipped;
    float* arrays[kArrays];
};

}  // namespace

const Kernel kVcaKernel = {
    // The law only changes how a lane's gain is computed, which stays in the module: every VCA
    // runs the same lane code.
    .settingsClass = [](Module*) { return 0; },
    .create = [](std::vector<Module*> lanes) -> Group* { return new VcaGroup(std::move(lanes)); },
    .ordered = false,
    // Its arithmetic is a few float products per lane, about what moving six jack values
    // through the lanes costs: measured, groups of 4 and 8 cost more than the modules alone
    // and 16 about the same.
    .minLanes = 16,
};

}  // namespace batch
