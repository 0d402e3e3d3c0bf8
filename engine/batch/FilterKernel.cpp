#include "engine/batch/FilterKernel.h"

#include "modules/common/LoopOffset.h"
#include "modules/filters/S201VCF.h"

namespace batch {

namespace {

// A lane's state and coefficients between the lanes and a module's struct.
void LoadLane(S201Dsp& c, const FilterLanes& f, int l) {
    c.outputStage.s = f.s1[l];
    c.inputStage.s = f.s2[l];
    c.prefactor = f.prefactor[l];
    c.cachedCutoff = f.cachedCutoff[l];
    c.cachedResonance = f.cachedResonance[l];
    c.feedback = f.feedback[l];
    c.gain = f.gain[l];
    c.inverseG = f.inverseG[l];
    c.loopScale = f.loopScale[l];
}

void StoreLane(const S201Dsp& c, const FilterLanes& f, int l) {
    f.s1[l] = c.outputStage.s;
    f.s2[l] = c.inputStage.s;
    f.prefactor[l] = c.prefactor;
    f.cachedCutoff[l] = c.cachedCutoff;
    f.cachedResonance[l] = c.cachedResonance;
    f.feedback[l] = c.feedback;
    f.gain[l] = c.gain;
    f.inverseG[l] = c.inverseG;
    f.loopScale[l] = c.loopScale;
}

}  // namespace

void FilterBaseline(const FilterLanes& f) {
    // Each lane is the module's own sample, on a copy of its state.
    for (int l = 0; l < f.count; ++l) {
        S201Dsp core;
        LoadLane(core, f, l);
        S201Dsp::Inputs in;
        in.level = f.level[l];
        in.cutoff = f.cutoff[l];
        in.frequencyDepth = f.frequencyDepth[l];
        in.resonanceDepth = f.resonanceDepth[l];
        in.resonance = f.resonance[l];
        in.audio = f.audio[l];
        in.cutoffCv = f.cutoffCv[l];
        in.frequencyCv = f.frequencyCv[l];
        in.resonanceCv = f.resonanceCv[l];
        in.offset = dsp::OffsetOf(((uint64_t)f.state * f.powers[l]) & kDrawMask);
        in.clipLevel = f.clipLevel[l];
        f.out[l] = core.Process(in);
        StoreLane(core, f, l);
    }
}

namespace {

constexpr uint32_t kMask = kDrawMask;

// x with x * 16807 = 1 mod 2^31 (Newton's iteration for the inverse of an odd number): the
// state before a draw from the stuck state 0, which the generator leaves for 1.
constexpr uint32_t InverseOfMultiplier() {
    uint64_t x = 16807u;
    for (int i = 0; i < 5; ++i) x = (x * (2u - ((16807u * x) & kMask))) & kMask;
    return (uint32_t)x;
}
static_assert(((uint64_t)InverseOfMultiplier() * 16807u & kMask) == 1u);

// The knobs' smoothing and the clip level stay in each module: a lane's knob values are taken
// from it again whenever its knob step says they may have changed. The state and coefficients
// live in the lanes during a run.
class FilterGroup final : public Group {
public:
    explicit FilterGroup(std::vector<Module*> members)
        : Group(std::move(members)),
          n((int)lanes.size()),
          padded((n + 3) & ~3),
          store((size_t)padded * kDoubles, 0.0),
          values((size_t)padded * kFloats, 0.f),
          powers((size_t)padded, 0) {
        for (int a = 0; a < kDoubles; ++a) d[a] = &store[(size_t)padded * a];
        for (int a = 0; a < kFloats; ++a) f[a] = &values[(size_t)padded * a];
        // Padding lanes stay silent; their coefficients are those of a zero cutoff.
        for (int l = 0; l < padded; ++l) d[kInverseG][l] = d[kLoopScale][l] = 1.0;
        for (int l = 0; l < n; ++l) {
            S201VCF* m = Filter(l);
            BindInput(m->audioIn, &f[kAudio][l]);
            BindInput(m->cutoffIn, &f[kCutoffCv][l]);
            BindInput(m->frequencyIn, &f[kFrequencyCv][l]);
            BindInput(m->resonanceIn, &f[kResonanceCv][l]);
            BindOutput(m->output, &f[kOut][l]);
            // 16807^(l + 1) mod 2^31: lane l's draw from state 1.
            powers[(size_t)l] =
                (uint32_t)(((uint64_t)(l ? powers[(size_t)l - 1] : 1u) * 16807u) & kMask);
        }
        view = {n,
                padded,
                f[kAudio],
                f[kCutoffCv],
                f[kFrequencyCv],
                f[kResonanceCv],
                d[kLevel],
                d[kCutoff],
                d[kFrequencyDepth],
                d[kResonanceDepth],
                d[kResonance],
                0,
                powers.data(),
                f[kClipLevel],
                d[kPrefactor],
                d[kS1],
                d[kS2],
                d[kCachedCutoff],
                d[kCachedResonance],
                d[kFeedback],
                d[kGain],
                d[kInverseG],
                d[kLoopScale],
                f[kOut]};
    }

