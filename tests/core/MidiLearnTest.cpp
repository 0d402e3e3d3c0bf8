// MIDI learn: the next CC binds to the waiting knob, bound CCs move their knobs at the event's
// sample (also between oversampled sub-steps), and the bindings travel after the patch bytes
// where a reader of the patch alone passes them by.
#include <cstring>

#include "TestRack.h"
#include "patches/PatchFormat.h"

using namespace testrack;

namespace {

// Records its knob's value at every step, sub-steps included.
class KnobWatch : public Module {
public:
    explicit KnobWatch(SynEditor* editor)
        : Module(CRect(0, 0, 48, 291), editor->getFrame(), nullptr, &editor->Services()) {
        listener = editor;
        knob = AddKnob(23, 50, "gain", 0.f);
        ResetPatchPoints(0);
    }
    void ProcessSample() override { seen.push_back(knob->getValue()); }
    void ValueChanged(CControl* c) override { heard = c; }

    ModuleKnob* knob;
    std::vector<float> seen;
    CControl* heard = nullptr;
};

class MidiLearnRack : public Rack {
protected:
    void SetUp() override {
        Rack::SetUp();
        Quiet(editor);
    }
    MidiLearn& Learn() { return editor->Model().Learn(); }

    void Send(const std::vector<VstMidiEvent>& list) { SendEvents(plugin, list); }

    KnobWatch* Watch() {
        auto* w = Insert(new KnobWatch(editor));
        editor->Model().SetAlwaysOn(w, true);
        return w;
    }

