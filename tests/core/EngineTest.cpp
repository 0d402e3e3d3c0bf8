// The per-sample engine over the editor's rack model: timing of cables, list membership and
// what the host hears.
#include <cmath>

#include "TestRack.h"

using namespace testrack;

namespace {

class Engine : public Rack {};

TEST_F(Engine, EmptyRackIsSilentEvenOverGarbage) {
    std::vector<float> right;
    auto left = Run(64, std::vector<float>(64, 0.7f), {}, &right);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(left[i], 0.f);
        EXPECT_EQ(right[i], 0.f);
    }
}

// A -> B -> C of pass-through modules: C's input lags A's output by two samples whatever order
// the modules entered the process list in.
class CableOrder : public Rack, public ::testing::WithParamInterface<bool> {};

TEST_P(CableOrder, EachCableDelaysOneSample) {
    auto* a = Insert(new RampModule(editor));
    auto* b = Insert(new PassModule(editor));
    auto* c = Insert(new PassModule(editor));
    if (GetParam()) {
        editor->Model().Connect(a->output, b->input, 1);
        editor->Model().Connect(b->output, c->input, 1);
    } else {
        editor->Model().Connect(b->output, c->input, 1);
        editor->Model().Connect(a->output, b->input, 1);
    }
    ASSERT_EQ(editor->Model().processList.Count(), 3);
    Run(5);
    // After 5 steps A emitted 5; B's input holds 5 (moved after step 5), C's holds 4.
    EXPECT_EQ(a->output->out, 5.f);
    EXPECT_EQ(b->input->in, 5.f);
    EXPECT_EQ(b->output->out, 4.f);
    EXPECT_EQ(c->input->in, 4.f);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, CableOrder, ::testing::Bool());

TEST_F(Engine, OneOutputFeedsManyInputs) {
    auto* src = Insert(new RampModule(editor));
    PassModule* sinks[3];
    for (auto*& s : sinks) {
        s = Insert(new PassModule(editor));
        ASSERT_NE(editor->Model().Connect(src->output, s->input, 2), nullptr);
    }
    EXPECT_EQ(src->output->numCables, 3);
    Run(3);
    for (auto* s : sinks) EXPECT_EQ(s->input->in, 3.f);
}

TEST_F(Engine, ProcessListEntryAndExit) {
    auto* a = Insert(new PassModule(editor));
    auto* b = Insert(new PassModule(editor));
    EXPECT_EQ(a->processIndex, -1);
    Connection* c = editor->Model().Connect(a->output, b->input, 1);
    EXPECT_EQ(a->processIndex, 0);
    EXPECT_EQ(b->processIndex, 1);
    Run(10);
    EXPECT_EQ(a->samples, 10);

    // Last cable gone: both stop, outputs keep their values, the fed input reads 0.
    a->output->out = 0.25f;
    editor->Model().Disconnect(c);
    EXPECT_EQ(a->processIndex, -1);
    EXPECT_EQ(b->processIndex, -1);
    EXPECT_EQ(b->input->in, 0.f);
    EXPECT_EQ(b->input->source, nullptr);
    Run(10);
    EXPECT_EQ(a->samples, 10);
    EXPECT_EQ(a->output->out, 0.25f);

    // "Always ON" keeps a module running without cables; clearing it with a cable keeps it too.
    editor->Model().SetAlwaysOn(a, true);
    Run(4);
    EXPECT_EQ(a->samples, 14);
    c = editor->Model().Connect(a->output, b->input, 1);
    editor->Model().SetAlwaysOn(a, false);
    EXPECT_NE(a->processIndex, -1);
    editor->Model().Disconnect(c);
    EXPECT_EQ(a->processIndex, -1);
}

TEST_F(Engine, BlockStartAndEventsOnlyForProcessedModules) {
    auto* idle = Insert(new PassModule(editor, true, true));
    auto* active = Insert(new PassModule(editor, true, true));
    editor->Model().SetAlwaysOn(active, true);
    Run(33);
    EXPECT_EQ(idle->blocks, 0);
    EXPECT_EQ(active->blocks, 1);
    EXPECT_EQ(active->lastBlock, 33);

    VstMidiEvent note{
        kVstMidiType, sizeof(VstMidiEvent), 5, 0, 0, 0, {'\x90', 60, 100, 0}, 0, 0, 0, 0};
    VstEvents block{};
    block.numEvents = 1;
    block.events[0] = reinterpret_cast<VstEvent*>(&note);
    EXPECT_EQ(plugin->processEvents(&block), 1);
    EXPECT_EQ(idle->events, 0);
    EXPECT_EQ(active->events, 1);
    block.numEvents = 0;
    EXPECT_EQ(plugin->processEvents(&block), 1);
    EXPECT_EQ(active->events, 1);
}

