/*
 * Runs the S500 ADSR envelopes of a rack as one group whose per-lane jacks, state and settings
 * live in column arrays, lane l at index l of each column. Gather copies each module's counter,
 * previous gate, previous retrig and release level into the columns and takes its settings. Step
 * smooths every lane's knobs and computes its gate, then runs the lane arithmetic on the AVX2 or
 * baseline path. Scatter writes the state back, and the base class moves the jack values.
 */
#include "engine/batch/EnvelopeKernel.h"

#include <vector>

#include "modules/modulators/S500ADSR.h"

namespace batch {

namespace {

// One lane through the module's own step.
inline void StepLane(const EnvelopeLanes& v, int i) {
    // The lane's columns are copied into the module's own structs and back, so S500ADSR::Step
    // computes exactly what the module alone would.
    S500ADSR::State st = {v.counter[i],      v.previousGate[i], v.previousRetrig[i],
                          v.releaseLevel[i], v.out[i],          v.eod[i]};
    const S500ADSR::Settings k = {v.t[i],      v.s[i],        v.attackT[i],
                                  v.decayT[i], v.releaseT[i], v.curved[i] != 0};
    S500ADSR::Step(st, k, v.timeCv[i], v.gate[i], v.retrig[i]);
    v.counter[i] = st.counter;
    v.previousGate[i] = st.previousGate;
    v.previousRetrig[i] = st.previousRetrig;
    v.releaseLevel[i] = st.releaseLevel;
    v.out[i] = st.out;
    v.eod[i] = st.eod;
}

}  // namespace

void EnvelopeBaseline(const EnvelopeLanes& v) {
    // Padding lanes step as well, on their zero-filled columns.
    for (int i = 0; i < v.padded; ++i) StepLane(v, i);
    // The baseline has already stepped every lane with the module's own code, so no lane is left
    // marked for a second pass.
    for (int b = 0; b < v.padded / 4; ++b) v.rare[b] = 0;
}

namespace {

// The knobs' smoothing and the segment lengths stay in each module: a lane takes its settings
// from it again whenever its StepKnobs says they changed.
class EnvelopeGroup final : public Group {
public:
    enum Jack { kTimeCv, kGateIn, kRetrig, kOut, kEod, kJacks };

    explicit EnvelopeGroup(std::vector<Module*> members)
        : Group(std::move(members)),
          n((int)lanes.size()),
          padded((n + 3) & ~3),
          floats((size_t)padded * kFloats, 0.f),
          doubles((size_t)padded * kDoubles, 0.0),
          curved((size_t)padded, 0),
          rare((size_t)padded / 4, 0) {
        // The vectors are never resized after this, so these column pointers and `v` stay valid
        // for the group's life.
        for (int a = 0; a < kFloats; ++a) f[a] = &floats[(size_t)padded * a];
        for (int a = 0; a < kDoubles; ++a) d[a] = &doubles[(size_t)padded * a];
        for (int l = 0; l < n; ++l) {
            S500ADSR* m = Env(l);
            BindInput(m->timeIn, &f[kTimeCv][l]);
            BindInput(m->gateIn, &f[kGateIn][l]);
            BindInput(m->retrigIn, &f[kRetrig][l]);
            BindOutput(m->output, &f[kOut][l]);
            BindOutput(m->eodOut, &f[kEod][l]);
        }
        // `gate` points at the computed gate column, not at the raw Gate input slot, because Step
        // stores the module's GateIn result there.
        v = {.padded = padded,
             .timeCv = f[kTimeCv],
             .gate = f[kGate],
             .retrig = f[kRetrig],
             .out = f[kOut],
             .eod = f[kEod],
             .counter = d[kCounter],
             .previousGate = f[kPreviousGate],
             .previousRetrig = f[kPreviousRetrig],
             .releaseLevel = f[kReleaseLevel],
             .t = d[kT],
             .s = d[kS],
             .attackT = f[kAttackT],
             .decayT = f[kDecayT],
             .releaseT = f[kReleaseT],
             .curved = curved.data(),
             .rare = rare.data()};
    }

