// Batched groups must sound exactly like the modules run one by one: the polyphonic rack and
// its variants render with batching on and off, on every lane path the machine has, and the
// outputs and the saved patch must be the same to the bit.
#include <functional>

#include "PolyRack.h"
#include "TestRack.h"
#include "engine/batch/Batch.h"
#include "framework/SharedResources.h"
#include "modules/amplifiers/S404VCA.h"
#include "modules/filters/S201VCF.h"
#include "modules/mixers/S101Mixer.h"

using namespace testrack;

namespace {

struct Render {
    std::vector<float> left, right;
    std::vector<uint8_t> patch;
    // After every block, each VCA's clip LED and the samples left of its hold.
    std::vector<float> leds;
    // After every block, the shared generator's state: the draws reached every module.
    std::vector<uint32_t> draws;
    // Blocks that ran batched groups.
    int batchedBlocks = 0;
};

// What a scenario does to the rack before block `b` (after it was built).
using Change = std::function<void(RackModel&, const std::vector<Module*>&, int b)>;

struct Scenario {
    const char* name;
    int voices;
    Change change;
    int factor = 1;
    // A low rate keeps the clip LED's hold within the render.
    float rate = 48000;
};

// Flips a switch as the host would.
void SetSwitch(Module* m, CControl* sw, float v) {
    sw->setValue(v);
    m->ValueChanged(sw);
}

void SetLaw(Module* m, float v) {
    SetSwitch(m, static_cast<S101Mixer*>(m)->law, v);
}

ModuleKnob* Knob(Module* m, int saved) {
    return static_cast<ModuleKnob*>(RackModel::SavedControlOf(m, saved));
}

// The mixers of the summing tree, in the order they were made.
std::vector<Module*> Mixers(const std::vector<Module*>& made, int voices) {
    return std::vector<Module*>(made.begin() + 4 * voices, made.end() - 1);
}

// Voice `v`'s VCA.
S404VCA* Vca(const std::vector<Module*>& made, int v) {
    return static_cast<S404VCA*>(made[4 * (size_t)v + 3]);
}

// Each voice's LFO also drives its VCA's gain CV, `depth` deep, so the law shapes the gain
// (and a negative CV silences some samples).
void PatchGainCv(RackModel& model, const std::vector<Module*>& made, int voices, float depth) {
    for (int v = 0; v < voices; ++v) {
        model.Connect(RackModel::JackOf(made[4 * (size_t)v + 2], 4),
                      RackModel::JackOf(Vca(made, v), 2), 2);
        polyrack::Set(Vca(made, v), 2, depth);
    }
}

class BatchExactness : public Rack {
protected:
    void TearDown() override {
        batch::SetEnabled(true);
        batch::ClearForcedPath();
        Rack::TearDown();
    }

    // A fresh plug-in for every render, so nothing carries over but the scenario.
    Render RenderWith(const Scenario& s, bool batched) {
        Rack::TearDown();
        Rack::SetUp();
        Quiet(editor);
        batch::SetEnabled(batched);
        shared::seedRandom(777);
        plugin->setSampleRate(s.rate);
        plugin->SetOversamplingFactor(s.factor);
        RackModel& model = editor->Model();
        const std::vector<Module*> made = polyrack::Build(model, s.voices);
        EXPECT_FALSE(made.empty());
        Render r;
        for (int b = 0; b < 40; ++b) {
            if (s.change) s.change(model, made, b);
            std::vector<float> right;
            const std::vector<float> left = Run(256, {}, {}, &right);
            r.left.insert(r.left.end(), left.begin(), left.end());
            r.right.insert(r.right.end(), right.begin(), right.end());
            if (b == 25) r.patch = SavedPatch(*editor);
            for (int v = 0; v < s.voices; ++v) {
                r.leds.push_back(Vca(made, v)->clip.led->getValue());
                r.leds.push_back((float)Vca(made, v)->clip.counter);
            }
            r.draws.push_back(shared::randomState.load());
            r.batchedBlocks += plugin->Batches().Ran();
        }
        return r;
    }

