/*
 * Builds the two test racks and their helpers. The bare rack owns a frame, a rack view of three
 * rows and the host services, but no plug-in. The plug-in fixture opens the engine against one
 * static host, whose callback records automation, begin and end edits, and MIDI requests. The
 * frame is built with the BareModel as its editor pointer, and ModelOf turns that pointer back
 * into the model, which is how filled services reach it. Both racks acquire the shared bitmaps
 * when set up and release them when torn down, so the two calls stay paired.
 */
#include "TestRack.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/SharedResources.h"
#include "resources/EmbeddedResources.h"

namespace testrack {

namespace {

// A plain cast of the opaque pointer. It only yields a usable object for a pointer that came from
// a BareModel, such as the editor pointer the constructor gives the frame.
BareModel* Bare(void* e) {
    return static_cast<BareModel*>(e);
}

// The lookup handed to rack_services::Fill, so the services find the model from that same pointer.
RackModel& ModelOf(void* e) {
    return Bare(e)->model;
}

}  // namespace

// Creates the named module in row 0 at x, then moves x past it so the next module starts where
// this one ends. For example, x = 0 and a 96-wide module leave x at 96. An unknown name gives null
// and leaves x unchanged.
Module* AddAt(RackModel& rack, const char* name, int& x) {
    Module* m = rack.NewModule(name, "Dunmarrow", x, 0);
    if (m) x += m->getWidth();
    return m;
}

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Compares the shared prefix first, so a mismatch inside it is reported at its offset even
    // when the sizes also differ. For example, {1,2,3} against {1,9} reports byte 1, while {1,2}
    // against {1,2,3} reports sizes 2 vs 3.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure()
                   << "differ at byte " << i << ": " << (int)a[i] << " vs " << (int)b[i];
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " vs " << b.size();
    return ::testing::AssertionSuccess();
}

// Lays out the prefix bytes, one NUL, then the patch. For example, prefix "ab" and patch {7} give
// {'a','b',0,7}. SavedPatch splits at the first NUL, so a prefix must itself hold no NUL for the
// round trip to work.
std::vector<uint8_t> ChunkOf(const std::string& prefix, const std::vector<uint8_t>& patch) {
    std::vector<uint8_t> c(prefix.begin(), prefix.end());
    c.push_back(0);
    c.insert(c.end(), patch.begin(), patch.end());
    return c;
}

// The order matters. Resources and shared bitmaps must exist before any module is built. The
// services are filled before Attach hands them to the model. The rows are added only after Attach.
// The rack view starts at the side panel's width, is one rack wide, and has zero height here.
BareModel::BareModel(std::string presetsFolder) : presetsFolder(std::move(presetsFolder)) {
    InstallEmbeddedResources();
    // Test modules are built outside the catalogue: they need the shared bitmaps too.
    shared::acquire();
    rack_services::Fill<ModelOf>(services);
    frame = new CFrame(CRect(0, 0, SynEditor::kEditorWidth, 600), nullptr, this);
    rack = new CViewContainer(
        CRect(SynEditor::kSideWidth, 0, SynEditor::kSideWidth + RackModel::kRackWidth, 0), frame);
    frame->addView(rack);
    // The model gets this object as its control listener, so valueChanged below receives every
    // control change in the rack.
    model.Attach(frame, rack, &services, this, nullptr);
    for (int i = 0; i < 3; ++i) model.AddRow();
}

BareModel::~BareModel() {
    // Modules are views of the rack: they go before the frame does.
    model.Clear();
    // The rack view went in as the frame's child, so forgetting the frame drops both. The modules
    // were already removed by Clear.
    frame->forget();
    // Balances the acquire in the constructor.
    shared::release();
}

// Uses the same patch routines as the editor, with this object as the message sink, so any report
// lands in messages.
bool BareModel::SavePatch(const char* path, bool toFile) {
    return patches::Save(model, preset, presetsFolder, path, toFile, *this);
}

bool BareModel::LoadPatch(const void* data, bool fromFile, size_t size) {
    return patches::Load(model, preset, presetsFolder, data, fromFile, size, *this);
}

// With no host to automate, a change goes straight to the module that holds the control. A control
// whose parent is not a Module is ignored.
void BareModel::valueChanged(CControl* control) {
    CView* parent = control->getParentView();
    if (parent && parent->isTypeOf("Module")) static_cast<Module*>(parent)->ValueChanged(control);
}

// Keeps every message in arrival order, so a test can check what a patch operation reported and
// its width.
void BareModel::ShowMessage(const std::string& title, const std::string& text, int width) {
    messages.push_back({title, text, width});
}

// One host for the whole test binary, built on first use. Rack::SetUp resets it for each test, so
// recorded calls never carry over.
Host& CurrentHost() {
    static Host host;
    return host;
}

