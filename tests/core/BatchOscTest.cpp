// The batched S304 oscillators must sound exactly like the modules run one by one: the
// polyphonic rack with its oscillators' pitch, FM, knobs and pulse outputs put to work renders
// with batching on and off, on every lane path the machine has; the outputs, every
// oscillator's jacks and phases after each block, and the saved patch must be the same to the
// bit.
#include <cstring>
#include <functional>

#include "PolyRack.h"
#include "TestRack.h"
#include "engine/batch/Batch.h"
#include "modules/sources/S304VCO.h"

using namespace testrack;

namespace {

// What a case does to the rack before block `b` (after it was built).
using Change = std::function<void(Kovatine*, RackModel&, const std::vector<Module*>&, int b)>;

struct Case {
    const char* name;
    int voices;
    Change change;
};

struct Render {
    std::vector<float> left, right;
    std::vector<uint8_t> patch;
    // After every block, each oscillator's outputs and phases.
    std::vector<float> vcos;
    int batchedBlocks = 0;
};

S304VCO* Vco(const std::vector<Module*>& made, int v) {
    return static_cast<S304VCO*>(made[4 * (size_t)v]);
}
Module* Vcf(const std::vector<Module*>& made, int v) {
    return made[4 * (size_t)v + 1];
}
PatchPoint* LfoOut(const std::vector<Module*>& made, int v) {
    return RackModel::JackOf(made[4 * (size_t)v + 2], 4);
}

// The voice's filter hears its oscillator's square instead of its saw.
void UsePulse(RackModel& model, const std::vector<Module*>& made, int v) {
    model.DisconnectAll(Vco(made, v)->sawOut);
    model.Connect(Vco(made, v)->pulseOut, RackModel::JackOf(Vcf(made, v), 0), 1);
}

// Loads the oscillator's own state with its phases moved, as a patch would.
void LoadPhases(S304VCO* vco, float phase1, float phase2) {
    std::vector<char> bytes((size_t)vco->GetPresetSize());
    vco->SavePreset(bytes.data(), (int)bytes.size());
    std::memcpy(bytes.data() + bytes.size() - 8, &phase1, 4);
    std::memcpy(bytes.data() + bytes.size() - 4, &phase2, 4);
    vco->LoadPreset(bytes.data(), (int)bytes.size(), 1001);
}

class BatchOsc : public Rack {
protected:
    void TearDown() override {
        batch::SetEnabled(true);
        batch::ClearForcedPath();
        Rack::TearDown();
    }

    // A fresh plug-in for every render, so nothing carries over but the case.
    Render RenderWith(const Case& c, bool batched) {
        Rack::TearDown();
        Rack::SetUp();
        Quiet(editor);
        batch::SetEnabled(batched);
        shared::seedRandom(777);
        plugin->setSampleRate(48000);
        RackModel& model = editor->Model();
        const std::vector<Module*> made = polyrack::Build(model, c.voices);
        EXPECT_FALSE(made.empty());
        Render r;
        for (int b = 0; b < 32; ++b) {
            if (c.change) c.change(plugin, model, made, b);
            std::vector<float> right;
            const std::vector<float> left = Run(256, {}, {}, &right);
            r.left.insert(r.left.end(), left.begin(), left.end());
            r.right.insert(r.right.end(), right.begin(), right.end());
            if (b == 21) r.patch = SavedPatch(*editor);
            for (int v = 0; v < c.voices; ++v) {
                const S304VCO* vco = Vco(made, v);
                r.vcos.insert(r.vcos.end(), {vco->sawOut->out, vco->pulseOut->out,
                                             vco->detuneOut->out, vco->phase1, vco->phase2});
            }
            r.batchedBlocks += plugin->Batches().Ran();
        }
        return r;
    }

    void ExpectSame(const Case& c, batch::Path path) {
        SCOPED_TRACE(c.name);
        const Render plain = RenderWith(c, false);
        ASSERT_TRUE(batch::ForcePath(path));
        const Render batched = RenderWith(c, true);
        EXPECT_EQ(plain.batchedBlocks, 0);
        EXPECT_GT(batched.batchedBlocks, 0);
        ASSERT_EQ(plain.left.size(), batched.left.size());
        EXPECT_EQ(0, std::memcmp(plain.left.data(), batched.left.data(), 4 * plain.left.size()));
        EXPECT_EQ(0, std::memcmp(plain.right.data(), batched.right.data(), 4 * plain.right.size()));
        ASSERT_EQ(plain.vcos.size(), batched.vcos.size());
        EXPECT_EQ(0, std::memcmp(plain.vcos.data(), batched.vcos.data(), 4 * plain.vcos.size()));
        EXPECT_TRUE(SameBytes(plain.patch, batched.patch));
    }

    void ExpectEveryCaseSame(batch::Path path) {
        // Some voices listen to the square: two settings classes side by side, and one voice
        // changes class while playing.
        ExpectSame({"pulse", 16,
                    [](Kovatine*, RackModel& model, const std::vector<Module*>& made, int b) {
                        if (b == 0)
                            for (int v = 0; v < 16; v += 3) UsePulse(model, made, v);
                        if (b == 12) UsePulse(model, made, 1);
                    }},
                   path);
        // The LFOs sweep some oscillators' pitch and drive others' linear FM through zero:
        // the pitch law and the increments run for some lanes every sample.
        ExpectSame({"modulated", 8,
                    [](Kovatine*, RackModel& model, const std::vector<Module*>& made, int b) {
                        if (b != 0) return;
                        for (int v = 0; v < 8; v += 2)
                            model.Connect(LfoOut(made, v), Vco(made, v)->cvIn, 2);
                        for (int v = 1; v < 8; v += 2) {
                            model.Connect(LfoOut(made, v), Vco(made, v)->linFmIn, 2);
                            polyrack::Set(Vco(made, v), 0, 0.25f + 0.1f * (float)v);
                        }
                        UsePulse(model, made, 3);
                        UsePulse(model, made, 4);
                    }},
                   path);
        // Knobs turned by hand glide across blocks, one is set by the host, one arrives as a
        // loaded patch's; a loaded state moves one oscillator's phases.
        ExpectSame(
            {"knobs", 16,
             [](Kovatine* plugin, RackModel& model, const std::vector<Module*>& made, int b) {
                 if (b == 0) model.Connect(LfoOut(made, 6), Vco(made, 6)->linFmIn, 2);
                 if (b == 3) Vco(made, 2)->tune->setValue(0.9f);
                 if (b == 5) Vco(made, 4)->detune->setValue(0.8f);
                 if (b == 7) plugin->setParameter(Vco(made, 6)->linFm->getTag(), 0.5f);
                 if (b == 9) polyrack::Set(Vco(made, 8), 2, 0.7f);
                 if (b == 11) LoadPhases(Vco(made, 5), 0.25f, 0.75f);
                 if (b == 13) Vco(made, 2)->detune->setValue(0.f);
             }},
            path);
        // One lane past a vector, the rest of it padding.
        ExpectSame({"voices", 9, nullptr}, path);
    }
};

TEST_F(BatchOsc, BaselinePathMatchesTheScalarOscillators) {
    ExpectEveryCaseSame(batch::Path::kBaseline);
}

TEST_F(BatchOsc, Avx2PathMatchesTheScalarOscillators) {
    if (!batch::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this machine";
    ExpectEveryCaseSame(batch::Path::kAvx2);
}

}  // namespace