    void ExpectSame(const Scenario& s, batch::Path path, bool expectGroups) {
        SCOPED_TRACE(s.name);
        const Render plain = RenderWith(s, false);
        ASSERT_TRUE(batch::ForcePath(path));
        const Render batched = RenderWith(s, true);
        EXPECT_EQ(plain.batchedBlocks, 0);
        EXPECT_EQ(batched.batchedBlocks > 0, expectGroups);
        float peak = 0;
        for (float x : plain.left) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.f);
        ASSERT_EQ(plain.left.size(), batched.left.size());
        EXPECT_EQ(0, std::memcmp(plain.left.data(), batched.left.data(), 4 * plain.left.size()));
        EXPECT_EQ(0, std::memcmp(plain.right.data(), batched.right.data(), 4 * plain.right.size()));
        EXPECT_TRUE(SameBytes(plain.patch, batched.patch));
        EXPECT_EQ(plain.leds, batched.leds);
        EXPECT_EQ(plain.draws, batched.draws);
    }

    void ExpectEveryScenarioSame(batch::Path path) {
        for (int voices : {1, 2, 3, 4, 7, 8, 16})
            ExpectSame({"voices", voices, nullptr}, path, voices >= 3);
        // The mixers' laws differ from lane to lane and flip while playing.
        ExpectSame({"laws", 16,
                    [](RackModel&, const std::vector<Module*>& made, int b) {
                        const std::vector<Module*> mixers = Mixers(made, 16);
                        if (b == 0)
                            for (size_t i = 0; i < mixers.size(); i += 2) SetLaw(mixers[i], 1.f);
                        if (b == 12) SetLaw(mixers[1], 1.f);
                        if (b == 20) SetLaw(mixers[0], 0.f);
                    }},
                   path, true);
        // The VCAs' gain laws (Lin / Exp / Log) differ from voice to voice under a moving CV
        // and flip while playing.
        ExpectSame({"vca laws", 16,
                    [](RackModel& model, const std::vector<Module*>& made, int b) {
                        if (b == 0) {
                            PatchGainCv(model, made, 16, 0.6f);
                            for (int v = 0; v < 16; ++v)
                                SetSwitch(Vca(made, v), Vca(made, v)->law, 0.5f * (float)(v % 3));
                        }
                        if (b == 12) SetSwitch(Vca(made, 1), Vca(made, 1)->law, 1.f);
                        if (b == 20) SetSwitch(Vca(made, 0), Vca(made, 0)->law, 0.5f);
                        if (b == 30)
                            for (int v = 3; v < 16; v += 2)
                                SetSwitch(Vca(made, v), Vca(made, v)->law, 0.f);
                    }},
                   path, true);
        // Some voices clip, light their LED and stop; the hold runs out within the render and
        // one voice clips again.
        ExpectSame({"vca clip", 16,
                    [](RackModel& model, const std::vector<Module*>& made, int b) {
                        if (b == 0) PatchGainCv(model, made, 16, 0.3f);
                        if (b == 2)
                            for (int v = 1; v < 16; v += 3) polyrack::Set(Vca(made, v), 3, 1.f);
                        if (b == 10)
                            for (int v = 1; v < 16; v += 3) polyrack::Set(Vca(made, v), 3, 0.3f);
                        if (b == 30) Knob(Vca(made, 5), 0)->setValue(1.f);
                    },
                    1, 8000},
                   path, true);
        // Knobs turned by hand glide across blocks; one is set by the host.
        ExpectSame({"knobs", 16,
                    [this](RackModel&, const std::vector<Module*>& made, int b) {
                        const std::vector<Module*> mixers = Mixers(made, 16);
                        if (b == 5) Knob(mixers[2], 1)->setValue(0.95f);
                        if (b == 9) Knob(mixers[4], 4)->setValue(0.1f);
                        if (b == 9) Knob(made[1], 1)->setValue(0.7f);
                        if (b == 14) plugin->setParameter(Knob(mixers[0], 0)->getTag(), 0.f);
                        if (b == 3) Knob(Vca(made, 2), 3)->setValue(0.9f);
                        if (b == 7) Knob(Vca(made, 4), 0)->setValue(0.1f);
                        if (b == 11) Knob(Vca(made, 9), 2)->setValue(0.5f);
                        if (b == 17) plugin->setParameter(Knob(Vca(made, 0), 1)->getTag(), 1.f);
                    }},
                   path, true);
        // The filters differ from voice to voice in every knob and clip level, their frequency
        // and resonance CVs move, some clip; knobs glide and a clip level changes while playing.
        ExpectSame({"filters", 8,
                    [](RackModel& model, const std::vector<Module*>& made, int b) {
                        for (int v = 0; v < 8 && b == 0; ++v) {
                            Module* f = made[4 * (size_t)v + 1];
                            Module* lfo = made[4 * (size_t)v + 2];
                            model.Connect(RackModel::JackOf(lfo, 4), RackModel::JackOf(f, 2), 2);
                            model.Connect(RackModel::JackOf(lfo, 4), RackModel::JackOf(f, 3), 2);
                            polyrack::Set(f, 0, 0.4f + 0.08f * (float)v);
                            polyrack::Set(f, 2, 0.1f * (float)v);
                            polyrack::Set(f, 3, 0.12f * (float)(7 - v));
                            polyrack::Set(f, 4, v % 3 ? 0.3f : 1.f);
                            model.SetModuleClipLevel(f, v % 7);
                        }
                        if (b == 6) Knob(made[5], 1)->setValue(0.9f);
                        if (b == 9) Knob(made[13], 4)->setValue(0.f);
                        if (b == 14) model.SetModuleClipLevel(made[1], 1);
                    }},
                   path, true);
        // Cables come and go: a mixer leaves the process list and returns, a new input is
        // patched into the top mixer.
        ExpectSame({"cables", 8,
                    [](RackModel& model, const std::vector<Module*>& made, int b) {
                        const std::vector<Module*> mixers = Mixers(made, 8);
                        if (b == 8)
                            for (int j = 0; j < 5; ++j)
                                model.DisconnectAll(RackModel::JackOf(mixers[0], j));
                        if (b == 16) {
                            model.Connect(RackModel::JackOf(made[3], 5),
                                          RackModel::JackOf(mixers[0], 0), 3);
                            model.Connect(RackModel::JackOf(mixers[0], 4),
                                          RackModel::JackOf(mixers[2], 0), 3);
                        }
                        if (b == 24)
                            model.Connect(RackModel::JackOf(made[7], 6),
                                          RackModel::JackOf(mixers[2], 2), 4);
                    }},
                   path, true);
        // Oversampled, with one mixer that runs only in the first sub-step.
        ExpectSame({"oversampled", 16,
                    [](RackModel& model, const std::vector<Module*>& made, int b) {
                        if (b == 10) model.SetModuleOversampled(Mixers(made, 16)[3], false);
                    },
                    2},
                   path, true);
    }
};

