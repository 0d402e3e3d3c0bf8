// Two racks for tests: a bare rack model with no plug-in (rack, cable and patch tests), and an
// in-process plug-in with a minimal host behind it (whatever needs the engine or the editor).
// Besides them, a pass-through module for racks whose timing a test wants to see.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/SynEditor.h"
#include "engine/Kovatine.h"
#include "framework/BuiltInModule.h"
#include "framework/HostServices.h"
#include "modules/common/PanelArt.h"
#include "patches/Patch.h"

namespace testrack {

struct Host {
    VstTimeInfo time{};
    bool timeAvailable = true;
    std::vector<std::pair<int, float>> automation;
    // Begin and end of user edits, in order: +1 + tag for a begin, -1 - tag for an end.
    std::vector<int> edits;
    int wantMidi = 0;
};

Host& CurrentHost();

// A MIDI message as a host sends it, `frame` samples into the next block.
VstMidiEvent Midi(int frame, int status, int data1, int data2);
// Hands the events to processEvents as one block, as a host does (empty: no call).
void SendEvents(Kovatine* plugin, const std::vector<VstMidiEvent>& events);
VstIntPtr VSTCALL HostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                               void* ptr, float opt);

// A module with one input, one output and a "gain" knob: out := in, counting its calls.
class PassModule : public Module {
public:
    explicit PassModule(RackModel& rack, bool registerEvents = false,
                        bool registerBlockStart = false);
    explicit PassModule(SynEditor* editor, bool registerEvents = false,
                        bool registerBlockStart = false)
        : PassModule(editor->Model(), registerEvents, registerBlockStart) {}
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

// A module's jack / control (a control that is no jack) by its panel label. A missing label
// fails the test, and so does one that several children share unless `nth` picks among them
// (0 is the first in panel order); the result is then null.
PatchPoint* Jack(Module* m, const char* label, int nth = -1);
CControl* Control(Module* m, const char* label, int nth = -1);

// Where a named control sits in the saved layout: its saved-control number and, for a jack,
// its jack number (-1: not a jack). The listing pins the layout; this pins the names on it.
struct SavedPlace {
    Module* m;
    CControl* control;
    int index, jack;
};
void ExpectSavedPlaces(std::initializer_list<SavedPlace> places);

// A panel's art has as many marks as expected, all inside a panel `width` wide.
void ExpectArtOnPanel(const panelart::Art& art, int width, size_t texts, size_t drawings);

// Puts a built module into the first row at `x`, which advances so nothing overlaps.
template <class M>
M* InsertAt(RackModel& rack, M* m, int& x, bool alwaysOnDefault = true) {
    EXPECT_TRUE(rack.InsertModule(m, x, 0, alwaysOnDefault));
    x += m->getWidth();
    return m;
}
// Builds one of our modules by name the same way; null when unknown.
Module* AddAt(RackModel& rack, const char* name, int& x);

// Equal bytes, or the first offset where they differ.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// A rack model with no plug-in and what modules need around it: a frame whose editor pointer
// leads the services to the model, a rack view of three rows, the services, a listener that
// hands a control's change to its module (no host to automate), the current preset and the
// messages patch operations report. SavePatch / LoadPatch / preset / messages mirror the
// editor's, so patch helpers serve both.
class BareModel final : public CControlListener, public patches::MessageSink {
public:
    explicit BareModel(std::string presetsFolder = "");
    ~BareModel() override;
    BareModel(const BareModel&) = delete;
    BareModel& operator=(const BareModel&) = delete;

    RackModel& Model() { return model; }
    bool SavePatch(const char* path, bool toFile);
    bool LoadPatch(const void* data, bool fromFile, size_t size);
    void valueChanged(CControl* control) override;
    void ShowMessage(const std::string& title, const std::string& text, int width) override;

    RackModel model{nullptr};
    HostServices services{};
    CFrame* frame;
    CViewContainer* rack;
    patches::PresetInfo preset;
    std::string presetsFolder;
    std::vector<SynEditor::Message> messages;
};

class BareRack : public ::testing::Test {
protected:
    template <class M>
    M* Insert(M* m, bool alwaysOnDefault = true) {
        return InsertAt(model, m, nextX, alwaysOnDefault);
    }
    Module* Add(const char* name) { return AddAt(model, name, nextX); }

    BareModel bare;
    RackModel& model = bare.model;
    int nextX = 0;
};

// The first module of a bare rack with the given name, as the class the test expects; null
// when there is none.
template <class M>
M* Find(BareModel& r, const char* name) {
    RackModel& m = r.Model();
    for (int i = 0; i < m.NumModules(); ++i)
        if (std::strcmp(m.modules[i]->GetName(), name) == 0) return static_cast<M*>(m.modules[i]);
    return nullptr;
}

// The patch bytes of a rack (its host chunk without the prefix), for a SynEditor or a
// BareModel.
template <class R>
std::vector<uint8_t> SavedPatch(R& r) {
    EXPECT_TRUE(r.SavePatch(nullptr, false));
    const auto& c = r.preset.chunk;
    auto nul = std::find(c.begin(), c.end(), 0);
    return std::vector<uint8_t>(nul == c.end() ? c.end() : nul + 1, c.end());
}
// A host chunk: the preset prefix, its NUL, the patch.
std::vector<uint8_t> ChunkOf(const std::string& prefix, const std::vector<uint8_t>& patch);
// Loads patch bytes as a host chunk behind `prefix`.
template <class R>
bool LoadPatchBytes(R& r, const std::vector<uint8_t>& patch, const std::string& prefix = "") {
    auto c = ChunkOf(prefix, patch);
    return r.LoadPatch(c.data(), false, c.size());
}

// Whatever the machine's "Config.ini" says, the editor's saves write no default author.
void Quiet(SynEditor* e);

class Rack : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a built module into the rack (x advances so nothing overlaps).
    template <class M>
    M* Insert(M* m, bool alwaysOnDefault = true) {
        return InsertAt(editor->Model(), m, nextX, alwaysOnDefault);
    }
    Module* Add(const char* name) { return AddAt(editor->Model(), name, nextX); }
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

// A rack whose tests set controls as the user does.
class ControlRack : public Rack {
protected:
    // A knob turned and arrived (no glide).
    static void Set(ModuleKnob* k, float v) {
        k->setValue(v);
        k->Settle();
    }
    // Any control: the value (a knob arrives at once), then the module's reaction.
    static void Set(Module* m, CControl* c, float v) {
        c->setValue(v);
        if (c->isTypeOf("ModuleKnob")) static_cast<ModuleKnob*>(c)->Settle();
        m->ValueChanged(c);
    }
    // A cable on the jack, so the module sees it connected; the test writes its value.
    void Plug(PatchPoint* jack) {
        editor->Model().Connect(Insert(new HoldModule(editor))->output, jack, 1);
    }
};

}  // namespace testrack
