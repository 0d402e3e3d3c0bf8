// An in-process plug-in with a minimal host behind it, and a pass-through module for racks
// whose timing a test wants to see.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/SynEditor.h"
#include "engine/Kovatine.h"
#include "framework/BuiltInModule.h"

namespace testrack {

struct Host {
    VstTimeInfo time{};
    bool timeAvailable = true;
    std::vector<std::pair<int, float>> automation;
    int wantMidi = 0;
};

Host& CurrentHost();
VstIntPtr VSTCALL HostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                               void* ptr, float opt);

// A module with one input, one output and a "gain" knob: out := in, counting its calls.
class PassModule : public Module {
public:
    PassModule(SynEditor* editor, bool registerEvents = false, bool registerBlockStart = false);
    void ProcessSample() override {
        ++samples;
        output->out = input->in;
    }
    void ProcessEvents(VstEvents* e) override { events += e->numEvents; }
    void StartBlock(int frames) override {
        ++blocks;
        lastBlock = frames;
    }
    void ValueChanged(CControl* c) override { lastChanged = c; }
    const char* GetName() override { return "Test Pass"; }

    PatchPoint* input;
    PatchPoint* output;
    ModuleKnob* knob;
    int samples = 0, events = 0, blocks = 0, lastBlock = 0;
    CControl* lastChanged = nullptr;
};

// A source whose output holds whatever the test puts there.
class HoldModule : public Module {
public:
    explicit HoldModule(SynEditor* editor);
    PatchPoint* output;
};

// A source whose output is a counter 1, 2, 3, ... one step per call.
class RampModule : public Module {
public:
    explicit RampModule(SynEditor* editor);
    void ProcessSample() override { output->out = (float)++count; }
    PatchPoint* output;
    int count = 0;
};

// Records what reaches its inputs, one entry per call (a cable behind its source).
class Recorder : public Module {
public:
    Recorder(SynEditor* editor, int inputs)
        : Module(CRect(0, 0, 24, 291), editor->getFrame(), nullptr, &editor->Services()),
          values(inputs) {
        listener = editor;
        for (int i = 0; i < inputs; ++i) jacks.push_back(AddInput(11, 20 + 20 * i, "In"));
    }
    void ProcessSample() override {
        for (size_t i = 0; i < jacks.size(); ++i) values[i].push_back(jacks[i]->in);
    }
    std::vector<PatchPoint*> jacks;
    std::vector<std::vector<float>> values;
};

// The panel labels of a module's controls in child order; `missing` stands for a control
// without one.
std::vector<std::string> PanelLabels(Module* m, const char* missing);

class Rack : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a built module into the rack (x advances so nothing overlaps).
    template <class M>
    M* Insert(M* m, bool alwaysOnDefault = true) {
        EXPECT_TRUE(editor->Model().InsertModule(m, nextX, 0, alwaysOnDefault));
        nextX += m->getWidth();
        return m;
    }
    Module* Add(const char* name) {
        Module* m = editor->Model().NewModule(name, "Dunmarrow", nextX, 0);
        if (m) nextX += m->getWidth();
        return m;
    }
    // A source held at `value`, cabled into `input`.
    HoldModule* Feed(PatchPoint* input, float value = 0.f) {
        auto* h = Insert(new HoldModule(editor));
        h->output->out = value;
        editor->Model().Connect(h->output, input, 1);
        return h;
    }
    // Records the given outputs, one cable each.
    Recorder* Probe(std::initializer_list<PatchPoint*> outputs) {
        auto* r = Insert(new Recorder(editor, (int)outputs.size()));
        int i = 0;
        for (PatchPoint* o : outputs) editor->Model().Connect(o, r->jacks[i++], 1);
        return r;
    }
    // Feeds NaN and infinities into every input of the module, then good values for `settle`
    // samples: every output must be finite again.
    void ExpectRecoversFromBrokenInputs(Module* m, int settle);
    // Runs one block of `frames` with the given stereo input; returns the stereo output.
    std::vector<float> Run(int frames, const std::vector<float>& inL = {},
                           const std::vector<float>& inR = {}, std::vector<float>* outR = nullptr);

    Kovatine* plugin = nullptr;
    SynEditor* editor = nullptr;
    int nextX = 0;
};

}  // namespace testrack
