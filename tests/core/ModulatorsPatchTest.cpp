// A rack of the modulators, amplifiers and mixers, cabled together: it renders without NaN, and
// its patch saves, loads and saves again to the same bytes, extra module state included.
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

// The test adds each module by its index here and casts it to the class for that index, so the
// order of names must follow the casts in the test; RendersFinite also looks each name up after
// every block.
const char* const kNames[] = {"S515 VCLFO",
                              "S516 R-S&H",
                              "S525 VC Envelope Generator/LFO",
                              "S400 Dual VCA",
                              "S401 Multi db VCA/Attenuator",
                              "S102 Unity Mixer",
                              "S110 Dual VC Panner",
                              "S116 VC Cross Fader"};

// Equal bytes, or the first offset where they differ.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // The shared prefix is compared first, so a failure reports the first differing byte; only
    // when one vector is a strict prefix of the other does the size message appear.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure()
                   << "differ at byte " << i << ": " << (int)a[i] << " vs " << (int)b[i];
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " vs " << b.size();
    return ::testing::AssertionSuccess();
}

class ModulatorRack : public Rack {
protected:
    void SetUp() override {
        Rack::SetUp();
        Quiet(editor);
    }
    // Whatever the machine's "Config.ini" says, tests write no default author.
    static void Quiet(SynEditor* e) {
        e->options.defaultAuthor.clear();
        e->options.overwriteAuthor = false;
        // Save reads the editor's preset chunk, so the preset is reset as well and nothing from an
        // earlier preset reaches the bytes.
        e->preset = SynEditor::Preset{};
    }
    // The patch bytes of the rack (the host chunk without its prefix).
    static std::vector<uint8_t> Save(SynEditor* e) {
        EXPECT_TRUE(e->SavePatch(nullptr, false));
        const auto& c = e->preset.chunk;
        // The chunk is a prefix ended by its first zero byte, then the patch; for "ab\0XYZ" the
        // result is "XYZ", and any later zeros stay in the patch. With no zero the result is
        // empty.
        auto nul = std::find(c.begin(), c.end(), 0);
        return std::vector<uint8_t>(nul == c.end() ? c.end() : nul + 1, c.end());
    }
    static bool Load(SynEditor* e, const std::vector<uint8_t>& patch) {
        // A single zero byte is an empty prefix, so Save's search stops at offset 0 and the patch
        // bytes round-trip unchanged.
        std::vector<uint8_t> chunk(1, 0);  // empty prefix
        chunk.insert(chunk.end(), patch.begin(), patch.end());
        return e->LoadPatch(chunk.data(), false, chunk.size());
    }
    static Module* Find(SynEditor* e, const char* name) {
        // Returns the first match in the editor's module list, so with two modules of one name
        // only one of them is ever checked.
        for (int i = 0; i < e->NumModules(); ++i)
            if (std::strcmp(e->modules[i]->GetName(), name) == 0) return e->modules[i];
        return nullptr;
    }
    // A control set as the user does: the value, then the editor's reaction.
    void Set(CControl* c, float v) {
        c->setValue(v);
        // The editor reacts to the value already in the control, so setValue must come first.
        editor->valueChanged(c);
    }