TEST_F(BatchExactness, BaselinePathMatchesTheScalarEngine) {
    ExpectEveryScenarioSame(batch::Path::kBaseline);
}

TEST_F(BatchExactness, Avx2PathMatchesTheScalarEngine) {
    if (!batch::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this machine";
    ExpectEveryScenarioSame(batch::Path::kAvx2);
}

TEST(BatchPath, Avx2IsNeverForcedWithoutTheCpu) {
    EXPECT_EQ(batch::ForcePath(batch::Path::kAvx2), batch::CpuHasAvx2());
    EXPECT_TRUE(batch::ForcePath(batch::Path::kBaseline));
    EXPECT_EQ(batch::ActivePath(), batch::Path::kBaseline);
    batch::ClearForcedPath();
}

// Groups: same type and option, at least three lanes, in place of their first member.
TEST_F(Rack, BatchPlanGroupsMixersOfOneOption) {
    RackModel& model = editor->Model();
    std::vector<Module*> mixers;
    for (int i = 0; i < 5; ++i) {
        mixers.push_back(Add("S101 Mixer"));
        model.SetAlwaysOn(mixers.back(), true);
    }
    Module* other = Add("S102 Unity Mixer");
    ASSERT_TRUE(other);
    model.SetAlwaysOn(other, true);
    const batch::Planner& plan = plugin->Batches();
    ASSERT_EQ(plan.NumGroups(), 1);
    EXPECT_EQ(plan.GroupAt(0)->Lanes(), mixers);

    // Lanes of one option only: {2, 3, 4}, then {0, 1, 2}.
    model.SetModuleOversampled(mixers[0], false);
    model.SetModuleOversampled(mixers[1], false);
    ASSERT_EQ(plan.NumGroups(), 1);
    EXPECT_EQ(plan.GroupAt(0)->Lanes(), std::vector<Module*>(mixers.begin() + 2, mixers.end()));
    model.SetModuleOversampled(mixers[2], false);
    ASSERT_EQ(plan.NumGroups(), 1);
    EXPECT_EQ(plan.GroupAt(0)->Lanes(), std::vector<Module*>(mixers.begin(), mixers.begin() + 3));
    EXPECT_FALSE(plan.GroupAt(0)->oversampled);
    // Two and two: below the threshold nothing is grouped.
    model.SetAlwaysOn(mixers[2], false);
    EXPECT_EQ(plan.NumGroups(), 0);
}

// A kernel that touches ordered shared state groups only lanes with no other module between
// them that may touch it (one of another unordered kernel, or a quiet type, may lie between);
// any other kernel groups across modules of every kind.
TEST_F(Rack, BatchPlanKeepsOrderedLanesFromOvertakingOtherModules) {
    static const batch::Kernel kOrdered = {
        .settingsClass = [](Module*) { return 0; },
        .create = [](std::vector<Module*> l) { return new batch::Group(std::move(l)); },
        .ordered = true};
    static const batch::Kernel kFree = {kOrdered.settingsClass, kOrdered.create, false};
    static const batch::Kernel* kernel = nullptr;
    static const batch::Kernel* rampKernel = nullptr;
    auto kernelOf = [](Module* m) -> const batch::Kernel* {
        if (dynamic_cast<RampModule*>(m)) return rampKernel;
        return dynamic_cast<PassModule*>(m) ? kernel : nullptr;
    };
    // Two passes, a hold between, a pass, a ramp between, two passes; a voice module between
    // the last two.
    std::vector<Module*> passes;
    for (int i = 0; i < 8; ++i) {
        Module* m = i == 2   ? static_cast<Module*>(Insert(new HoldModule(editor)))
                    : i == 4 ? static_cast<Module*>(Insert(new RampModule(editor)))
                    : i == 6 ? Add("SD02 MIDI-CV/Sync")
                             : Insert(new PassModule(editor));
        ASSERT_TRUE(m);
        editor->Model().SetAlwaysOn(m, true);
        if (i != 2 && i != 4 && i != 6) passes.push_back(m);
    }
    batch::Planner plan;
    const ModuleList& list = editor->Model().processList;
    kernel = &kOrdered;
    // The ramp has no kernel: it may touch the state and splits {3} from {5, 7}.
    rampKernel = nullptr;
    plan.Plan(list, nullptr, 0, kernelOf);
    EXPECT_EQ(plan.NumGroups(), 0);
    // As a module of an unordered kernel it touches nothing: {3, 5, 7}.
    rampKernel = &kFree;
    plan.Plan(list, nullptr, 0, kernelOf);
    ASSERT_EQ(plan.NumGroups(), 1);
    EXPECT_EQ(plan.GroupAt(0)->Lanes(), std::vector<Module*>(passes.begin() + 2, passes.end()));
    kernel = &kFree;
    rampKernel = nullptr;
    plan.Plan(list, nullptr, 0, kernelOf);
    ASSERT_EQ(plan.NumGroups(), 1);
    EXPECT_EQ(plan.GroupAt(0)->Lanes(), passes);
}

// A setting changed while a group runs (the editor's thread does not wait for the block) is
// seen by its lane at the next sample, as the module alone would see it.
TEST_F(Rack, BatchedMixerFollowsALawFlippedBetweenSamples) {
    std::vector<S101Mixer*> mixers;
    for (int i = 0; i < 3; ++i) {
        mixers.push_back(static_cast<S101Mixer*>(Add("S101 Mixer")));
        editor->Model().SetAlwaysOn(mixers.back(), true);
        mixers.back()->levels[i]->setValue(0.37f);
        mixers.back()->levels[i]->Settle();
    }
    ASSERT_EQ(plugin->Batches().NumGroups(), 1);
    auto* group = const_cast<batch::Group*>(plugin->Batches().GroupAt(0));
    // Stepped by hand: its jacks, not the engine's cables, carry the values.
    group->SetRouted(false);
    group->Gather();
    for (int s = 0; s < 8; ++s) {
        if (s == 4) mixers[1]->law->setValue(1.f);
        for (size_t m = 0; m < mixers.size(); ++m)
            for (int i = 0; i < 4; ++i) mixers[m]->inputs[i]->in = 0.1f * (float)(s + i + m) - 0.3f;
        group->ProcessSample();
        for (S101Mixer* m : mixers) {
            const float batched = m->output->out;
            m->ProcessSample();
            EXPECT_EQ(batched, m->output->out) << "sample " << s;
        }
    }
}

// The same for the VCA's gain law: lanes differ in law and CV, some clip, and one lane's law
// flips between samples while its CV stands.
TEST_F(Rack, BatchedVcaFollowsALawFlippedBetweenSamples) {
    std::vector<S404VCA*> vcas;
    for (int i = 0; i < 16; ++i) {
        vcas.push_back(static_cast<S404VCA*>(Add("S404 VCA")));
        editor->Model().SetAlwaysOn(vcas.back(), true);
        vcas.back()->cvDepth->setValue(0.5f);
        vcas.back()->cvDepth->Settle();
        vcas.back()->law->setValue(0.5f * (float)(i % 3));
        vcas.back()->ValueChanged(vcas.back()->law);
    }
    ASSERT_EQ(plugin->Batches().NumGroups(), 1);
    auto* group = const_cast<batch::Group*>(plugin->Batches().GroupAt(0));
    // Stepped by hand: its jacks, not the engine's cables, carry the values.
    group->SetRouted(false);
    group->Gather();
    for (int s = 0; s < 8; ++s) {
        if (s == 4) {
            vcas[1]->law->setValue(1.f);
            vcas[1]->ValueChanged(vcas[1]->law);
        }
        for (size_t m = 0; m < vcas.size(); ++m) {
            const float t = 0.1f * (float)(s + m);
            vcas[m]->input1->in = 3.f * t - 1.f;
            vcas[m]->input2->in = 1.f - t;
            // The flipped lane's CV stands still: only the law can change its gain.
            vcas[m]->cvIn->in = m == 1 ? 0.4f : 0.25f * (float)(s % 3) - 0.2f * (float)(m % 4);
            vcas[m]->crossfadeIn->in = 0.3f - t;
        }
        group->ProcessSample();
        for (S404VCA* m : vcas) {
            const float batched[3] = {m->out1->out, m->out2->out, m->mixOut->out};
            m->ProcessSample();
            EXPECT_EQ(batched[0], m->out1->out) << "sample " << s;
            EXPECT_EQ(batched[1], m->out2->out) << "sample " << s;
            EXPECT_EQ(batched[2], m->mixOut->out) << "sample " << s;
        }
    }
}

}  // namespace

