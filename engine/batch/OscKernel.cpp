#include "engine/batch/OscKernel.h"

#include <vector>

#include "modules/sources/S304VCO.h"

namespace batch {

void TwoSawsBaseline(const TwoSawLanes& v) {
    for (int i = 0; i < v.n; ++i) {
        v.cv[i] = S304VCO::ClampCv(v.cvIn[i]);
        if (v.cv[i] != v.pitchCache[i]) v.pitch(v.context, i);
        const float fmHz = v.fmScale[i] * v.fmIn[i];
        const float f = v.base[i] * v.tuneFactor[i] + fmHz;
        S304VCO::Increments inc = {v.frequency[i], v.sign[i], v.d1[i], v.d2[i]};
        if (f != inc.frequency) {
            S304VCO::SetIncrements(inc, f, v.sampleRate[i], v.detuneRatio[i]);
            v.frequency[i] = inc.frequency;
            v.sign[i] = inc.sign;
            v.d1[i] = inc.d1;
            v.d2[i] = inc.d2;
        }
        float* pulse = v.pulse && v.pulseWanted[i] ? &v.pulse[i] : nullptr;
        v.saw[i] = S304VCO::Saws(v.phase1[i], v.phase2[i], inc, pulse);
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
