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
#include "framework/Catalogue.h"
#include "framework/SharedResources.h"
#include "modules/modulators/S500ADSR.h"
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

// Twins: `made` builds the same module twice (as the test sets it up); the first copies run
// as one group, the second one by one. Before each sample `feed` sets both copies' inputs and
// controls alike. Outputs must match at every sample; every 64 samples, as between blocks, the
// group scatters and the modules' saved bytes and `state` must match too.
template <class M>
struct Twins {
    std::vector<M*> sets[2];
    std::function<void(M*, int lane, int sample)> feed;
    std::function<std::vector<double>(M*)> state;

    void Run(int samples) {
        const int lanes = (int)sets[0].size();
        // The screws' random turns too.
        for (int l = 0; l < lanes; ++l) {
            std::vector<float> values((size_t)sets[0][l]->GetControlsValuesSize() / 4);
            sets[0][l]->GetControlsValues(values.data());
            sets[1][l]->SetControlsValues(values.data(), 4 * (int)values.size());
        }
        std::vector<Module*> members(sets[0].begin(), sets[0].end());
        const batch::Kernel* kernel = batch::KernelOf(members[0]);
        ASSERT_TRUE(kernel);
        std::unique_ptr<batch::Group> group(kernel->create(members));
        group->Gather();
        for (int s = 0; s < samples; ++s) {
            for (auto& set : sets)
                for (int l = 0; l < lanes; ++l) feed(set[l], l, s);
            group->ProcessSample();
            for (int l = 0; l < lanes; ++l) {
                sets[1][l]->ProcessSample();
                for (int j = 0; PatchPoint* out = RackModel::JackOf(sets[0][l], j); ++j)
                    if (out->kind == PatchPoint::kOutput) {
                        ASSERT_EQ(out->out, RackModel::JackOf(sets[1][l], j)->out)
                            << "lane " << l << " sample " << s << " jack " << j;
                    }
            }
            if (s % 64 == 63) {
                group->Scatter();
                for (int l = 0; l < lanes; ++l) {
                    EXPECT_EQ(state(sets[0][l]), state(sets[1][l])) << "lane " << l;
                    EXPECT_TRUE(SameBytes(Preset(sets[0][l]), Preset(sets[1][l]))) << "lane " << l;
                }
                group->Gather();
            }
        }
    }
};

// Thirteen LFOs (a lane count that pads) run as a group beside thirteen twins run one by one.
// Lanes differ in waveform, range and cables; the inputs bring clock and restart edges, a rate
// CV with a NaN, and a step CV; between samples a waveform, a range and a knob change.
TEST_F(BatchModulator, LfoLanesMatchTheModulesSampleForSample) {
    for (batch::Path path : Paths()) {
        SCOPED_TRACE((int)path);
        ASSERT_TRUE(batch::ForcePath(path));
        Twins<S515VCLFO> twins;
        for (auto& set : twins.sets)
            for (int l = 0; l < 13; ++l) {
                auto* m = static_cast<S515VCLFO*>(Add("S515 VCLFO"));
                ASSERT_TRUE(m);
                Set(m->rate, 0.2f + 0.05f * (float)l);
                Set(m->cv, l % 3 ? 0.4f : 0.f);
                Set(m->step, l % 4 == 1 || l % 5 == 2 ? 0.3f : 0.f);
                Set(m, m->waveKnob, (float)(l % 7) / 6.f);
                Set(m, m->range, (float)(l % 2));
                if (l % 3 == 0) Plug(m->clockIn);
                if (l % 5 == 2) Plug(m->stepCvIn);
                set.push_back(m);
            }
        twins.feed = [](S515VCLFO* m, int l, int s) {
            if (s == 100 && l == 3) Set(m, m->waveKnob, 5.f / 6.f);
            if (s == 150 && l == 4) SetSwitch(m, m->range, 1.f);
            if (s == 200 && l == 6) m->rate->setValue(0.9f);  // glides
            if (s == 250 && l == 7) Set(m, m->waveKnob, 0.f);
            m->clockIn->in = (s + l) % (7 + l) < 3 ? 1.f : 0.f;
            m->restartIn->in = (s + 3 * l) % 97 == 0 ? 1.f : 0.f;
            m->rateCvIn->in = s == 300 + l ? std::numeric_limits<float>::quiet_NaN()
                                           : (l % 2 ? 0.5f : 0.001f * (float)(s % 50));
            m->stepCvIn->in = 0.2f * (float)((s / 40) % 5) - 0.3f;
        };
        twins.state = [](S515VCLFO* m) {
            return std::vector<double>{m->phase, (double)m->clock.counter};
        };
        twins.Run(640);
        for (auto& set : twins.sets)
            for (S515VCLFO* m : set) editor->Model().DeleteModule(m);
    }
}

