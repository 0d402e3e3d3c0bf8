// Batched modulators must run exactly as the modules alone: lanes that differ in every switch,
// fed edges, NaN and moving knobs, against twins run one by one; and the polyphonic rack with
// its LFOs reconfigured, batching on and off, through the engine.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "PolyRack.h"
#include "TestRack.h"
#include "engine/batch/Batch.h"
#include "framework/SharedResources.h"
#include "modules/modulators/S515VCLFO.h"

using namespace testrack;

namespace {

class BatchModulator : public ControlRack {
protected:
    void TearDown() override {
        batch::SetEnabled(true);
        batch::ClearForcedPath();
        ControlRack::TearDown();
    }

    // The paths this machine can run.
    static std::vector<batch::Path> Paths() {
        if (batch::CpuHasAvx2()) return {batch::Path::kBaseline, batch::Path::kAvx2};
        return {batch::Path::kBaseline};
    }
};

void SetSwitch(Module* m, CControl* c, float v) {
    c->setValue(v);
    m->ValueChanged(c);
}

std::vector<uint8_t> Preset(Module* m) {
    std::vector<uint8_t> bytes((size_t)m->GetPresetSize());
    m->SavePreset(bytes.data(), (int)bytes.size());
    return bytes;
}

// Thirteen LFOs (a lane count that pads) run as a group beside thirteen twins run one by one.
// Lanes differ in waveform, range and cables; the inputs bring clock and restart edges, a rate
// CV with a NaN, and a step CV; between samples a waveform, a range and a knob change.
TEST_F(BatchModulator, LfoLanesMatchTheModulesSampleForSample) {
    for (batch::Path path : Paths()) {
        SCOPED_TRACE((int)path);
        ASSERT_TRUE(batch::ForcePath(path));
        constexpr int kLanes = 13;
        std::vector<S515VCLFO*> sets[2];
        for (int twin = 0; twin < 2; ++twin)
            for (int l = 0; l < kLanes; ++l) {
                auto* m = static_cast<S515VCLFO*>(Add("S515 VCLFO"));
                ASSERT_TRUE(m);
                Set(m->rate, 0.2f + 0.05f * (float)l);
                Set(m->cv, l % 3 ? 0.4f : 0.f);
                Set(m->step, l % 4 == 1 || l % 5 == 2 ? 0.3f : 0.f);
                Set(m, m->waveKnob, (float)(l % 7) / 6.f);
                Set(m, m->range, (float)(l % 2));
                if (l % 3 == 0) Plug(m->clockIn);
                if (l % 5 == 2) Plug(m->stepCvIn);
                sets[twin].push_back(m);
            }
        // The screws' random turns too.
        for (int l = 0; l < kLanes; ++l) {
            std::vector<float> values((size_t)sets[0][l]->GetControlsValuesSize() / 4);
            sets[0][l]->GetControlsValues(values.data());
            sets[1][l]->SetControlsValues(values.data(), 4 * (int)values.size());
        }
        std::vector<Module*> lanes(sets[0].begin(), sets[0].end());
        const batch::Kernel* kernel = batch::KernelOf(lanes[0]);
        ASSERT_TRUE(kernel);
        std::unique_ptr<batch::Group> group(kernel->create(lanes));
        group->Gather();
        for (int s = 0; s < 640; ++s) {
            for (auto& set : sets) {
                if (s == 100) Set(set[3], set[3]->waveKnob, 5.f / 6.f);
                if (s == 150) SetSwitch(set[4], set[4]->range, 1.f);
                if (s == 200) set[6]->rate->setValue(0.9f);  // glides
                if (s == 250) Set(set[7], set[7]->waveKnob, 0.f);
                for (int l = 0; l < kLanes; ++l) {
                    S515VCLFO* m = set[l];
                    m->clockIn->in = (s + l) % (7 + l) < 3 ? 1.f : 0.f;
                    m->restartIn->in = (s + 3 * l) % 97 == 0 ? 1.f : 0.f;
                    m->rateCvIn->in = s == 300 + l ? std::numeric_limits<float>::quiet_NaN()
                                                   : (l % 2 ? 0.5f : 0.001f * (float)(s % 50));
                    m->stepCvIn->in = 0.2f * (float)((s / 40) % 5) - 0.3f;
                }
            }
            group->ProcessSample();
            for (int l = 0; l < kLanes; ++l) {
                sets[1][l]->ProcessSample();
                ASSERT_EQ(sets[0][l]->output->out, sets[1][l]->output->out)
                    << "lane " << l << " sample " << s;
            }
            // Between blocks the modules hold what they would alone, the LED included.
            if (s % 64 == 63) {
                group->Scatter();
                for (int l = 0; l < kLanes; ++l) {
                    EXPECT_EQ(sets[0][l]->phase, sets[1][l]->phase) << "lane " << l;
                    EXPECT_EQ(sets[0][l]->clock.counter, sets[1][l]->clock.counter) << "lane " << l;
                    EXPECT_TRUE(SameBytes(Preset(sets[0][l]), Preset(sets[1][l]))) << "lane " << l;
                }
                group->Gather();
            }
        }
        group.reset();
        for (auto& set : sets)
            for (S515VCLFO* m : set) editor->Model().DeleteModule(m);
    }
}

struct Render {
    std::vector<float> left;
    std::vector<uint8_t> patch;
    std::vector<float> leds;
    // Blocks that ran a group of LFOs.
    int lfoGroupBlocks = 0;
};

// What a case does to voice v's LFO before block b.
using Change = std::function<void(RackModel&, const std::vector<Module*>&, int b)>;

S515VCLFO* Lfo(const std::vector<Module*>& made, int v) {
    return static_cast<S515VCLFO*>(made[4 * (size_t)v + 2]);
}

class BatchModulatorRack : public BatchModulator {
protected:
    Render RenderWith(int voices, const Change& change, bool batched) {
        Rack::TearDown();
        Rack::SetUp();
        Quiet(editor);
        batch::SetEnabled(batched);
        shared::seedRandom(777);
        plugin->setSampleRate(48000);
        RackModel& model = editor->Model();
        const std::vector<Module*> made = polyrack::Build(model, voices);
        EXPECT_FALSE(made.empty());
        Render r;
        for (int b = 0; b < 30; ++b) {
            change(model, made, b);
            const std::vector<float> left = Run(256);
            r.left.insert(r.left.end(), left.begin(), left.end());
            if (b == 20) r.patch = SavedPatch(*editor);
            for (int v = 0; v < voices; ++v) r.leds.push_back(Lfo(made, v)->light->getValue());
            const batch::Planner& plan = plugin->Batches();
            for (int g = 0; g < plan.NumGroups(); ++g)
                r.lfoGroupBlocks +=
                    plan.Ran() && dynamic_cast<S515VCLFO*>(plan.GroupAt(g)->Lanes().front());
        }
        return r;
    }