namespace {

// A group of passes that copies each lane's input to its output, as PassModule does.
class PassGroup final : public batch::Group {
public:
    explicit PassGroup(std::vector<Module*> members)
        : Group(std::move(members)), in(lanes.size()), out(lanes.size()) {
        for (size_t l = 0; l < lanes.size(); ++l) {
            BindInput(static_cast<PassModule*>(lanes[l])->input, &in[l]);
            BindOutput(static_cast<PassModule*>(lanes[l])->output, &out[l]);
        }
    }
    void Step() override {
        for (size_t l = 0; l < lanes.size(); ++l) out[l] = in[l];
    }

private:
    std::vector<float> in, out;
};

// Runs `steps` steps of what the planner gives, as the engine does.
void RunSteps(batch::Planner& plan, RackModel& model, int steps) {
    const batch::Planner::Run run =
        plan.Begin(model.processList, model.Cables(), model.NumCableCopies());
    for (int s = 0; s < steps; ++s) {
        for (int i = 0; i < run.count; ++i) run.modules[i]->ProcessSample();
        for (int i = 0; i < run.numCables; ++i) *run.cables[i].in = *run.cables[i].source;
        for (int i = 0; i < run.numSpans; ++i)
            for (int k = 0; k < run.spans[i].count; ++k)
                run.spans[i].in[k] = run.spans[i].source[k];
    }
    plan.End();
}

// Passes as a kernel; a pass whose knob is past half runs other code (another settings class).
const batch::Kernel kPassKernel = {
    .settingsClass =
        [](Module* m) { return ValueOf(static_cast<PassModule*>(m)->knob) > 0.5f ? 1 : 0; },
    .create = [](std::vector<Module*> l) -> batch::Group* { return new PassGroup(std::move(l)); },
    .ordered = false};

const batch::Kernel* PassKernelOf(Module* m) {
    return dynamic_cast<PassModule*>(m) ? &kPassKernel : nullptr;
}

}  // namespace

