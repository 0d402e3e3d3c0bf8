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

// The gains and their knobs' smoothing stay in each module (a lane's gain is recomputed there
// only when its CV, law or knobs changed), as do the clip LED's hold and the cached gain terms:
// the group keeps only one sample's values, so there is nothing to gather or scatter.
class VcaGroup final : public Group {
public:
    enum Jack { kIn1, kIn2, kCrossfade, kOut1, kOut2, kMix, kJacks };

    explicit VcaGroup(std::vector<Module*> members)
        : Group(std::move(members)),
          n((int)lanes.size()),
          padded((n + 7) & ~7),
          values((size_t)padded * kArrays, 0.f),
          clipped((size_t)padded / 8, 0),
          jacks((size_t)n * kJacks) {
        for (int a = 0; a < kArrays; ++a) arrays[a] = &values[(size_t)padded * a];
        // The jacks live as long as their modules: no chase through the module per sample.
        for (int l = 0; l < n; ++l) {
            S404VCA* m = Vca(l);
            float** j = &jacks[(size_t)l * kJacks];
            j[kIn1] = &m->input1->in;
            j[kIn2] = &m->input2->in;
            j[kCrossfade] = &m->crossfadeIn->in;
            j[kOut1] = &m->out1->out;
            j[kOut2] = &m->out2->out;
            j[kMix] = &m->mixOut->out;
        }
    }

    void ProcessSample() override {
        for (int l = 0; l < n; ++l) {
            S404VCA* m = Vca(l);
            float* const* j = &jacks[(size_t)l * kJacks];
            arrays[kGain][l] = m->StepGain();
            arrays[kLevel1][l] = m->Level1();
            arrays[kLevel2][l] = m->Level2();
            arrays[kLimit][l] = m->clipLevel;
            arrays[kIn1][l] = *j[kIn1];
            arrays[kIn2][l] = *j[kIn2];
            arrays[kCrossfade][l] = *j[kCrossfade];
        }
        const VcaLanes v = {padded,          arrays[kIn1],    arrays[kIn2],  arrays[kCrossfade],
                            arrays[kLevel1], arrays[kLevel2], arrays[kGain], arrays[kLimit],
                            arrays[kOut1],   arrays[kOut2],   arrays[kMix],  clipped.data()};
        if (ActivePath() == Path::kAvx2)
            AmplifyAvx2(v);
        else
            AmplifyBaseline(v);
        for (int l = 0; l < n; ++l) {
            float* const* j = &jacks[(size_t)l * kJacks];
            *j[kOut1] = arrays[kOut1][l];
            *j[kOut2] = arrays[kOut2][l];
            *j[kMix] = arrays[kMix][l];
            Vca(l)->FinishSample((clipped[(size_t)l / 8] >> (l % 8)) & 1);
        }
    }

private:
    // The lane arrays: the jacks' values in the order of Jack, then the per-lane terms.
    enum { kLevel1 = kJacks, kLevel2, kGain, kLimit, kArrays };

    S404VCA* Vca(int l) const { return static_cast<S404VCA*>(lanes[l]); }

    const int n;
    const int padded;
    std::vector<float> values;
    std::vector<uint8_t> clipped;
    // Per lane the jacks, in the order of Jack.
    std::vector<float*> jacks;
    float* arrays[kArrays];
};

}  // namespace

const Kernel kVcaKernel = {
    // The law only changes how a lane's gain is computed, which stays in the module: every VCA
    // runs the same lane code.
    .settingsClass = [](Module*) { return 0; },
    .create = [](std::vector<Module*> lanes) -> Group* { return new VcaGroup(std::move(lanes)); },
    .ordered = false,
};

}  // namespace batch