    void ExpectSame(const char* name, const Change& change) {
        SCOPED_TRACE(name);
        for (batch::Path path : Paths()) {
            SCOPED_TRACE(path == batch::Path::kAvx2 ? "AVX2" : "baseline");
            const Render plain = RenderWith(16, change, false);
            ASSERT_TRUE(batch::ForcePath(path));
            const Render batched = RenderWith(16, change, true);
            batch::ClearForcedPath();
            EXPECT_EQ(batched.lfoGroupBlocks, 30);
            ASSERT_EQ(plain.left.size(), batched.left.size());
            EXPECT_EQ(0,
                      std::memcmp(plain.left.data(), batched.left.data(), 4 * plain.left.size()));
            EXPECT_TRUE(SameBytes(plain.patch, batched.patch));
            EXPECT_EQ(plain.leds, batched.leds);
        }
    }
};

// Every waveform at once, a waveform turned and a range flipped while playing, a rate knob
// gliding, and low-range LFOs clocked by their neighbours, quantised by a VCA's output and
// restarted by another voice's LFO.
TEST_F(BatchModulatorRack, LfoSwitchesAndCablesSoundAsAlone) {
    ExpectSame("waveforms", [](RackModel&, const std::vector<Module*>& made, int b) {
        if (b == 0)
            for (int v = 0; v < 16; ++v) polyrack::Set(Lfo(made, v), 3, (float)(v % 7) / 6.f);
        if (b == 8) polyrack::Set(Lfo(made, 5), 3, 1.f);
        if (b == 12) polyrack::Set(Lfo(made, 2), 9, 1.f);
        if (b == 14) Lfo(made, 9)->rate->setValue(0.95f);
    });
    ExpectSame("cables", [](RackModel& model, const std::vector<Module*>& made, int b) {
        auto jack = [](Module* m, int n) { return RackModel::JackOf(m, n); };
        if (b == 2)
            for (int v = 0; v < 16; v += 2) {
                S515VCLFO* lfo = Lfo(made, v);
                polyrack::Set(lfo, 9, 1.f);  // low range
                polyrack::Set(lfo, 3, (float)(v % 7) / 6.f);
                model.Connect(jack(Lfo(made, v + 1), 4), jack(lfo, 0), 1);  // clock
                polyrack::Set(lfo, 2, 0.5f);
                model.Connect(jack(made[4 * (size_t)v + 3], 5), jack(lfo, 2), 1);  // step CV
            }
        if (b == 6)
            for (int v = 1; v < 16; v += 4)
                model.Connect(jack(Lfo(made, (v + 5) % 16), 4), jack(Lfo(made, v), 3), 2);
        if (b == 15) model.DisconnectAll(jack(Lfo(made, 4), 0));
    });
}

}  // namespace