    // Renders `frames` in host blocks; false at the first non-finite value on the host output
    // or on any jack or light of the modules named above.
    static bool RendersFinite(Kovatine* p, int frames, float* peak) {
        // The host inputs stay zero, so all signal comes from the modules. Blocks are always 512
        // frames, so 48000 frames run as 94 blocks, that is 48128 frames.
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
                Module* m = Find(p->Editor(), name);
                // A named module missing from the rack counts as a failure, the same as a
                // non-finite value.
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

TEST_F(ModulatorRack, RendersSavesAndReloadsIdentically) {
    auto* lfo = static_cast<S515VCLFO*>(Add(kNames[0]));
    // A second LFO, square in the high range, clocks the others.
    auto* clock = static_cast<S515VCLFO*>(Add(kNames[0]));
    auto* rsh = static_cast<S516RSH*>(Add(kNames[1]));
    auto* env = static_cast<S525VCEnvelopeGeneratorLFO*>(Add(kNames[2]));
    auto* vca = static_cast<S400DVCA*>(Add(kNames[3]));
    auto* atn = static_cast<S401VCAAtn*>(Add(kNames[4]));
    auto* mix = static_cast<S102UnityMixer*>(Add(kNames[5]));
    auto* pan = static_cast<S110DPan*>(Add(kNames[6]));
    auto* xf = static_cast<S116VCCrossFader*>(Add(kNames[7]));
    auto* out = static_cast<SA022DAW*>(Add("SA02 2 DAW"));
    ASSERT_NE(out, nullptr);

    // Cable colours cycle through 1 to 6.
    int colour = 0;
    auto cable = [&](PatchPoint* from, PatchPoint* to) {
        ASSERT_NE(editor->Connect(from, to, 1 + colour++ % 6), nullptr);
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

    Set(clock->range, 0);  // 14 Hz
    Set(clock->rate, 0);
    Set(clock->waveKnob, 0.6f);  // square
    Set(lfo->rate, 0.7f);
    Set(lfo->waveKnob, 0.6f);
    Set(lfo->step, 0.3f);
    Set(rsh->rate, 0.6f);
    // Each range switch of the envelope generator goes to 1.
    for (auto* sw : env->rangeSwitch) Set(sw, 1);
    Set(env->attack, 0.3f);
    Set(env->sustain, 0.6f);
    Set(env->rtzTime, 0.5f);
    Set(env->rtzSwitch, 0);
    Set(env->lfoSwitch, 0);
    Set(env->depthA, 0.5f);
    Set(atn->gainKnob, 0.8f);
    Set(pan->pan1, 0.2f);
    Set(pan->depth1, 0.5f);
    Set(xf->fade, 0.3f);
    Set(xf->depth, 0.5f);
    Set(out->knobL, 1);
    Set(out->knobR, 1);
    editor->SetModuleClipLevel(vca, 2);
    // Factor 2 with the 48000 Hz host rate gives the modules 96000 Hz, which the reloaded LFO is
    // later expected to have.
    editor->SetOversamplingFactor(2);

    float peak = 0;
    // One second of a 14 Hz square clock gives the clocked LFO and R-S&H edges to measure, so
    // their clock frequencies become non-zero state that the patch must carry.
    ASSERT_TRUE(RendersFinite(plugin, 48000, &peak));
    EXPECT_GT(peak, 0.1f);
    ASSERT_GT(lfo->clock.frequency, 0.f);  // the clock was measured: saved state to carry
    ASSERT_GT(rsh->clock.frequency, 0.f);

    // The reference bytes; every later save is compared against them.
    const std::vector<uint8_t> first = Save(editor);

    // Into another plug-in: same bytes out, same extra state, and it runs.
    auto* other = new Kovatine(HostCallback);
    other->open();
    other->setSampleRate(48000);
    other->setBlockSize(512);
    // Cleared before loading, so author settings from the machine's configuration cannot make the
    // re-saved bytes differ.
    Quiet(other->Editor());
    ASSERT_TRUE(Load(other->Editor(), first));
    EXPECT_EQ(other->Editor()->CableCount(), editor->CableCount());
    // Identical bytes show that loading restores everything saving writes, including the extra
    // state past the control values.
    EXPECT_TRUE(SameBytes(Save(other->Editor()), first));
    auto* lfo2 = static_cast<S515VCLFO*>(Find(other->Editor(), kNames[0]));
    auto* rsh2 = static_cast<S516RSH*>(Find(other->Editor(), kNames[1]));
    auto* env2 = static_cast<S525VCEnvelopeGeneratorLFO*>(Find(other->Editor(), kNames[2]));
    auto* atn2 = static_cast<S401VCAAtn*>(Find(other->Editor(), kNames[4]));
    ASSERT_TRUE(lfo2 && rsh2 && env2 && atn2);
    // Exact float equality: the measured clock frequency must come back from the patch as saved,
    // not be measured again.
    EXPECT_EQ(lfo2->clock.frequency, lfo->clock.frequency);
    EXPECT_EQ(rsh2->clock.frequency, rsh->clock.frequency);
    EXPECT_EQ(lfo2->waveform, lfo->waveform);
    EXPECT_EQ(atn2->gain, atn->gain);
    // The envelope generator's switch settings must reach its DSP core on load, not only its
    // controls.
    EXPECT_TRUE(env2->core.rtzOn && env2->core.lfoOn && !env2->core.gatelessOn);
    EXPECT_EQ(env2->core.ranges[S525Dsp::kDecay].max, env->core.ranges[1].max);
    EXPECT_EQ(lfo2->sampleRate, 96000.f);
    float peak2 = 0;
    EXPECT_TRUE(RendersFinite(other, 48000, &peak2));
    EXPECT_GT(peak2, 0.1f);
    // The plug-in is closed before it is deleted.
    other->close();
    delete other;

    // Into the same editor, over the rack it came from.
    ASSERT_TRUE(Load(editor, first));
    EXPECT_TRUE(SameBytes(Save(editor), first));
}

}  // namespace