    // The first saved control of a module that is no jack.
    static CControl* FirstKnob(Module* m) {
        for (int i = 0;; ++i) {
            CControl* c = RackModel::SavedControlOf(m, i);
            if (!c || !c->isTypeOf("PatchPoint")) return c;
        }
    }
};

// Learning takes the next CC on any channel, nothing else; a control keeps one CC and a CC
// moves one control.
TEST_F(MidiLearnRack, LearnTakesTheNextControllerOnly) {
    KnobWatch* a = Watch();
    KnobWatch* b = Watch();
    const int tagA = a->knob->getTag(), tagB = b->knob->getTag();
    Learn().Arm(tagA);
    // Notes, pitch bend and channel mode messages are no controllers to learn.
    Send({Midi(0, 0x95, 60, 100), Midi(0, 0xe5, 0, 64), Midi(0, 0xb5, 123, 0)});
    EXPECT_EQ(Learn().Armed(), tagA);
    Send({Midi(3, 0xb5, 74, 127), Midi(4, 0xb2, 74, 0)});
    MidiLearn::Binding found;
    ASSERT_TRUE(Learn().Find(tagA, found));
    EXPECT_EQ(found, (MidiLearn::Binding{tagA, 5, 74}));
    EXPECT_EQ(Learn().Armed(), MidiLearn::kNone);
    Run(8);
    // The learning CC moves its knob; the same CC on another channel is none of its business.
    EXPECT_FLOAT_EQ(a->knob->getValue(), 1.f);
    EXPECT_EQ(a->heard, a->knob);

    // b learns the same CC: a loses it. Learning again moves b to another CC.
    Learn().Arm(tagB);
    Send({Midi(0, 0xb5, 74, 10)});
    Learn().Arm(tagB);
    Send({Midi(0, 0xb0, 1, 10)});
    EXPECT_FALSE(Learn().Find(tagA, found));
    ASSERT_TRUE(Learn().Find(tagB, found));
    EXPECT_EQ(found, (MidiLearn::Binding{tagB, 0, 1}));
    EXPECT_EQ(Learn().All().size(), 1u);

    // A control that goes takes its binding with it: its tag may serve another control next.
    editor->Model().DeleteModule(b);
    EXPECT_TRUE(Learn().All().empty());
}

// A bound CC moves its knob at the event's sample: the module sees the old value up to it and
// the new one from it, in every sub-step of an oversampled host sample, whatever the events'
// order and however many come in one block.
TEST_F(MidiLearnRack, MovesLandOnTheirSample) {
    KnobWatch* w = Watch();
    const int tag = w->knob->getTag();
    ASSERT_TRUE(Learn().Bind({tag, 0, 7}));
    for (int factor : {1, 4}) {
        SCOPED_TRACE(factor);
        ASSERT_TRUE(editor->Model().SetOversamplingFactor(factor));
        w->seen.clear();
        Send({Midi(0, 0xb0, 7, 0)});
        Run(16);
        w->seen.clear();
        // Out of order on purpose; the frame past the block lands on its last sample.
        Send({Midi(300, 0xb0, 7, 127), Midi(100, 0xb0, 7, 63)});
        Send({Midi(40, 0xb0, 7, 127), Midi(900, 0xb0, 7, 31)});
        Run(512);
        ASSERT_EQ(w->seen.size(), (size_t)512 * factor);
        for (int s = 0; s < 512; ++s) {
            const float want = s < 40    ? 0.f
                               : s < 100 ? 1.f
                               : s < 300 ? 63 / 127.f
                               : s < 511 ? 1.f
                                         : 31 / 127.f;
            for (int k = 0; k < factor; ++k)
                ASSERT_FLOAT_EQ(w->seen[(size_t)(s * factor + k)], want) << s << " " << k;
        }
        // Nothing is left over for the next block.
        Run(4);
        EXPECT_FLOAT_EQ(w->knob->getValue(), 31 / 127.f);
    }
}

// More moves in a block than there is room for: the last value still arrives.
TEST_F(MidiLearnRack, AFloodOfMovesKeepsTheLastValue) {
    KnobWatch* w = Watch();
    ASSERT_TRUE(Learn().Bind({w->knob->getTag(), 2, 20}));
    std::vector<VstMidiEvent> flood;
    for (int i = 0; i < MidiLearn::kMaxMoves + 100; ++i)
        flood.push_back(Midi(i / 8, 0xb2, 20, i % 100));
    flood.push_back(Midi(200, 0xb2, 20, 111));
    Send(flood);
    Run(256);
    EXPECT_FLOAT_EQ(w->knob->getValue(), 111 / 127.f);
}

// ---- with the patch ---------------------------------------------------------------------------

class MidiLearnPatches : public MidiLearnRack {
protected:
    // A mixer with its first knob bound to CC 74 on channel 3.
    CControl* BoundMixer() {
        Module* mixer = Add("S101 Mixer");
        CControl* knob = FirstKnob(mixer);
        EXPECT_NE(knob, nullptr);
        EXPECT_TRUE(Learn().Bind({knob->getTag(), 2, 74}));
        return knob;
    }
    std::vector<uint8_t> Chunk(Kovatine* p) {
        void* data = nullptr;
        VstInt32 size = p->getChunk(&data, false);
        return {static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size};
    }
    // The patch codec alone on a chunk: what it reads after the prefix, and where that starts.
    static size_t DecodeChunk(const std::vector<uint8_t>& chunk, patches::PatchData& read) {
        std::string prefix, why;
        size_t offset = 0;
        EXPECT_TRUE(patches::SplitChunk(chunk.data(), chunk.size(), prefix, offset));
        EXPECT_EQ(patches::Decode(chunk.data() + offset, chunk.size() - offset, read, why),
                  patches::DecodeResult::kOk)
            << why;
        return offset;
    }
    // The patch bytes of a chunk: after its prefix, up to the last cable.
    static std::vector<uint8_t> PatchOnly(const std::vector<uint8_t>& chunk) {
        patches::PatchData p;
        const size_t offset = DecodeChunk(chunk, p);
        return {chunk.begin() + (long)offset, chunk.begin() + (long)(offset + p.length)};
    }
};

// A rack without bindings writes the patch alone; bindings follow it and come back through a
// host chunk into another instance, where the CC moves the same knob.
TEST_F(MidiLearnPatches, BindingsFollowThePatchThroughAChunk) {
    Add("S101 Mixer");
    std::vector<uint8_t> plain = Chunk(plugin);
    EXPECT_EQ(PatchOnly(plain).size() + 1 + std::strlen((const char*)plain.data()), plain.size());

    editor->Model().DeleteAllModules();
    CControl* knob = BoundMixer();
    std::vector<uint8_t> chunk = Chunk(plugin);
    std::vector<uint8_t> patch = PatchOnly(chunk);
    ASSERT_GT(chunk.size(), patch.size() + 1);

    auto* other = new Kovatine(HostCallback);
    other->open();
    other->setSampleRate(48000);
    Quiet(other->Editor());
    ASSERT_EQ(other->setChunk(chunk.data(), (VstInt32)chunk.size(), false), 1);
    std::vector<MidiLearn::Binding> want = {{knob->getTag(), 2, 74}};
    EXPECT_EQ(other->Editor()->Model().Learn().All(), want);
    EXPECT_EQ(Chunk(other), chunk);
    SendEvents(other, {Midi(0, 0xb2, 74, 127)});
    float l[8] = {}, r[8] = {};
    float* io[2] = {l, r};
    other->processReplacing(io, io, 8);
    EXPECT_FLOAT_EQ(other->Editor()->Model().ControlForTag(knob->getTag())->getValue(), 1.f);

    // A chunk without bindings clears them.
    ASSERT_EQ(other->setChunk(plain.data(), (VstInt32)plain.size(), false), 1);
    EXPECT_TRUE(other->Editor()->Model().Learn().All().empty());
    other->close();
    delete other;
}

// A reader that knows nothing of bindings: the patch codec alone reads a chunk with bindings,
// and writing back what it read gives the patch, which loads and plays.
TEST_F(MidiLearnPatches, AReaderWithoutBindingsKeepsThePatch) {
    BoundMixer();
    Add("SA02 2 DAW");
    std::vector<uint8_t> chunk = Chunk(plugin);
    patches::PatchData read;
    DecodeChunk(chunk, read);
    ASSERT_EQ(read.modules.size(), 2u);
    std::vector<uint8_t> rewritten = patches::Encode(read);
    EXPECT_EQ(rewritten, PatchOnly(chunk));
    ASSERT_TRUE(LoadPatchBytes(*editor, rewritten));
    EXPECT_EQ(editor->Model().modules.Count(), 2);
    EXPECT_TRUE(Learn().All().empty());
    Run(64);
}

// Damaged bindings cost the bindings only, with a message; bytes after the patch that are not
// bindings, or bindings of a later layout, are passed by like any other bytes there.
TEST_F(MidiLearnPatches, DamagedBindingsLoseOnlyTheBindings) {
    CControl* knob = BoundMixer();
    const int tag = knob->getTag();
    const std::vector<uint8_t> patch = PatchOnly(Chunk(plugin));
    auto trailer = [&](int layout, int count, std::vector<std::vector<int>> records) {
        std::vector<uint8_t> t = {'K', 'v', 'M', 'L'};
        patches::PutI32(t, layout);
        patches::PutI32(t, count);
        for (auto& rec : records) {
            patches::PutI32(t, rec[0]);
            t.push_back((uint8_t)rec[1]);
            t.push_back((uint8_t)rec[2]);
        }
        return t;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> after;
        bool damaged;
    };
    std::vector<uint8_t> cut = trailer(1, 1, {{tag, 2, 74}});
    cut.pop_back();
    const Case cases[] = {
        {"sound", trailer(1, 1, {{tag, 2, 74}}), false},
        {"not ours", {'x', 'y', 'z', 'z', 1, 2, 3}, false},
        {"later layout", trailer(2, 9, {}), false},
        {"cut off", cut, true},
        {"count too large", trailer(1, 1000000, {{tag, 2, 74}}), true},
        {"negative count", trailer(1, -1, {}), true},
        {"tag out of range", trailer(1, 1, {{1000, 2, 74}}), true},
        {"channel out of range", trailer(1, 1, {{tag, 16, 74}}), true},
        {"channel mode CC", trailer(1, 1, {{tag, 2, 121}}), true},
        {"a CC twice", trailer(1, 2, {{tag, 2, 74}, {tag + 1, 2, 74}}), true},
        {"a knob twice", trailer(1, 2, {{tag, 2, 74}, {tag, 3, 74}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Learn().Replace({});
        editor->messages.clear();
        std::vector<uint8_t> bytes = patch;
        bytes.insert(bytes.end(), c.after.begin(), c.after.end());
        ASSERT_TRUE(LoadPatchBytes(*editor, bytes));
        EXPECT_EQ(editor->Model().modules.Count(), 1);
        const bool bound = !Learn().All().empty();
        EXPECT_EQ(bound, std::string(c.what) == "sound");
        EXPECT_EQ(!editor->messages.empty() && editor->messages.back().title == "MIDI Learn",
                  c.damaged);
    }
}

}  // namespace
