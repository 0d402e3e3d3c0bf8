// A rack of the modulators, amplifiers and mixers, cabled together: its patch saves, loads and
// saves again to the same bytes on a bare rack model; through the engine it renders without
// NaN and carries the state it measured while running (extra module state) into another
// plug-in.
#include <cmath>
#include <cstring>

#include "TestRack.h"
#include "modules/amplifiers/S400DVCA.h"
#include "modules/amplifiers/S401VCAAtn.h"
#include "modules/daw/SA022DAW.h"
#include "modules/mixers/S102UnityMixer.h"
#include "modules/mixers/S110DPan.h"
#include "modules/mixers/S116VCCrossFader.h"
#include "modules/modulators/S515VCLFO.h"
#include "modules/modulators/S516RSH.h"
#include "modules/modulators/S525VCEnvelopeGeneratorLFO.h"

using namespace testrack;

namespace {

const char* const kNames[] = {"S515 VCLFO",
                              "S516 R-S&H",
                              "S525 VC Envelope Generator/LFO",
                              "S400 Dual VCA",
                              "S401 Multi db VCA/Attenuator",
                              "S102 Unity Mixer",
                              "S110 Dual VC Panner",
                              "S116 VC Cross Fader"};

template <class R>
Module* Find(R& r, const char* name) {
    RackModel& m = r.Model();
    for (int i = 0; i < m.NumModules(); ++i)
        if (std::strcmp(m.modules[i]->GetName(), name) == 0) return m.modules[i];
    return nullptr;
}

// The modules named above and a host output, cabled into each other and set away from their
// defaults, with a second LFO (square in the high range) clocking the others.
struct Modulators {
    S515VCLFO* lfo;
    S515VCLFO* clock;
    S516RSH* rsh;
    S525VCEnvelopeGeneratorLFO* env;
    S400DVCA* vca;
    S401VCAAtn* atn;
    S102UnityMixer* mix;
    S110DPan* pan;
    S116VCCrossFader* xf;
    SA022DAW* out;

    void Build(RackModel& rack, int& x) {
        lfo = static_cast<S515VCLFO*>(AddAt(rack, kNames[0], x));
        clock = static_cast<S515VCLFO*>(AddAt(rack, kNames[0], x));
        rsh = static_cast<S516RSH*>(AddAt(rack, kNames[1], x));
        env = static_cast<S525VCEnvelopeGeneratorLFO*>(AddAt(rack, kNames[2], x));
        vca = static_cast<S400DVCA*>(AddAt(rack, kNames[3], x));
        atn = static_cast<S401VCAAtn*>(AddAt(rack, kNames[4], x));
        mix = static_cast<S102UnityMixer*>(AddAt(rack, kNames[5], x));
        pan = static_cast<S110DPan*>(AddAt(rack, kNames[6], x));
        xf = static_cast<S116VCCrossFader*>(AddAt(rack, kNames[7], x));
        out = static_cast<SA022DAW*>(AddAt(rack, "SA02 2 DAW", x));
        ASSERT_NE(out, nullptr);

        int colour = 0;
        auto cable = [&](PatchPoint* from, PatchPoint* to) {
            ASSERT_NE(rack.Connect(from, to, 1 + colour++ % 6), nullptr);
        };
        cable(clock->output, lfo->clockIn);
        cable(clock->output, rsh->clockIn);
        cable(clock->output, env->gateIn);
        cable(lfo->output, rsh->sampleIn);
        cable(lfo->output, vca->cv1);
        cable(lfo->output, atn->in1);
        cable(lfo->output, xf->inA);
        cable(lfo->output, pan->in1);
        cable(rsh->randOut, env->cvA);
        cable(rsh->gateOut, env->retrigIn);
        cable(rsh->holdOut, pan->cv1);
        cable(rsh->randOut, xf->inB);
        cable(rsh->maxOut, lfo->stepCvIn);
        cable(env->output, atn->cvIn);
        cable(env->output, xf->inC);
        cable(env->eod, vca->in1);
        cable(env->eor, vca->cv2);
        cable(xf->acOut, pan->in2);
        cable(vca->out1, mix->inputs[0]);
        cable(atn->out1, mix->inputs[1]);
        cable(xf->output, mix->inputs[2]);
        cable(pan->outL, mix->inputs[3]);
        cable(mix->output, out->inL);
        cable(pan->outR, out->inR);

        // Each control set as the user does: the value, then its module hears of it.
        const auto set = &RackModel::SetControlValue;
        set(clock->range, 0);  // 14 Hz
        set(clock->rate, 0);
        set(clock->waveKnob, 0.6f);  // square
        set(lfo->rate, 0.7f);
        set(lfo->waveKnob, 0.6f);
        set(lfo->step, 0.3f);
        set(rsh->rate, 0.6f);
        for (auto* sw : env->rangeSwitch) set(sw, 1);
        set(env->attack, 0.3f);
        set(env->sustain, 0.6f);
        set(env->rtzTime, 0.5f);
        set(env->rtzSwitch, 0);
        set(env->lfoSwitch, 0);
        set(env->depthA, 0.5f);
        set(atn->gainKnob, 0.8f);
        set(pan->pan1, 0.2f);
        set(pan->depth1, 0.5f);
        set(xf->fade, 0.3f);
        set(xf->depth, 0.5f);
        set(out->knobL, 1);
        set(out->knobR, 1);
        rack.SetModuleClipLevel(vca, 2);
        rack.SetOversamplingFactor(2);
    }
};

// Saved, loaded into another rack and into the same one: the same bytes and the same extra
// state each time.
class BareModulatorRack : public BareRack {};

TEST_F(BareModulatorRack, SavesAndReloadsIdentically) {
    Modulators r;
    ASSERT_NO_FATAL_FAILURE(r.Build(model, nextX));
    const std::vector<uint8_t> first = SavedPatch(bare);

    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, first));
    EXPECT_EQ(other.model.CableCount(), model.CableCount());
    EXPECT_TRUE(SameBytes(SavedPatch(other), first));
    auto* lfo2 = static_cast<S515VCLFO*>(Find(other, kNames[0]));
    auto* env2 = static_cast<S525VCEnvelopeGeneratorLFO*>(Find(other, kNames[2]));
    auto* atn2 = static_cast<S401VCAAtn*>(Find(other, kNames[4]));
    ASSERT_TRUE(lfo2 && env2 && atn2);
    EXPECT_EQ(lfo2->waveform, r.lfo->waveform);
    EXPECT_EQ(atn2->gain, r.atn->gain);
    EXPECT_TRUE(env2->core.rtzOn && env2->core.lfoOn && !env2->core.gatelessOn);
    EXPECT_EQ(env2->core.ranges[S525Dsp::kDecay].max, r.env->core.ranges[1].max);

    // Into the same rack, over the one it came from.
    ASSERT_TRUE(LoadPatchBytes(bare, first));
    EXPECT_TRUE(SameBytes(SavedPatch(bare), first));
}

