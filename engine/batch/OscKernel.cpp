#include "engine/batch/OscKernel.h"

#include <vector>

#include "modules/sources/S304VCO.h"

namespace batch {

void TwoSawsBaseline(const TwoSawLanes& v) {
    // Locals, so the stores to the lanes cannot make the compiler reload the pointers. The
    // pitch law writes the base frequencies and pitch caches: those stay plain.
    const float* __restrict cvIn = v.cvIn;
    const float* __restrict fmIn = v.fmIn;
    const float* __restrict fmScale = v.fmScale;
    const float* __restrict tuneFactor = v.tuneFactor;
    const float* __restrict sampleRate = v.sampleRate;
    const float* __restrict detuneRatio = v.detuneRatio;
    float* __restrict frequency = v.frequency;
    float* __restrict sign = v.sign;
    float* __restrict d1 = v.d1;
    float* __restrict d2 = v.d2;
    float* __restrict phase1 = v.phase1;
    float* __restrict phase2 = v.phase2;
    float* __restrict saw = v.saw;
    float* __restrict pulse = v.pulse;
    const uint32_t* __restrict pulseWanted = v.pulseWanted;
    float* cv = v.cv;
    const float* base = v.base;
    const float* pitchCache = v.pitchCache;
    for (int i = 0; i < v.n; ++i) {
        cv[i] = S304VCO::ClampCv(cvIn[i]);
        if (cv[i] != pitchCache[i]) v.pitch(v.context, i);
        const float fmHz = fmScale[i] * fmIn[i];
        const float f = base[i] * tuneFactor[i] + fmHz;
        S304VCO::Increments inc = {frequency[i], sign[i], d1[i], d2[i]};
        if (f != inc.frequency) {
            S304VCO::SetIncrements(inc, f, sampleRate[i], detuneRatio[i]);
            frequency[i] = inc.frequency;
            sign[i] = inc.sign;
            d1[i] = inc.d1;
            d2[i] = inc.d2;
        }
        saw[i] =
            S304VCO::Saws(phase1[i], phase2[i], inc, pulse && pulseWanted[i] ? &pulse[i] : nullptr);
    }
}

namespace {

// The knobs' smoothing and the pitch law stay in each module: a lane runs them there, in
// scalar code, only when its knob flag is up or its CV changed, and takes the results into
// its lanes. Everything else of a sample runs in the lanes.
class TwoSawGroup final : public Group {
public:
    enum Jack { kCvIn, kFmIn, kDetuneOut, kSawOut, kPulseOut, kJacks };

    explicit TwoSawGroup(std::vector<Module*> members)
        : Group(std::move(members)),
          n((int)lanes.size()),
          padded((n + 7) & ~7),
          values((size_t)padded * kArrays, 0.f),
          pulseWanted((size_t)padded, 0) {
        for (int a = 0; a < kArrays; ++a) arrays[a] = &values[(size_t)padded * a];
        v = {n,
             padded,
             arrays[kCvIn],
             arrays[kFmIn],
             arrays[kFmScale],
             arrays[kTune],
             arrays[kRate],
             arrays[kRatio],
             arrays[kCv],
             arrays[kPitchCache],
             arrays[kBase],
             arrays[kFrequency],
             arrays[kSign],
             arrays[kD1],
             arrays[kD2],
             arrays[kPhase1],
             arrays[kPhase2],
             arrays[kSawOut],
             nullptr,
             pulseWanted.data(),
             &Pitch,
             this};
        // Padding lanes run a stopped oscillator.
        for (int l = n; l < padded; ++l) arrays[kRate][l] = 1.f;
        for (int l = 0; l < n; ++l) {
            S304VCO* m = Vco(l);
            BindInput(m->cvIn, &arrays[kCvIn][l]);
            BindInput(m->linFmIn, &arrays[kFmIn][l]);
            BindOutput(m->detuneOut, &arrays[kDetuneOut][l]);
            BindOutput(m->sawOut, &arrays[kSawOut][l]);
            BindOutput(m->pulseOut, &arrays[kPulseOut][l]);
        }
    }

