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

// The gain, its terms, the knobs' smoothing and the clip LED's hold stay in each module. Per
// sample a lane calls into its module only when that can change something: its gain when its
// CV moved, a knob glides or the law moved, and its LED when it clipped or its hold runs.
class VcaGroup final : public Group {
public:
    enum Jack { kIn1, kIn2, kCrossfade, kOut1, kOut2, kMix, kCv, kJacks };

    explicit VcaGroup(std::vector<Module*> members)
        : Group(std::move(members)),
          n((int)lanes.size()),
          padded((n + 7) & ~7),
          values((size_t)padded * kArrays, 0.f),
          clipped((size_t)padded / 8, 0),
          busy((size_t)padded / 8, 0) {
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

    // Whatever changed the modules between runs (a loaded patch, a knob, the law) is taken as
    // they hold it.
    void Gather() override {
        Group::Gather();
        for (int l = 0; l < n; ++l) {
            S404VCA* m = Vca(l);
            Refresh(l);
            arrays[kCvSeen][l] = m->GainCv();
            SetBusy(l, m->LedBusy());
        }
    }

    void Step() override {
        // Locals, so the stores to the lanes cannot make the compiler reload the pointers.
        Module* const* __restrict vcas = lanes.data();
        const float* __restrict cv = arrays[kCv];
        const float* __restrict seen = arrays[kCvSeen];
        float* __restrict limit = arrays[kLimit];
        for (int l = 0; l < n; ++l) {
            const S404VCA* m = static_cast<const S404VCA*>(vcas[l]);
            // NaN never equals what it was: its lane recomputes every sample, as the module
            // does.
            if (m->GainMayChange() || !(cv[l] == seen[l])) StepGain(l);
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
        for (int b = 0; b < padded / 8; ++b) {
            unsigned lanesDue = (unsigned)(clipped[(size_t)b] | busy[(size_t)b]);
            while (lanesDue) {
                const int k = __builtin_ctz(lanesDue);
                lanesDue &= lanesDue - 1;
                const int l = b * 8 + k;
                S404VCA* m = Vca(l);
                m->FinishSample((clipped[(size_t)b] >> k) & 1);
                SetBusy(l, m->LedBusy());
            }
        }
    }

private:
    // The lane arrays: the jacks' values in the order of Jack, then the per-lane terms.
    enum { kLevel1 = kJacks, kLevel2, kGain, kLimit, kCvSeen, kArrays };

    S404VCA* Vca(int l) const { return static_cast<S404VCA*>(lanes[l]); }

    void Refresh(int l) {
        arrays[kGain][l] = Vca(l)->Gain();
        arrays[kLevel1][l] = Vca(l)->Level1();
        arrays[kLevel2][l] = Vca(l)->Level2();
    }

    void StepGain(int l) {
        S404VCA* m = Vca(l);
        if (m->StepGain(arrays[kCv][l])) Refresh(l);
        arrays[kCvSeen][l] = m->GainCv();
    }

    void SetBusy(int l, bool on) {
        const uint8_t bit = (uint8_t)(1u << (l % 8));
        busy[(size_t)l / 8] =
            (uint8_t)(on ? busy[(size_t)l / 8] | bit : busy[(size_t)l / 8] & ~bit);
    }

    const int n;
    const int padded;
    std::vector<float> values;
    // Per eight lanes a byte: lanes that clipped this sample, lanes whose LED hold runs.
    std::vector<uint8_t> clipped;
    std::vector<uint8_t> busy;
    float* arrays[kArrays];
};

}  // namespace

const Kernel kVcaKernel = {
    // The law only changes how a lane's gain is computed, which stays in the module: every VCA
    // runs the same lane code.
    .settingsClass = [](Module*) { return 0; },
    .create = [](std::vector<Module*> lanes) -> Group* { return new VcaGroup(std::move(lanes)); },
    .ordered = false,
    // With the cables routed to the slots and the modules called only when a lane's gain or
    // LED may change, groups pay from four lanes: the polyphonic rack costs 2 % (4 voices) and
    // 9 % (8) fewer instructions per voice-sample than with a minimum of 16.
    .minLanes = kMinLanes,
};

}  // namespace batch