class ModulatorRack : public Rack {
protected:
    void SetUp() override {
        Rack::SetUp();
        Quiet(editor);
    }
    // Renders `frames` in host blocks; false at the first non-finite value on the host output
    // or on any jack or light of the modules named above.
    static bool RendersFinite(Kovatine* p, int frames, float* peak) {
        std::vector<float> inL(512), inR(512), outL(512), outR(512);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        for (int done = 0; done < frames; done += 512) {
            p->processReplacing(in, out, 512);
            for (int i = 0; i < 512; ++i) {
                if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) return false;
                *peak = std::max(*peak, std::max(std::fabs(outL[i]), std::fabs(outR[i])));
            }
            for (const char* name : kNames) {
                Module* m = Find(*p->Editor(), name);
                if (!m) return false;
                for (CView* child : m->getChildren()) {
                    if (child->isTypeOf("PatchPoint")) {
                        auto* j = static_cast<PatchPoint*>(child);
                        if (!std::isfinite(j->in) || !std::isfinite(j->out)) return false;
                    } else if (child->isTypeOf("CControl") &&
                               !std::isfinite(static_cast<CControl*>(child)->getValue())) {
                        return false;
                    }
                }
            }
        }
        return true;
    }
};

TEST_F(ModulatorRack, RendersAndCarriesWhatItMeasured) {
    Modulators r;
    ASSERT_NO_FATAL_FAILURE(r.Build(editor->Model(), nextX));

    float peak = 0;
    ASSERT_TRUE(RendersFinite(plugin, 48000, &peak));
    EXPECT_GT(peak, 0.1f);
    ASSERT_GT(r.lfo->clock.frequency, 0.f);  // the clock was measured: saved state to carry
    ASSERT_GT(r.rsh->clock.frequency, 0.f);

    const std::vector<uint8_t> first = SavedPatch(*editor);

    // Into another plug-in: same bytes out, the measured clocks with them, and it runs.
    auto* other = new Kovatine(HostCallback);
    other->open();
    other->setSampleRate(48000);
    other->setBlockSize(512);
    Quiet(other->Editor());
    ASSERT_TRUE(LoadPatchBytes(*other->Editor(), first));
    EXPECT_TRUE(SameBytes(SavedPatch(*other->Editor()), first));
    auto* lfo2 = static_cast<S515VCLFO*>(Find(*other->Editor(), kNames[0]));
    auto* rsh2 = static_cast<S516RSH*>(Find(*other->Editor(), kNames[1]));
    ASSERT_TRUE(lfo2 && rsh2);
    EXPECT_EQ(lfo2->clock.frequency, r.lfo->clock.frequency);
    EXPECT_EQ(rsh2->clock.frequency, r.rsh->clock.frequency);
    EXPECT_EQ(lfo2->sampleRate, 96000.f);
    float peak2 = 0;
    EXPECT_TRUE(RendersFinite(other, 48000, &peak2));
    EXPECT_GT(peak2, 0.1f);
    other->close();
    delete other;
}

}  // namespace