// Eleven ADSRs, linear and curved, with short segments so that gates of different lengths
// reach every stage: attack, decay, sustain, release, silence, retriggers, a held Trig
// button, a NaN Time CV; between samples a shape flips and a knob glides.
TEST_F(BatchModulator, EnvelopeLanesMatchTheModulesSampleForSample) {
    for (batch::Path path : Paths()) {
        SCOPED_TRACE((int)path);
        ASSERT_TRUE(batch::ForcePath(path));
        Twins<S500ADSR> twins;
        for (auto& set : twins.sets)
            for (int l = 0; l < 11; ++l) {
                auto* m = static_cast<S500ADSR*>(Add("S500 ADSR"));
                ASSERT_TRUE(m);
                Set(m->time, 0.1f * (float)(l % 3));
                Set(m->attack, 0.02f * (float)(l % 4));
                Set(m->decay, 0.03f * (float)(l % 5));
                Set(m->sustain, 0.1f * (float)l);
                Set(m->release, 0.025f * (float)(l % 3));
                Set(m, m->shape, (float)(l % 2));
                set.push_back(m);
            }
        twins.feed = [](S500ADSR* m, int l, int s) {
            if (s == 300 && l == 2) SetSwitch(m, m->shape, 1.f);
            if (s == 350 && l == 5) m->attack->setValue(0.3f);  // glides
            if (l == 4) m->trigButton->setValue(s >= 500 && s < 700 ? 1.f : 0.f);
            const int period = 150 + 40 * l;
            m->gateIn->in = (s + 7 * l) % period < period / 2 ? 1.f : 0.f;
            m->retrigIn->in = (s + l) % 61 < 2 && l % 3 == 1 ? 1.f : 0.f;
            m->timeIn->in = s == 400 + l ? std::numeric_limits<float>::quiet_NaN()
                                         : 0.3f * (float)(l % 2) - 0.1f;
        };
        twins.state = [](S500ADSR* m) {
            return std::vector<double>{m->counter, m->previousGate, m->previousRetrig,
                                       m->releaseLevel};
        };
        twins.Run(1024);
    }
}

struct Render {
    std::vector<float> left;
    std::vector<uint8_t> patch;
    std::vector<float> leds;
    // Per block, the groups of LFOs and of envelopes that ran.
    int lfoGroups = 0, envelopeGroups = 0;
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
            for (int g = 0; g < plan.NumGroups() && plan.Ran(); ++g) {
                Module* first = plan.GroupAt(g)->Lanes().front();
                r.lfoGroups += dynamic_cast<S515VCLFO*>(first) != nullptr;
                r.envelopeGroups += dynamic_cast<S500ADSR*>(first) != nullptr;
            }
        }
        return r;
    }

    // `envelopeBlocks`: the blocks that must run a group of envelopes.
    void ExpectSame(const char* name, const Change& change, int envelopeBlocks = 0) {
        SCOPED_TRACE(name);
        for (batch::Path path : Paths()) {
            SCOPED_TRACE(path == batch::Path::kAvx2 ? "AVX2" : "baseline");
            const Render plain = RenderWith(16, change, false);
            ASSERT_TRUE(batch::ForcePath(path));
            const Render batched = RenderWith(16, change, true);
            batch::ClearForcedPath();
            EXPECT_EQ(batched.lfoGroups, 30);
            EXPECT_EQ(batched.envelopeGroups, envelopeBlocks);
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
// restarted by another voice's LFO; then an envelope per voice on the VCA's gain, gated by the
// voice's LFO, curved on some voices, its shape flipped and a knob turned while playing.
TEST_F(BatchModulatorRack, ModulatorsSoundAsAlone) {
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
    ExpectSame(
        "envelopes",
        [](RackModel& model, const std::vector<Module*>& made, int b) {
            static std::vector<S500ADSR*> envs;
            if (b == 0) {
                envs = polyrack::AddEnvelopes(model, made, 16);
                ASSERT_EQ(envs.size(), 16u);
                for (int v = 1; v < 16; v += 2) Set(envs[v], envs[v]->shape, 1.f);
            }
            if (b == 10) SetSwitch(envs[3], envs[3]->shape, 1.f);
            if (b == 12) envs[6]->release->setValue(0.5f);  // glides
        },
        30);
}

}  // namespace