// Cables between two groups are copied lane after lane as one run, straight between the
// groups' slots; cables to and from other modules reach the slots one by one; of two cables
// into one input the later counts. What reaches the modules outside the groups, and what the
// jacks hold after the run, equals the plain engine's.
TEST_F(Rack, BatchPlanRoutesCablesThroughTheGroupsSlots) {
    RackModel& model = editor->Model();
    constexpr int kLanes = 6;
    std::vector<RampModule*> ramps;
    std::vector<PassModule*> first, second;
    for (int l = 0; l < kLanes; ++l)
        ramps.push_back(static_cast<RampModule*>(Insert(new RampModule(editor))));
    for (int l = 0; l < kLanes; ++l)
        first.push_back(static_cast<PassModule*>(Insert(new PassModule(editor))));
    for (int l = 0; l < kLanes; ++l)
        second.push_back(static_cast<PassModule*>(Insert(new PassModule(editor))));
    auto* heard = static_cast<Recorder*>(Insert(new Recorder(editor, kLanes)));
    for (int l = 0; l < kLanes; ++l) {
        // Each ramp starts elsewhere, so a crossed lane shows.
        ramps[l]->count = 100 * l;
        model.Connect(ramps[l]->output, first[l]->input, 0);
        model.Connect(first[l]->output, second[l]->input, 0);
        model.Connect(second[l]->output, heard->jacks[l], 0);
    }
    // The last lane's second pass is fed again, from the first ramp: that cable counts.
    model.Connect(ramps[0]->output, second[kLanes - 1]->input, 0);
    // The two columns of passes form two groups.
    for (PassModule* p : second) model.SetModuleOversampled(p, false);

    // The plain engine first, from a copy of the starting state.
    ASSERT_TRUE(batch::ForcePath(batch::Path::kBaseline));
    batch::Planner plain;
    plain.Plan(model.processList, model.Cables(), model.NumCableCopies(),
               [](Module*) -> const batch::Kernel* { return nullptr; });
    RunSteps(plain, model, 5);
    const std::vector<std::vector<float>> expected = heard->values;
    std::vector<float> jacks;
    for (PassModule* p : second) jacks.push_back(p->input->in);

    for (int l = 0; l < kLanes; ++l) ramps[l]->count = 100 * l;
    for (auto& v : heard->values) v.clear();
    for (PatchPoint* j : heard->jacks) j->in = 0;
    for (PassModule* p : first) p->input->in = p->output->out = 0;
    for (PassModule* p : second) p->input->in = p->output->out = 0;
    batch::Planner plan;
    plan.Plan(model.processList, model.Cables(), model.NumCableCopies(), PassKernelOf);
    ASSERT_EQ(plan.NumGroups(), 2);
    // Lanes 0 .. 4 between the groups run as one; the rest go one by one.
    ASSERT_EQ(plan.NumSpans(), 1);
    EXPECT_EQ(plan.NumRoutedCables(), 3 * kLanes - (kLanes - 1));
    RunSteps(plan, model, 5);
    batch::ClearForcedPath();
    EXPECT_EQ(heard->values, expected);
    for (int l = 0; l < kLanes; ++l) EXPECT_EQ(second[l]->input->in, jacks[l]) << l;
    EXPECT_EQ(heard->values[kLanes - 1].back(), 3.f);
}

