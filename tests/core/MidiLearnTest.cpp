// MIDI learn: the next CC binds to the waiting knob, bound CCs move their knobs at the event's
// sample (also between oversampled sub-steps).
#include "TestRack.h"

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

VstMidiEvent Midi(int frame, int status, int data1, int data2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = frame;
    e.midiData[0] = (char)status;
    e.midiData[1] = (char)data1;
    e.midiData[2] = (char)data2;
    return e;
}

class MidiLearnRack : public Rack {
protected:
    void SetUp() override {
        Rack::SetUp();
        Quiet(editor);
    }
    MidiLearn& Learn() { return editor->Model().Learn(); }

    void Send(std::vector<VstMidiEvent> list) {
        // VstEvents ends in a two-pointer array: room for the rest after it, as hosts do.
        std::vector<VstIntPtr> block(2 + list.size() + 2);
        auto* events = reinterpret_cast<VstEvents*>(block.data());
        events->numEvents = (VstInt32)list.size();
        for (size_t i = 0; i < list.size(); ++i)
            events->events[i] = reinterpret_cast<VstEvent*>(&list[i]);
        plugin->processEvents(events);
    }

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

}  // namespace