    // Whatever changed the modules between runs (a loaded patch, a new rate, a cable) is taken
    // as they hold it.
    void Gather() override {
        Group::Gather();
        bool anyPulse = false;
        for (int l = 0; l < n; ++l) {
            const S304VCO* m = Vco(l);
            pulseWanted[l] = m->PulseWanted() ? ~0u : 0u;
            anyPulse |= m->PulseWanted();
            arrays[kPhase1][l] = m->phase1;
            arrays[kPhase2][l] = m->phase2;
            arrays[kPitchCache][l] = m->pitchCache;
            arrays[kBase][l] = m->baseFrequency;
            arrays[kFrequency][l] = m->increments.frequency;
            arrays[kSign][l] = m->increments.sign;
            arrays[kD1][l] = m->increments.d1;
            arrays[kD2][l] = m->increments.d2;
            arrays[kRate][l] = m->sampleRate;
            TakeKnobTerms(l);
        }
        v.pulse = anyPulse ? arrays[kPulseOut] : nullptr;
    }

    void Scatter() override {
        for (int l = 0; l < n; ++l) {
            S304VCO* m = Vco(l);
            m->phase1 = arrays[kPhase1][l];
            m->phase2 = arrays[kPhase2][l];
            m->pitchCache = arrays[kPitchCache][l];
            m->baseFrequency = arrays[kBase][l];
            m->increments = {arrays[kFrequency][l], arrays[kSign][l], arrays[kD1][l],
                             arrays[kD2][l]};
        }
        Group::Scatter();
    }

    void Step() override {
        // Locals, so the stores to the lanes cannot make the compiler reload the pointers.
        Module* const* __restrict vcos = lanes.data();
        const float* __restrict cvIn = arrays[kCvIn];
        float* __restrict detuneOut = arrays[kDetuneOut];
        // Mostly no knob moves: one look at every flag, without a branch per lane.
        bool raised = false;
        for (int l = 0; l < n; ++l) raised |= static_cast<S304VCO*>(vcos[l])->KnobFlagRaised();
        for (int l = 0; raised && l < n; ++l) {
            S304VCO* m = static_cast<S304VCO*>(vcos[l]);
            if (!m->KnobsMayMove()) continue;
            if (m->StepKnobs()) {
                detuneOut[l] = m->DetuneOut(S304VCO::ClampCv(cvIn[l]));
                arrays[kFrequency][l] = m->increments.frequency;
            }
            TakeKnobTerms(l);
        }
        if (ActivePath() == Path::kAvx2)
            TwoSawsAvx2(v);
        else
            TwoSawsBaseline(v);
    }

private:
    // The lane arrays: the jacks' values in the order of Jack, then the lanes' state.
    enum {
        kCv = kJacks,
        kPitchCache,
        kBase,
        kTune,
        kFmScale,
        kRatio,
        kRate,
        kFrequency,
        kSign,
        kD1,
        kD2,
        kPhase1,
        kPhase2,
        kArrays
    };

    S304VCO* Vco(int l) const { return static_cast<S304VCO*>(lanes[l]); }

    // The module's pitch law for a lane whose CV changed (S304VCO::SetPitch).
    static void Pitch(void* context, int l) {
        TwoSawGroup* g = static_cast<TwoSawGroup*>(context);
        const float cv = g->arrays[kCv][l];
        g->arrays[kBase][l] = S304VCO::BaseFrequency(cv);
        g->arrays[kPitchCache][l] = cv;
        g->arrays[kDetuneOut][l] = g->Vco(l)->DetuneOut(cv);
    }

    // What the module's knobs decide, rebuilt in the module by StepKnobs.
    void TakeKnobTerms(int l) {
        arrays[kTune][l] = Vco(l)->tuneFactor;
        arrays[kFmScale][l] = Vco(l)->fmScale;
        arrays[kRatio][l] = Vco(l)->detuneRatio;
    }

    const int n;
    const int padded;
    std::vector<float> values;
    std::vector<uint32_t> pulseWanted;
    float* arrays[kArrays];
    TwoSawLanes v;
};

}  // namespace

const Kernel kTwoSawKernel = {
    // Whether a lane's pulse output carries a cable is a per-lane select, taken at every run:
    // every oscillator runs the same lane code.
    .settingsClass = [](Module*) { return 0; },
    .create = [](std::vector<Module*> lanes) -> Group* {
        return new TwoSawGroup(std::move(lanes));
    },
    .ordered = false,
    // Measured on the polyphonic rack with routed cables: a group of four already costs less
    // than its modules alone, so the default threshold stands.
};

}  // namespace batch