// Answers the few host calls the plug-in makes and returns 0 for any other opcode. Time info is
// returned only while timeAvailable is set, which lets a test play a host with no transport. Edits
// are logged with a sign so tag 0 still shows: a begin on tag 0 logs 1 and its end logs -1; tag 3
// logs 4 and -4.
VstIntPtr VSTCALL HostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                               float opt) {
    Host& h = CurrentHost();
    switch (opcode) {
        case audioMasterVersion:
            return 2400;
        case audioMasterGetTime:
            return h.timeAvailable ? reinterpret_cast<VstIntPtr>(&h.time) : 0;
        case audioMasterAutomate:
            h.automation.emplace_back(index, opt);
            return 1;
        case audioMasterBeginEdit:
            h.edits.push_back(1 + index);
            return 1;
        case audioMasterEndEdit:
            h.edits.push_back(-1 - index);
            return 1;
        case audioMasterWantMidi:
            ++h.wantMidi;
            return 1;
        default:
            return 0;
    }
}

VstMidiEvent Midi(int frame, int status, int data1, int data2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(e);
    e.deltaFrames = frame;
    e.midiData[0] = (char)status;
    e.midiData[1] = (char)data1;
    e.midiData[2] = (char)data2;
    return e;
}

void SendEvents(Kovatine* plugin, const std::vector<VstMidiEvent>& events) {
    // Copies the events, so the pointers put into the block stay valid for the whole processEvents
    // call even when the caller's vector is a temporary.
    std::vector<VstMidiEvent> copies(events);
    // VstEvents ends in a two-pointer array: the rest follow it.
    std::vector<char> storage(sizeof(VstEvents) + sizeof(VstEvent*) * (copies.size() + 2));
    auto* block = reinterpret_cast<VstEvents*>(storage.data());
    block->numEvents = (VstInt32)copies.size();
    for (size_t i = 0; i < copies.size(); ++i)
        block->events[i] = reinterpret_cast<VstEvent*>(&copies[i]);
    if (!copies.empty()) plugin->processEvents(block);
}

// A 48 by 291 panel whose listener is the rack's, so its knob reaches the rack's valueChanged.
// ResetPatchPoints runs last, after all three controls exist.
PassModule::PassModule(RackModel& rack, bool registerEvents, bool registerBlockStart)
    : Module(CRect(0, 0, 48, 291), rack.Frame(), nullptr, rack.Services()) {
    listener = rack.Listener();
    knob = AddKnob(23, 50, "gain", 0.5f);
    input = AddInput(23, 100, "In");
    output = AddOutput(23, 200, "Out");
    if (registerEvents) RegisterForEvents();
    if (registerBlockStart) RegisterForBlockStart();
    ResetPatchPoints(0);
}

RampModule::RampModule(SynEditor* editor)
    : Module(CRect(0, 0, 24, 291), editor->getFrame(), nullptr, &editor->Services()) {
    listener = editor;
    output = AddOutput(11, 100, "Out");
}

// A 24-wide panel with one output and no ProcessSample of its own; the value a test writes to
// output->out is what cables pick up.
HoldModule::HoldModule(SynEditor* editor)
    : Module(CRect(0, 0, 24, 291), editor->getFrame(), nullptr, &editor->Services()) {
    listener = editor;
    output = AddOutput(11, 100, "Out");
}

// Resets the host first, so no automation or edit log leaks from an earlier test. Then it sets 120
// BPM at 48 kHz, playing with a valid position. This must be in place before the plug-in is built,
// because the callback is handed over at construction.
void Rack::SetUp() {
    Host& h = CurrentHost();
    h = Host{};
    h.time.tempo = 120;
    h.time.sampleRate = 48000;
    h.time.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
    plugin = new Kovatine(HostCallback);
    plugin->open();
    // 48 kHz and 512-sample blocks; tests compute sample counts from that rate.
    plugin->setSampleRate(48000);
    plugin->setBlockSize(512);
    editor = plugin->Editor();
    // Test modules are built outside the catalogue: they need the shared bitmaps too.
    shared::acquire();
}

// Closes before deleting, then releases the bitmaps taken in SetUp.
void Rack::TearDown() {
    plugin->close();
    delete plugin;
    shared::release();
}

void Quiet(SynEditor* e) {
    e->options.defaultAuthor.clear();
    e->options.overwriteAuthor = false;
    e->preset = patches::PresetInfo{};
}

// The inputs are padded with zeros or cut to frames. For example, Run(4, {1}) feeds 1,0,0,0 on the
// left and silence on the right. The outputs start at -99, so any sample the plug-in leaves
// unwritten stands out. Only the left output is returned; the right one is copied out when outR is
// given.
std::vector<float> Rack::Run(int frames, const std::vector<float>& inL,
                             const std::vector<float>& inR, std::vector<float>* outR) {
    std::vector<float> l(inL), r(inR), oL(frames, -99.f), oR(frames, -99.f);
    l.resize(frames, 0.f);
    r.resize(frames, 0.f);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {oL.data(), oR.data()};
    plugin->processReplacing(in, out, frames);
    if (outR) *outR = oR;
    return oL;
}

// Only CControl children are listed, in child order, so a label's position matches its panel
// order. A null label becomes missing.
std::vector<std::string> PanelLabels(Module* m, const char* missing) {
    std::vector<std::string> labels;
    for (CView* child : m->getChildren())
        if (child->isTypeOf("CControl")) {
            const char* l = m->PanelLabel(child);
            labels.push_back(l ? l : missing);
        }
    return labels;
}

