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

    // Whatever changed the modules between runs (a loaded patch) is taken as they hold it.
    void Gather() override {
        for (int l = 0; l < n; ++l) Refresh(l);
    }

    void ProcessSample() override {
        // Locals, so the stores to the lanes cannot make the compiler reload the pointers.
        Module* const* __restrict vcas = lanes.data();
        float* const* __restrict j = jacks.data();
        float* __restrict in1 = arrays[kIn1];
        float* __restrict in2 = arrays[kIn2];
        float* __restrict crossfade = arrays[kCrossfade];
        float* __restrict limit = arrays[kLimit];
        for (int l = 0; l < n; ++l, j += kJacks) {
            S404VCA* m = static_cast<S404VCA*>(vcas[l]);
            if (m->StepGain()) Refresh(l);
            // The editor sets the clip level without waiting for the block.
            limit[l] = m->clipLevel;
            in1[l] = *j[kIn1];
            in2[l] = *j[kIn2];
            crossfade[l] = *j[kCrossfade];
        }
        const VcaLanes v = {padded,          arrays[kIn1],    arrays[kIn2],  arrays[kCrossfade],
                            arrays[kLevel1], arrays[kLevel2], arrays[kGain], arrays[kLimit],
                            arrays[kOut1],   arrays[kOut2],   arrays[kMix],  clipped.data()};
        if (ActivePath() == Path::kAvx2)
            AmplifyAvx2(v);
        else
            AmplifyBaseline(v);
        const float* __restrict o1 = arrays[kOut1];
        const float* __restrict o2 = arrays[kOut2];
        const float* __restrict mix = arrays[kMix];
        const uint8_t* __restrict bits = clipped.data();
        j = jacks.data();
        for (int l = 0; l < n; ++l, j += kJacks) {
            *j[kOut1] = o1[l];
            *j[kOut2] = o2[l];
            *j[kMix] = mix[l];
            static_cast<S404VCA*>(vcas[l])->FinishSample((bits[l / 8] >> (l % 8)) & 1);
        }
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
    // Its arithmetic is a few float products per lane, about what moving six jack values
    // through the lanes costs: measured, groups of 4 and 8 cost more than the modules alone
    // and 16 about the same.
    .minLanes = 16,
};

}  // namespace batch
