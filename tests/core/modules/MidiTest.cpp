// MIDI to CV and voice distribution: SD02 MIDI-CV/Sync and SD05 MIDI Poly Chainer fed by a
// MIDI link source.
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "TestRack.h"
#include "modules/midi/SD02MCVS.h"
#include "modules/midi/SD05MPC.h"

using namespace testrack;

namespace {

// A MIDI link source: one queued message per call, nothing once the queue is empty.
class MidiSource : public Module {
public:
    explicit MidiSource(SynEditor* editor)
        : Module(CRect(0, 0, 48, 291), editor->getFrame(), nullptr, &editor->Services()) {
        listener = editor;
        output = AddMidiOutput(23, 100, "MIDI");
    }
    void ProcessSample() override {
        if (queue.empty()) {
            WriteMidi(output->out, 0);
            return;
        }
        auto m = queue.front();
        queue.pop_front();
        WriteMidi(output->out, m[0], m[1], m[2]);
    }
    void Send(uint8_t s, uint8_t d1 = 0, uint8_t d2 = 0) { queue.push_back({s, d1, d2}); }
    PatchPoint* output;
    std::deque<std::array<uint8_t, 3>> queue;
};

class Midi : public ControlRack {
protected:
    void SetUp() override {
        ControlRack::SetUp();
        cv = static_cast<SD02MCVS*>(Add("SD02 MIDI-CV/Sync"));
        source = Insert(new MidiSource(editor));
        editor->Model().Connect(source->output, cv->midiIn, 7);
    }
    // Sends one message and runs until SD02 has handled it.
    void Send(uint8_t s, uint8_t d1 = 0, uint8_t d2 = 0) {
        source->Send(s, d1, d2);
        Run(2);
    }
    float Note() const { return cv->noteOut->out; }
    float Gate() const { return cv->gateOut->out; }
    SD02MCVS* cv;
    MidiSource* source;
};

TEST_F(Midi, NoteStackAndRetrigger) {
    Send(0x90, 60, 127);
    EXPECT_EQ(Gate(), 1.f);
    EXPECT_EQ(Note(), 0.f);
    EXPECT_EQ(cv->velocityOut->out, 1.f);
    // A second note in Multi mode drops the gate for exactly one sample.
    source->Send(0x90, 72, 64);
    Run(1);
    Run(1);
    EXPECT_EQ(Gate(), 0.f);
    EXPECT_FLOAT_EQ(Note(), 0.1f);
    EXPECT_FLOAT_EQ(cv->velocityOut->out, 64.f / 127.f);
    Run(1);
    EXPECT_EQ(Gate(), 1.f);
    // Releasing it returns to 60 without a new gate.
    Send(0x80, 72, 0);
    EXPECT_EQ(Note(), 0.f);
    EXPECT_EQ(Gate(), 1.f);
    // Released notes inside the stack are skipped.
    Send(0x90, 64, 100);
    Send(0x90, 67, 100);
    Run(2);
    Send(0x90, 64, 0);  // note-on with velocity 0 is a note-off
    EXPECT_FLOAT_EQ(Note(), 7.f / 120.f);
    Send(0x80, 67, 0);
    EXPECT_EQ(Note(), 0.f);
    EXPECT_EQ(Gate(), 1.f);
    Send(0x80, 60, 0);
    EXPECT_EQ(Gate(), 0.f);
    EXPECT_EQ(cv->currentNote, SD02MCVS::kNoNote);

    // Single mode keeps the gate up on legato notes.
    Set(cv, cv->singleMulti, 0.f);
    Send(0x90, 60, 100);
    source->Send(0x90, 62, 100);
    for (int i = 0; i < 4; ++i) {
        Run(1);
        EXPECT_EQ(Gate(), 1.f);
    }
}

TEST_F(Midi, RetriggerGapAndAllNotesOff) {
    Send(0xB0, 80, 10);  // 10 ms
    EXPECT_EQ(cv->retriggerGap, 480);
    Send(0x90, 60, 100);
    source->Send(0x90, 62, 100);
    Run(2);
    EXPECT_EQ(Gate(), 0.f);
    Run(479);
    EXPECT_EQ(Gate(), 0.f);  // low for 480 samples
    Run(1);
    EXPECT_EQ(Gate(), 1.f);
    Send(0xB0, 123, 0);
    EXPECT_EQ(Gate(), 0.f);
    EXPECT_EQ(cv->top, -1);
    Send(0x80, 62, 0);
    Send(0x80, 60, 0);
    Send(0x90, 48, 100);  // a fresh note: gate at once, no retrigger
    EXPECT_EQ(Gate(), 1.f);
    EXPECT_FLOAT_EQ(Note(), -0.1f);
}

TEST_F(Midi, DataBytesAreSevenBit) {
    Send(0x90, 60 | 0x80, 127 | 0x80);
    EXPECT_EQ(Note(), 0.f);
    EXPECT_EQ(cv->currentNote, 60);
    EXPECT_EQ(cv->velocityOut->out, 1.f);
    Send(0x80, 60 | 0x80, 0);
    EXPECT_EQ(Gate(), 0.f);
}

TEST_F(Midi, GlideAndSlide) {
    Set(cv->glide, 0.5f);  // a full glide lasts 6 * 0.5^3 = 0.75 s
    cv->ValueChanged(cv->glide);
    Set(cv, cv->offSlide, 0.f);  // Off: the first note jumps
    Send(0x90, 72, 100);
    EXPECT_FLOAT_EQ(Note(), 0.1f);
    Send(0x90, 84, 100);
    Run(18000 - 2);
    EXPECT_NEAR(Note(), 0.15f, 0.001f);
    Run(17990);
    EXPECT_LT(Note(), 0.2f);
    Run(20);
    EXPECT_EQ(Note(), 0.2f);
    // Slide on: even the first note of a phrase glides from where Note is.
    Send(0xB0, 123, 0);
    Set(cv, cv->offSlide, 1.f);
    Send(0x90, 60, 100);
    EXPECT_GT(Note(), 0.19f);
    // Glide mode set by controller 81: a constant rate of 10 / (1 - g) semitones per second.
    Send(0xB0, 81, 1);
    Run(4800);  // 0.1 s at 20 semitones per second: 2 semitones
    EXPECT_NEAR(Note(), 0.2f - 2.f / 120.f, 0.001f);
}

TEST_F(Midi, PitchBendRange) {
    struct Case {
        float range;
        uint8_t lsb, msb;
        float pitch;
    } cases[] = {{0.f, 127, 127, 1.f / 120},
                 {0.f, 0, 0, -1.f / 120},
                 {1.f, 127, 127, 77.f / 120},
                 {0.5f, 0, 64, 0.f},
                 {0.5f, 127, 127, 20.f / 120}};
    for (const auto& c : cases) {
        Set(cv->range, c.range);
        cv->ValueChanged(cv->range);
        Send(0xE0, c.lsb, c.msb);
        Run(20000);
        EXPECT_FLOAT_EQ(cv->pitchOut->out, c.pitch) << c.range << " " << (int)c.msb;
    }
}

TEST_F(Midi, ControllersClockAndReset) {
    Send(0xB0, 1, 64);
    Run(20000);
    EXPECT_NEAR(cv->modOut->out, 8192.f / 16383.f, 1e-6);
    Send(0xB0, 7, 64);
    Send(0x90, 60, 127);
    EXPECT_NEAR(cv->velocityOut->out, 8192.f / 16383.f, 1e-6);

    // Clock every 1000 samples: pulses of 300.
    for (int k = 0; k < 4; ++k) {
        source->Send(0xF8);
        Run(1000);
    }
    Run(1);
    EXPECT_EQ(cv->clockPulse, 300);
    source->Send(0xF8);
    Run(2);
    EXPECT_EQ(cv->clockOut->out, 1.f);
    Run(298);
    EXPECT_EQ(cv->clockOut->out, 1.f);
    Run(2);
    EXPECT_EQ(cv->clockOut->out, 0.f);
    struct {
        uint8_t status;
        float reset;
    } transport[] = {{0xFA, 0.f}, {0xFC, 1.f}, {0xFB, 0.f}};
    for (auto t : transport) {
        Send(t.status);
        EXPECT_EQ(cv->resetOut->out, t.reset) << (int)t.status;
        EXPECT_EQ(cv->resetLight->getValue(), t.reset);
    }
}

TEST_F(Midi, PresetStateAndOldVersions) {
    Send(0xB0, 81, 3);
    Send(0xB0, 80, 20);
    Send(0xB0, 7, 100);
    Send(0xB0, 1, 30);
    Set(cv->glide, 0.4f);
    Set(cv, cv->offSlide, 0.f);
    const int size = cv->GetPresetSize();
    EXPECT_EQ(size, cv->GetControlsValuesSize() + 13);
    std::vector<char> saved(size);
    cv->SavePreset(saved.data(), size);

    auto* copy = static_cast<SD02MCVS*>(Add("SD02 MIDI-CV/Sync"));
    copy->LoadPreset(saved.data(), size, 1002);
    EXPECT_EQ(copy->glideMode, 3);
    EXPECT_EQ(copy->retriggerGapMs, 20);
    EXPECT_EQ(copy->retriggerGap, 960);
    EXPECT_EQ(copy->velocityScale, cv->velocityScale);
    EXPECT_EQ(copy->modTarget, cv->modTarget);
    EXPECT_EQ(copy->slide, 0);

    auto* old = static_cast<SD02MCVS*>(Add("SD02 MIDI-CV/Sync"));
    old->LoadPreset(saved.data(), size, 1001);
    EXPECT_EQ(old->offSlide->getValue(), 1.f);
    EXPECT_EQ(old->slide, 127);
    EXPECT_NEAR(old->glide->getValue(), 0.4f * 1.18563110149669f, 1e-6);

    // A short block keeps what it cannot hold; insane values take safe ones.
    auto* shortOne = static_cast<SD02MCVS*>(Add("SD02 MIDI-CV/Sync"));
    shortOne->LoadPreset(saved.data(), size - 8, 1002);
    EXPECT_EQ(shortOne->retriggerGapMs, 20);
    EXPECT_EQ(shortOne->velocityScale, 1.f);
    const int at = cv->GetControlsValuesSize();
    int32_t gap = -5;
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(saved.data() + at + 1, &gap, 4);
    std::memcpy(saved.data() + at + 5, &nan, 4);
    shortOne->LoadPreset(saved.data(), size, 1002);
    EXPECT_EQ(shortOne->retriggerGapMs, 0);
    EXPECT_EQ(shortOne->retriggerGap, 1);
    EXPECT_EQ(shortOne->velocityScale, 1.f);
}

// SD05 with its first outputs cabled to SD02 voices and recorded.
class Chain : public ControlRack {
protected:
    void Build(int outputs) {
        chainer = static_cast<SD05MPC*>(Add("SD05 MIDI Poly Chainer"));
        source = Insert(new MidiSource(editor));
        editor->Model().Connect(source->output, chainer->midiIn, 7);
        for (int k = 0; k < outputs; ++k) {
            voices.push_back(static_cast<SD02MCVS*>(Add("SD02 MIDI-CV/Sync")));
            editor->Model().Connect(chainer->outs[k], voices.back()->midiIn, 7);
        }
        std::vector<PatchPoint*> outs(chainer->outs, chainer->outs + outputs);
        probe = Insert(new Recorder(editor, outputs));
        for (int k = 0; k < outputs; ++k) editor->Model().Connect(outs[k], probe->jacks[k], 1);
    }
    // Sends one message; the outputs (numbered from 1) that carried it, each for exactly one
    // sample, as a string.
    std::string Route(uint8_t s, uint8_t d1, uint8_t d2) {
        for (auto& v : probe->values) v.clear();
        source->Send(s, d1, d2);
        Run(4);
        std::string to;
        const unsigned char sent[3] = {s, d1, d2};
        for (size_t k = 0; k < probe->values.size(); ++k) {
            int samples = 0;
            for (float v : probe->values[k])
                if (MidiBytes(v)[0] != 0) {
                    ++samples;
                    EXPECT_EQ(std::memcmp(MidiBytes(v), sent, 3), 0) << "output " << k + 1;
                }
            EXPECT_LE(samples, 1) << "output " << k + 1;
            if (samples) to += (char)('1' + k);
        }
        return to;
    }
    SD05MPC* chainer;
    MidiSource* source;
    Recorder* probe;
    std::vector<SD02MCVS*> voices;
};

TEST_F(Chain, AllocationAndRelease) {
    struct Step {
        uint8_t s, d1, d2;
        const char* to;
    };
    struct Case {
        const char* name;
        int outputs;
        int channel;
        std::vector<Step> steps;
    } cases[] = {
        // The search starts after the last output used (output 1 at start); with every output
        // busy the one after the last used takes the note over.
        {"three voices",
         3,
         0,
         {{0x90, 60, 100, "2"},
          {0x90, 64, 100, "3"},
          {0x90, 67, 100, "1"},
          {0x90, 72, 100, "2"},
          {0x80, 64, 0, "3"},
          {0x90, 60, 0, "2"},
          {0x80, 50, 0, ""},  // not sounding: nowhere
          {0x80, 72, 0, "2"},
          {0x80, 67, 0, "1"}}},
        {"repeated note",
         2,
         0,
         {{0x90, 60, 100, "2"},
          {0x90, 60, 90, "1"},
          {0x90, 60, 80, "2"},
          {0xA0, 60, 30, "1"},  // pressure goes to the first holder and keeps the note
          {0x80, 60, 0, "1"},
          {0x80, 60, 0, "2"},
          {0x80, 60, 0, "2"},
          {0x80, 60, 0, ""}}},
        {"more notes than voices",
         2,
         0,
         {{0x90, 60, 100, "2"},
          {0x90, 62, 100, "1"},
          {0x90, 64, 100, "2"},
          {0x90, 65, 100, "1"},
          {0x80, 60, 0, "2"},
          {0x80, 62, 0, "1"},
          {0x80, 64, 0, "2"},
          {0x80, 65, 0, "1"}}},
        {"channel 2",
         3,
         2,
         {{0x90, 60, 100, ""},
          {0xF8, 0, 0, "123"},
          {0xB0, 1, 20, ""},
          {0xE1, 0, 64, "123"},
          {0x91, 60, 100, "2"},
          {0x80, 60, 0, ""},  // channel 1 holds nothing
          {0x81, 60, 0, "2"}}},
        {"all notes off",
         2,
         0,
         {{0x90, 60, 100, "2"},
          {0x90, 62, 100, "1"},
          {0xB0, 123, 0, "12"},
          {0x80, 60, 0, ""},
          {0x90, 48, 100, "2"},
          {0x80, 48, 0, "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        nextX = 0;
        voices.clear();
        Build(c.outputs);
        for (int i = 0; i < c.channel; ++i) Set(chainer, chainer->up, 1.f);
        EXPECT_EQ(chainer->Channel(), c.channel);
        for (const Step& step : c.steps)
            EXPECT_EQ(Route(step.s, step.d1, step.d2), step.to)
                << std::hex << (int)step.s << " " << std::dec << (int)step.d1;
        // Every note released: no list holds one and no voice is left on.
        for (int k = 0; k < c.outputs; ++k) {
            EXPECT_EQ(chainer->lists[k].top, -1) << k;
            EXPECT_EQ(voices[k]->gateOut->out, 0.f) << k;
        }
    }
}

TEST_F(Chain, CablesSetTheOutputsInUse) {
    Build(3);
    EXPECT_EQ(chainer->used, 3);
    Route(0x90, 60, 100);  // output 2
    ASSERT_EQ(chainer->lists[1].top, 0);
    // Out 3 leaving shrinks the outputs in use; Out 2 leaving empties its notes.
    editor->Model().DisconnectAll(chainer->outs[2]);
    EXPECT_EQ(chainer->used, 2);
    editor->Model().Disconnect(editor->Model().FeedOf(voices[1]->midiIn));
    EXPECT_EQ(chainer->lists[1].top, 0);
    EXPECT_EQ(chainer->used, 2);  // Out 2 still feeds the probe
    editor->Model().DisconnectAll(probe->jacks[1]);
    EXPECT_EQ(chainer->used, 1);
    EXPECT_EQ(chainer->lists[1].top, -1);
    EXPECT_EQ(chainer->lights[1]->getValue(), 0.f);
    EXPECT_EQ(Route(0x80, 60, 0), "");
    // The channel stays within 0 .. 16, whatever a patch stored.
    for (int i = 0; i < 20; ++i) Set(chainer, chainer->up, 1.f);
    EXPECT_EQ(chainer->Channel(), 16);
    Set(chainer, chainer->down, 1.f);
    EXPECT_EQ(chainer->Channel(), 15);
    chainer->channel->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(chainer->Channel(), 0);
    ExpectRecoversFromBrokenInputs(chainer, 4);
    ExpectRecoversFromBrokenInputs(Add("SA06 MIDI To DAW"), 4);
}

TEST_F(Chain, ListsKeepFiftyNotes) {
    Build(1);
    for (int n = 0; n < 60; ++n) EXPECT_EQ(Route(0x90, n, 100), "1");
    EXPECT_EQ(chainer->lists[0].top, SD05MPC::kListSize - 1);
    // The newest replaced the top entry each time: the last held note is 59.
    EXPECT_EQ(Route(0x80, 59, 0), "1");
    EXPECT_EQ(Route(0x80, 50, 0), "");
}

}  // namespace