    // Whatever changed the modules between runs (a loaded patch) is taken as they hold it.
    void Gather() override {
        Group::Gather();
        for (int l = 0; l < n; ++l) {
            S500ADSR* m = Env(l);
            d[kCounter][l] = m->counter;
            f[kPreviousGate][l] = m->previousGate;
            f[kPreviousRetrig][l] = m->previousRetrig;
            f[kReleaseLevel][l] = m->releaseLevel;
            // Settings are taken again here, so knob changes made between runs are not missed.
            Take(l);
        }
    }

    void Scatter() override {
        // Settings are not written back, because Take derives them from the module each time.
        Group::Scatter();
        for (int l = 0; l < n; ++l) {
            S500ADSR* m = Env(l);
            m->counter = d[kCounter][l];
            m->previousGate = f[kPreviousGate][l];
            m->previousRetrig = f[kPreviousRetrig][l];
            m->releaseLevel = f[kReleaseLevel][l];
        }
    }

    void Step() override {
        // Locals, so the stores to the lanes cannot make the compiler reload the pointers.
        Module* const* __restrict envs = lanes.data();
        const float* __restrict gateIn = f[kGateIn];
        float* __restrict gate = f[kGate];
        for (int l = 0; l < n; ++l) {
            S500ADSR* m = static_cast<S500ADSR*>(envs[l]);
            // Knob smoothing advances on every step, as in the module; the settings are copied
            // only when StepKnobs reports a change.
            if (m->StepKnobs()) Take(l);
            gate[l] = m->GateIn(gateIn[l]);
        }
        // The AVX2 code leaves (re)start and release-start lanes untouched and marks them. For
        // example, rare[1] = 0b0101 reruns lanes 4 and 6 through the module's step. The l < n test
        // skips padding lanes.
        if (ActivePath() == Path::kAvx2) {
            EnvelopeAvx2(v);
            for (int b = 0; b < padded / 4; ++b)
                for (unsigned x = rare[b]; x; x &= x - 1) {
                    const int l = b * 4 + __builtin_ctz(x);
                    if (l < n) StepLane(v, l);
                }
        } else {
            EnvelopeBaseline(v);
        }
    }

private:
    enum {
        kGate = kJacks,
        kPreviousGate,
        kPreviousRetrig,
        kReleaseLevel,
        kAttackT,
        kDecayT,
        kReleaseT,
        kFloats
    };
    enum { kCounter, kT, kS, kDoubles };

    S500ADSR* Env(int l) const { return static_cast<S500ADSR*>(lanes[l]); }

    void Take(int l) {
        const S500ADSR::Settings k = Env(l)->Current();
        d[kT][l] = k.t;
        d[kS][l] = k.s;
        f[kAttackT][l] = k.attackT;
        f[kDecayT][l] = k.decayT;
        f[kReleaseT][l] = k.releaseT;
        curved[l] = k.curved;
    }

    const int n;
    const int padded;
    std::vector<float> floats;
    std::vector<double> doubles;
    // int32 so that the AVX2 code can compare four lanes at once as 32-bit integers.
    std::vector<int32_t> curved;
    std::vector<uint8_t> rare;
    float* f[kFloats];
    double* d[kDoubles];
    EnvelopeLanes v;
};

}  // namespace

// Settings class 0 for every module, so any set of these envelopes can share one group.
const Kernel kEnvelopeKernel = {
    // The shape (linear or curved) is selected per lane: every ADSR runs the same lane code.
    .settingsClass = [](Module*) { return 0; },
    .create = [](std::vector<Module*> lanes) -> Group* {
        return new EnvelopeGroup(std::move(lanes));
    },
    // It draws no random numbers and writes nothing shared.
    .ordered = false,
};

}  // namespace batch