// A lane whose setting sends it to other code makes its group run its lanes one by one, with
// the same results, until the plan is made again; then the lane leaves the group.
TEST_F(Rack, BatchGroupOfMixedSettingsRunsItsLanesOneByOne) {
    RackModel& model = editor->Model();
    constexpr int kLanes = 4;
    auto* ramp = Insert(new RampModule(editor));
    std::vector<PassModule*> passes;
    for (int l = 0; l < kLanes; ++l) {
        passes.push_back(Insert(new PassModule(editor)));
        passes.back()->knob->setValue(0);
        model.Connect(ramp->output, passes.back()->input, 0);
    }
    auto* heard = Insert(new Recorder(editor, kLanes));
    for (int l = 0; l < kLanes; ++l) model.Connect(passes[l]->output, heard->jacks[l], 0);
    ASSERT_TRUE(batch::ForcePath(batch::Path::kBaseline));
    batch::Planner plan;
    plan.Plan(model.processList, model.Cables(), model.NumCableCopies(), PassKernelOf);
    ASSERT_EQ(plan.NumGroups(), 1);
    RunSteps(plan, model, 3);
    EXPECT_TRUE(plan.Ran());
    EXPECT_FALSE(plan.Stale());
    EXPECT_EQ(passes[1]->samples, 0);

    passes[1]->knob->setValue(1);
    RunSteps(plan, model, 3);
    EXPECT_FALSE(plan.Ran());
    EXPECT_TRUE(plan.Stale());
    for (PassModule* p : passes) EXPECT_EQ(p->samples, 3);
    plan.Plan(model.processList, model.Cables(), model.NumCableCopies(), PassKernelOf);
    ASSERT_EQ(plan.NumGroups(), 1);
    EXPECT_EQ(plan.GroupAt(0)->Lanes(), (std::vector<Module*>{passes[0], passes[2], passes[3]}));
    RunSteps(plan, model, 2);
    batch::ClearForcedPath();
    EXPECT_TRUE(plan.Ran());
    EXPECT_FALSE(plan.Stale());
    EXPECT_EQ(passes[1]->samples, 5);
    EXPECT_EQ(passes[0]->samples, 3);
    // Every lane heard the ramp one cable behind, whichever way it ran: 1 .. 8 less one step.
    for (int l = 0; l < kLanes; ++l) {
        const std::vector<float> expected = {0, 0, 1, 2, 3, 4, 5, 6};
        EXPECT_EQ(heard->values[l], expected) << "lane " << l;
    }
}

// In the polyphonic rack every voice's filter (which draws from the shared generator) joins
// one ordered group: only voice modules that touch no shared state lie between them. The
// cables between two groups are copied as runs.
TEST_F(Rack, BatchPlanGroupsTheVoicesFiltersThoughTheyDraw) {
    const std::vector<Module*> made = polyrack::Build(editor->Model(), 16);
    std::vector<Module*> filters;
    for (Module* m : made)
        if (dynamic_cast<S201VCF*>(m)) filters.push_back(m);
    ASSERT_EQ(filters.size(), 16u);
    const batch::Planner& plan = plugin->Batches();
    bool found = false;
    for (int g = 0; g < plan.NumGroups(); ++g) found |= plan.GroupAt(g)->Lanes() == filters;
    EXPECT_TRUE(found);
    // Filter to amplifier and amplifier to filter go voice by voice: each is one run of 16.
    EXPECT_GE(plan.NumSpans(), 2);
}