// Modules register for events and block start from their constructors, before they are in
// the module array: each list must check and grow its own capacity.
TEST_F(Engine, ListsGrowPastTheirFirstCapacity) {
    std::vector<PassModule*> mods;
    for (int i = 0; i < 130; ++i) {
        auto* m = new PassModule(editor, true, true);
        EXPECT_TRUE(editor->Model().InsertModule(m, (i % 80) * 12, 0, false));
        editor->Model().SetAlwaysOn(m, true);
        mods.push_back(m);
    }
    EXPECT_EQ(editor->Model().modules.Count(), 130);
    EXPECT_EQ(editor->Model().eventList.Count(), 130);
    EXPECT_GE(editor->Model().processList.capacity, 130);
    Run(2);
    for (auto* m : mods) {
        EXPECT_EQ(m->samples, 2);
        EXPECT_EQ(m->blocks, 1);
    }
}

TEST_F(Engine, DeletingAModuleRemovesItsCablesAndListEntries) {
    auto* src = Insert(new RampModule(editor));
    auto* a = Insert(new PassModule(editor, true, true));
    auto* b = Insert(new PassModule(editor));
    editor->Model().Connect(src->output, a->input, 1);
    editor->Model().Connect(a->output, b->input, 1);
    int tag = a->knob->getTag();
    ASSERT_EQ(editor->Model().ControlForTag(tag), a->knob);
    Run(3);
    editor->Model().DeleteModule(a);
    EXPECT_EQ(editor->Model().CableCount(), 0);
    EXPECT_EQ(editor->Model().ControlForTag(tag), nullptr);
    EXPECT_EQ(editor->Model().eventList.Count(), 0);
    EXPECT_EQ(editor->Model().blockStartList.Count(), 0);
    EXPECT_EQ(editor->Model().modules.Count(), 2);
    EXPECT_EQ(b->input->in, 0.f);
    EXPECT_EQ(b->input->source, nullptr);
    // The moved module keeps a consistent position.
    for (int i = 0; i < editor->Model().modules.Count(); ++i)
        EXPECT_EQ(editor->Model().modules[i]->rackIndex, i);
    Run(3);
}

TEST_F(Engine, HostOutputsFollowTheActiveOutputModules) {
    Module* in = Add("SA01 2 From DAW");
    Module* out1 = Add("SA02 2 DAW");
    Module* out2 = Add("SA05 2 DAW 12db Amplifier");
    ASSERT_TRUE(in && out1 && out2);
    auto jack = [](Module* m, int i) { return RackModel::JackOf(m, i); };
    // Out L of SA01 (jack 1) to In L of both outputs (jack 1); knobs settle at 1 on SA02.
    editor->Model().SetControl(out1->rackIndex, 0, 1.f);
    editor->Model().SetControl(out1->rackIndex, 2, 1.f);
    static_cast<ModuleKnob*>(RackModel::SavedControlOf(out1, 0))->Settle();
    static_cast<ModuleKnob*>(RackModel::SavedControlOf(out1, 2))->Settle();
    editor->Model().Connect(jack(in, 1), jack(out1, 1), 1);
    EXPECT_EQ(editor->Model().DawOutputModules(), 1);
    std::vector<float> input(16, 0.5f);
    auto out = Run(16, input);
    EXPECT_EQ(out[0], 0.f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);

    // The amplifier enters later in the process list: it wins (default knobs: unity).
    editor->Model().Connect(jack(in, 1), jack(out2, 1), 1);
    EXPECT_EQ(editor->Model().DawOutputModules(), 2);
    out = Run(16, input);
    EXPECT_FLOAT_EQ(out[5], 0.5f);

    // Removing both output modules silences the host from the next block on.
    editor->Model().DeleteModule(out2);
    editor->Model().DeleteModule(out1);
    EXPECT_EQ(editor->Model().DawOutputModules(), 0);
    out = Run(16, input);
    for (float v : out) EXPECT_EQ(v, 0.f);
}

TEST_F(Engine, SampleRatesReachEveryModule) {
    auto* a = Insert(new PassModule(editor));
    auto* b = Insert(new PassModule(editor));
    plugin->setSampleRate(96000);
    plugin->setBlockSize(64);
    for (auto* m : {a, b}) {
        EXPECT_EQ(m->GetSampleRate(), 96000.f);
        EXPECT_EQ(m->GetDAWSampleRate(), 96000.f);
        EXPECT_EQ(m->GetSamplesPerMinute(), 96000.f * 60);
        EXPECT_EQ(m->GetDAWBlockSize(), 64);
        EXPECT_FLOAT_EQ(m->knob->smoothingDivisor, 96.f * 35);
    }
    // Nonsense rates are refused.
    plugin->setSampleRate(0.f);
    plugin->setSampleRate(std::nanf(""));
    EXPECT_EQ(a->GetSampleRate(), 96000.f);
}

}  // namespace