namespace {

// The children of `m` that `wanted` accepts and whose panel label is `label`; the nth of them,
// or null after a failure that says why.
template <class T, class Wanted>
T* Labelled(Module* m, const char* label, int nth, const char* what, Wanted wanted) {
    // Collects every match in child order before choosing, so the count is known for the failure
    // messages.
    std::vector<T*> found;
    for (CView* child : m->getChildren())
        if (wanted(child)) {
            const char* l = m->PanelLabel(child);
            if (l && std::strcmp(l, label) == 0) found.push_back(static_cast<T*>(child));
        }
    if (found.empty()) {
        ADD_FAILURE() << m->GetName() << " has no " << what << " labelled \"" << label << "\"";
        return nullptr;
    }
    // Without an index, a shared label fails instead of quietly picking the first.
    if (nth < 0 && found.size() > 1) {
        ADD_FAILURE() << m->GetName() << " has " << found.size() << " " << what << "s labelled \""
                      << label << "\": give an index";
        return nullptr;
    }
    // A negative nth with exactly one match picks it. For example, with two "CV" jacks, nth = 1
    // gives the second and nth = 2 fails with "has only 2".
    const size_t i = nth < 0 ? 0 : (size_t)nth;
    if (i >= found.size()) {
        ADD_FAILURE() << m->GetName() << " has only " << found.size() << " " << what
                      << "s labelled \"" << label << "\"";
        return nullptr;
    }
    return found[i];
}

}  // namespace

PatchPoint* Jack(Module* m, const char* label, int nth) {
    return Labelled<PatchPoint>(m, label, nth, "jack",
                                [](CView* v) { return v->isTypeOf("PatchPoint"); });
}

CControl* Control(Module* m, const char* label, int nth) {
    return Labelled<CControl>(m, label, nth, "control", [](CView* v) {
        // Jacks pass the CControl check too, so they are excluded to keep a knob and a jack with
        // the same label apart.
        return v->isTypeOf("CControl") && !v->isTypeOf("PatchPoint");
    });
}

void ExpectSavedPlaces(std::initializer_list<SavedPlace> places) {
    for (const auto& p : places) {
        // Traces each entry by module name and saved index, so a failure shows which place broke.
        // The jack check runs only for a jack number of 0 or more.
        SCOPED_TRACE(testing::Message() << p.m->GetName() << " " << p.index);
        EXPECT_EQ(RackModel::SavedControlOf(p.m, p.index), p.control);
        if (p.jack >= 0) {
            EXPECT_EQ(RackModel::JackOf(p.m, p.jack), p.control);
        }
    }
}

// Each text must start inside a width by 291 panel and be non-empty. Each drawing's extent x ± w/2
// must fit the width, with at least two points in 0..1 on both axes. For example, width 48 and a
// drawing at x 40 with w 20 fails, because 40 + 10 exceeds 48.
void ExpectArtOnPanel(const panelart::Art& art, int width, size_t texts, size_t drawings) {
    EXPECT_EQ(art.texts.size(), texts);
    EXPECT_EQ(art.drawings.size(), drawings);
    for (const auto& t : art.texts) {
        EXPECT_TRUE(t.x >= 0 && t.x < width && t.y >= 0 && t.y < 291) << t.text;
        EXPECT_GT(std::strlen(t.text), 0u);
    }
    for (const auto& d : art.drawings) {
        EXPECT_TRUE(d.x - d.w / 2 >= 0 && d.x + d.w / 2 <= width) << d.x;
        EXPECT_GE(d.points.size(), 2u);
        for (const auto& p : d.points) EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1);
    }
}

void Rack::ExpectRecoversFromBrokenInputs(Module* m, int settle) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<HoldModule*> feeds;
    std::vector<PatchPoint*> outs;
    // Walks jack numbers until JackOf returns null. Each input is held at 0.3 and each output gets
    // its own recorder input.
    for (int j = 0;; ++j) {
        PatchPoint* jack = RackModel::JackOf(m, j);
        if (!jack) break;
        if (jack->kind == PatchPoint::kInput)
            feeds.push_back(Feed(jack, 0.3f));
        else
            outs.push_back(jack);
    }
    auto* probe = Insert(new Recorder(editor, (int)outs.size()));
    for (size_t i = 0; i < outs.size(); ++i) editor->Model().Connect(outs[i], probe->jacks[i], 1);
    // Each bad value is held for 50 samples and then followed by 50 good ones. The good values
    // come from the same feeds, so a module that keeps a non-finite state shows it afterwards.
    for (float bad : {nan, inf, -inf, nan}) {
        for (auto* f : feeds) f->output->out = bad;
        Run(50);
        for (auto* f : feeds) f->output->out = 0.3f;
        Run(50);
    }
    // Only the last recorded value of each output must be finite, after settle samples at 0.2.
    for (auto* f : feeds) f->output->out = 0.2f;
    Run(settle);
    for (size_t i = 0; i < outs.size(); ++i)
        EXPECT_TRUE(std::isfinite(probe->values[i].back())) << "output " << i;
}

}  // namespace testrack