    void Gather() override {
        Group::Gather();
        for (int l = 0; l < n; ++l) {
            StoreLane(Filter(l)->core, view, l);
            Refresh(l);
        }
    }

    void Scatter() override {
        Group::Scatter();
        for (int l = 0; l < n; ++l) LoadLane(Filter(l)->core, view, l);
    }

    void Step() override {
        // Locals, so the stores to the lanes cannot make the compiler reload the pointers.
        Module* const* __restrict filters = lanes.data();
        float* __restrict clip = f[kClipLevel];
        const int count = n;
        for (int l = 0; l < count; ++l) {
            S201VCF* m = static_cast<S201VCF*>(filters[l]);
            if (m->StepKnobs()) Refresh(l);
            // The editor sets the clip level without waiting for the block.
            clip[l] = m->clipLevel;
        }
        // The lanes' draws in process-list order by jump-ahead: draw k is s0 * 16807^k.
        uint32_t s0 = shared::randomState.load(std::memory_order_relaxed);
        if (!(s0 & kMask)) s0 = InverseOfMultiplier();
        shared::randomState.store((uint32_t)(((uint64_t)s0 * powers[(size_t)n - 1]) & kMask),
                                  std::memory_order_relaxed);
        view.state = s0;
        if (ActivePath() == Path::kAvx2)
            FilterAvx2(view);
        else
            FilterBaseline(view);
    }

private:
    // The knobs' values in the order of S201VCF::Knob, then the rate's factor, the state and
    // the coefficients.
    enum {
        kLevel,
        kCutoff,
        kFrequencyDepth,
        kResonanceDepth,
        kResonance,
        kPrefactor,
        kS1,
        kS2,
        kCachedCutoff,
        kCachedResonance,
        kFeedback,
        kGain,
        kInverseG,
        kLoopScale,
        kDoubles
    };
    enum { kAudio, kCutoffCv, kFrequencyCv, kResonanceCv, kOut, kClipLevel, kFloats };

    S201VCF* Filter(int l) const { return static_cast<S201VCF*>(lanes[l]); }

    void Refresh(int l) {
        for (int k = 0; k < 5; ++k) d[kLevel + k][l] = Filter(l)->Knob(k);
    }

    const int n;
    const int padded;
    std::vector<double> store;
    std::vector<float> values;
    std::vector<uint32_t> powers;
    double* d[kDoubles];
    float* f[kFloats];
    // The arrays as the lane functions take them.
    FilterLanes view;
};

}  // namespace

const Kernel kFilterKernel = {
    // No switch: every filter runs the same lane code.
    .settingsClass = [](Module*) { return 0; },
    .create = [](std::vector<Module*> lanes) -> Group* {
        return new FilterGroup(std::move(lanes));
    },
    // Each lane draws its input offset from the shared generator.
    .ordered = true,
    // Measured on the polyphonic rack, where at three and four voices only the filters form a
    // group: with AVX2 the rack costs 9 % (three lanes) and 13 % (four) fewer instructions per
    // voice-sample than with the modules alone, and timed it is 2 % and 11 % faster.
    .minLanes = kMinLanes,
};

}  // namespace batch
