// The host modules: audio from and to the host, the tempo clock, and MIDI and sync from the
// host.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "TestRack.h"
#include "framework/Catalogue.h"
#include "modules/daw/SA022DAW.h"
#include "modules/daw/SA03MSFromDAW.h"
#include "modules/daw/SA04TempoFromDAW.h"

using namespace testrack;

namespace {

constexpr float kRate = 48000.f;

// A MIDI link sink that keeps the status and data bytes of every call.
class MidiRecorder : public Module {
public:
    explicit MidiRecorder(SynEditor* editor)
        : Module(CRect(0, 0, 48, 291), editor->getFrame(), nullptr, &editor->Services()) {
        listener = editor;
        input = AddMidiInput(23, 100, "MIDI");
    }
    void ProcessSample() override {
        const unsigned char* b = MidiBytes(input->in);
        bytes.push_back({b[0], b[0] ? b[1] : (unsigned char)0, b[0] ? b[2] : (unsigned char)0});
    }
    // Call indexes that carried a message with this status byte.
    std::vector<int> At(uint8_t status) const {
        std::vector<int> found;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i][0] == status) found.push_back((int)i);
        return found;
    }
    PatchPoint* input;
    std::vector<std::array<uint8_t, 3>> bytes;
};

class Daw : public ControlRack {
protected:
    // Sends host events as one block and runs it.
    void HostBlock(const std::vector<VstMidiEvent>& events, int frames) {
        SendEvents(plugin, events);
        Run(frames);
    }
};

// A class is built only for our vendor, and a listed class that is not built yet behaves as an
// unknown one.
TEST_F(Daw, OtherVendorsAndUnbuiltClassesMakeNoModule) {
    EXPECT_EQ(editor->Model().NewModule("SA02 2 DAW", "Somebody", 0, 0), nullptr);
    for (int i = 0; i < catalogue::Count(); ++i)
        if (!catalogue::At(i).create) {
            EXPECT_EQ(Add(catalogue::At(i).name), nullptr) << catalogue::At(i).name;
            break;
        }
}

// Levels: SA02 is knob², SA05 four times that; a moved knob ramps over about 35 ms.
TEST_F(Daw, OutputLevelLaws) {
    struct Case {
        const char* name;
        float knob;
        float gain;
    } cases[] = {{"SA02 2 DAW", 1.f, 1.f},
                 {"SA02 2 DAW", 0.5f, 0.25f},
                 {"SA05 2 DAW 12db Amplifier", 0.5f, 1.f},
                 {"SA05 2 DAW 12db Amplifier", 1.f, 4.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* out = static_cast<SA022DAW*>(Add(c.name));
        auto* src = Insert(new HoldModule(editor));
        out->knobL->setValue(c.knob);
        out->knobL->Settle();
        out->knobR->setValue(c.knob);
        out->knobR->Settle();
        src->output->out = 0.5f;
        editor->Model().Connect(src->output, out->inL, 1);
        std::vector<float> right;
        auto left = Run(8, {}, {}, &right);
        EXPECT_FLOAT_EQ(left[4], 0.5f * c.gain);
        EXPECT_EQ(right[4], 0.f);
        editor->Model().DeleteModule(out);
        editor->Model().DeleteModule(src);
    }
}

TEST_F(Daw, LevelKnobRampsInsteadOfStepping) {
    auto* out = static_cast<SA022DAW*>(Add("SA02 2 DAW"));
    auto* src = Insert(new HoldModule(editor));
    src->output->out = 1.f;
    out->knobL->setValue(0);
    out->knobL->Settle();
    editor->Model().Connect(src->output, out->inL, 1);
    Run(4);
    out->knobL->setValue(1);
    auto left = Run(48 * 40);
    EXPECT_LT(left[0], 0.01f);
    EXPECT_GT(left[48 * 35], 0.3f);
    for (int i = 1; i < (int)left.size(); ++i) ASSERT_GE(left[i], left[i - 1]);
    EXPECT_LT(left[48 * 10], 0.6f);
}

// In-place host buffers: the host input is read before the same memory is written.
TEST_F(Daw, PassThroughWithInPlaceBuffers) {
    Module* in = Add("SA01 2 From DAW");
    auto* out = static_cast<SA022DAW*>(Add("SA02 2 DAW"));
    for (ModuleKnob* k : {out->knobL, out->knobR}) {
        k->setValue(1);
        k->Settle();
    }
    editor->Model().Connect(Jack(in, "Out L"), out->inL, 1);
    editor->Model().Connect(Jack(in, "Out R"), out->inR, 1);
    std::vector<float> l(64), r(64);
    for (int i = 0; i < 64; ++i) {
        l[i] = (float)i + 1;
        r[i] = -(float)i - 1;
    }
    auto expectL = l, expectR = r;
    float* bufs[2] = {l.data(), r.data()};
    plugin->processReplacing(bufs, bufs, 64);
    EXPECT_EQ(l[0], 0.f);
    for (int i = 1; i < 64; ++i) {
        ASSERT_EQ(l[i], expectL[i - 1]) << i;
        ASSERT_EQ(r[i], expectR[i - 1]) << i;
    }
}

class DawTempoClock : public Rack {
protected:
    // Runs the clock alone for `frames` samples at 48 kHz and returns the Clock output.
    std::vector<float> Clock(SA04TempoFromDAW* clock, int frames, int block = 256) {
        std::vector<float> out;
        auto* probe = Insert(new PassModule(editor));
        editor->Model().Connect(clock->clock, probe->input, 1);
        for (int done = 0; done < frames; done += block) {
            int n = std::min(block, frames - done);
            // Read the clock each sample through a probe: its input is the clock one sample late.
            for (int i = 0; i < n; ++i) {
                Run(1);
                out.push_back(clock->clock->out);
            }
        }
        return out;
    }
};

TEST_F(DawTempoClock, PulseSpacingAndLength) {
    struct Case {
        float divisor;  // knob value
        double tempo;
        int spacing;
        int length;
    } cases[] = {{0.f, 120, 1000, 300},  // 24 pulses per quarter
                 {0.25f, 120, 3000, 900},
                 {1.f, 120, 24000, 7200},  // one per quarter
                 {0.f, 90, 1333, 400}};
    for (const auto& c : cases) {
        CurrentHost().time.tempo = c.tempo;
        auto* clock = static_cast<SA04TempoFromDAW*>(Add("SA04 Tempo From DAW"));
        clock->divisor->setValue(c.divisor);
        clock->ValueChanged(clock->divisor);
        auto out = Clock(clock, c.spacing * 4 + 10, 1);
        std::vector<int> rises;
        int high = 0;
        for (int i = 1; i < (int)out.size(); ++i) {
            if (out[i] >= 0.5f && out[i - 1] < 0.5f) rises.push_back(i);
            if (!rises.empty() && rises.size() == 1 && out[i] >= 0.5f) ++high;
        }
        ASSERT_GE(rises.size(), 3u) << c.divisor;
        for (size_t k = 1; k < rises.size(); ++k)
            EXPECT_NEAR(rises[k] - rises[k - 1], c.spacing, 1) << c.divisor << " " << c.tempo;
        EXPECT_NEAR(high, c.length, 1) << c.divisor;
        editor->Model().DeleteModule(clock);
    }
}

TEST_F(DawTempoClock, RestartEdges) {
    auto* clock = static_cast<SA04TempoFromDAW*>(Add("SA04 Tempo From DAW"));
    auto* trigger = Insert(new HoldModule(editor));
    editor->Model().Connect(trigger->output, clock->restartIn, 1);
    clock->divisor->setValue(0);
    clock->ValueChanged(clock->divisor);
    Run(1);
    Run(500);  // mid-period, clock low
    ASSERT_LT(clock->clock->out, 0.5f);
    trigger->output->out = 1;
    Run(1);  // the edge arrives one sample after the trigger emits it
    EXPECT_LT(clock->clock->out, 0.5f);
    Run(1);
    EXPECT_EQ(clock->clock->out, 1.f);  // low clock: pulse in the same sample
    EXPECT_EQ(clock->light->getValue(), 1.f);

    trigger->output->out = 0;
    Run(3);
    ASSERT_EQ(clock->clock->out, 1.f);
    trigger->output->out = 1;
    Run(2);
    EXPECT_EQ(clock->clock->out, 0.f);  // high clock: forced low ...
    Run(1);
    EXPECT_EQ(clock->clock->out, 1.f);  // ... and the next pulse one sample later
}

TEST_F(DawTempoClock, IgnoresTransportAndSurvivesMissingOrBrokenTempo) {
    CurrentHost().time.flags &= ~kVstTransportPlaying;
    auto* clock = static_cast<SA04TempoFromDAW*>(Add("SA04 Tempo From DAW"));
    clock->divisor->setValue(0);
    clock->ValueChanged(clock->divisor);
    auto out = Clock(clock, 2100, 64);
    int rises = 0;
    for (int i = 1; i < (int)out.size(); ++i) rises += out[i] >= 0.5f && out[i - 1] < 0.5f;
    EXPECT_EQ(rises, 2);

    for (double tempo : {0.0, -5.0, std::nan(""), 1e300}) {
        CurrentHost().time.tempo = tempo;
        Run(64);
        EXPECT_EQ(clock->tempo, 120.0);
        EXPECT_GT(clock->pulseLength, 0);
    }
    CurrentHost().timeAvailable = false;
    Run(64);
    EXPECT_EQ(clock->tempo, 120.0);
}

// ---- SA03 MIDI/Sync From DAW --------------------------------------------------------------------

class DawMidiSync : public Daw {
protected:
    void SetUp() override {
        Daw::SetUp();
        CurrentHost().time.ppqPos = 0;
        daw = static_cast<SA03MSFromDAW*>(Add("SA03 MIDI/Sync From DAW"));
        midi = Insert(new MidiRecorder(editor));
        editor->Model().Connect(daw->midiOut, midi->input, 7);
    }
    // The recorder sees each message one call after SA03 sends it.
    std::vector<int> Sent(uint8_t status) const {
        auto at = midi->At(status);
        for (int& i : at) --i;
        return at;
    }
    SA03MSFromDAW* daw;
    MidiRecorder* midi;
};

TEST_F(DawMidiSync, EventsLeaveAtTheirSampleOnePerSample) {
    CurrentHost().time.flags = kVstTempoValid;  // stopped: no clock messages
    HostBlock({Midi(10, 0x90, 60, 100), Midi(10, 0x90, 64, 100), Midi(10, 0x80, 60, 0),
               Midi(3, 0xB0, 1, 5)},
              64);
    EXPECT_EQ(Sent(0x90), (std::vector<int>{10, 11}));
    EXPECT_EQ(Sent(0x80), (std::vector<int>{12}));
    EXPECT_EQ(Sent(0xB0), (std::vector<int>{13}));  // queue order: the host's order
    EXPECT_EQ(midi->bytes[12][1], 64);
    EXPECT_EQ(daw->midiLight->getValue(), 1.f);
}

TEST_F(DawMidiSync, OversampledEventsFallDueAtTheirHostSample) {
    CurrentHost().time.flags = kVstTempoValid;
    plugin->SetOversamplingFactor(4);
    EXPECT_EQ(daw->subSteps, 4);
    HostBlock({Midi(10, 0x90, 60, 100), Midi(100, 0x80, 60, 0)}, 128);
    EXPECT_EQ(Sent(0x90), (std::vector<int>{40}));
    EXPECT_EQ(Sent(0x80), (std::vector<int>{400}));
    // A module with "No Oversampling" runs once per host sample.
    daw->oversampled = false;
    daw->SetSampleRate(kRate);
    midi->oversampled = false;
    midi->bytes.clear();
    HostBlock({Midi(10, 0x90, 61, 100)}, 64);
    EXPECT_EQ(Sent(0x90), (std::vector<int>{10}));
}

TEST_F(DawMidiSync, QueueIsBoundedAndLeftoversFallDueAtOnce) {
    CurrentHost().time.flags = kVstTempoValid;
    std::vector<VstMidiEvent> flood;
    for (int i = 0; i < 5000; ++i) flood.push_back(Midi(300, 0x90, i % 128, 1));
    HostBlock(flood, 512);
    EXPECT_EQ(daw->Dropped(), 5000 - SA03MSFromDAW::kQueueCapacity);
    EXPECT_EQ(Sent(0x90).front(), 300);
    EXPECT_EQ(daw->Waiting(), SA03MSFromDAW::kQueueCapacity - 212);
    // Without new events what waits is overdue: it goes on from the block's first sample.
    midi->bytes.clear();
    HostBlock({}, 512);
    EXPECT_EQ(midi->bytes[1][0], 0x90);  // SA03's first sample, one cable later
    EXPECT_EQ(daw->Waiting(), SA03MSFromDAW::kQueueCapacity - 212 - 512);
}

// Waiting events stay due however many event blocks arrive before the audio runs.
TEST_F(DawMidiSync, LeftoversStayDueAcrossEventBlocks) {
    CurrentHost().time.flags = kVstTempoValid;
    std::vector<VstMidiEvent> first;
    for (int i = 0; i < 10; ++i) first.push_back(Midi(5, 0x90, 60 + i, 1));
    HostBlock(first, 0);
    HostBlock({Midi(200, 0x80, 1, 0)}, 0);
    HostBlock({Midi(200, 0x80, 2, 0)}, 0);
    Run(64);
    auto on = Sent(0x90);
    ASSERT_EQ(on.size(), 10u);
    EXPECT_EQ(on.front(), 0);
    EXPECT_EQ(Sent(0x80), (std::vector<int>{10}));
    EXPECT_EQ(daw->Waiting(), 1);  // the newest block's own event waits for its sample
}

TEST_F(DawMidiSync, ClockFollowsTempoAndPosition) {
    struct Case {
        float divisor;
        int factor;
        int spacing, length;  // in calls
    } cases[] = {{1.f, 1, 24000, 7200}, {0.f, 1, 1000, 300}, {1.f, 2, 48000, 14400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spacing);
        plugin->SetOversamplingFactor(c.factor);
        Set(daw->divisor, c.divisor);
        daw->ValueChanged(daw->divisor);
        auto* clock = Probe({daw->clock});
        CurrentHost().time.ppqPos = 0;
        Run(c.spacing * 3 + 10);
        std::vector<int> rises;
        int high = 0;
        auto& v = clock->values[0];
        for (int i = 1; i < (int)v.size(); ++i) {
            if (v[i] == 1.f && v[i - 1] == 0.f) rises.push_back(i);
            if (rises.size() == 1 && v[i] == 1.f) ++high;
        }
        ASSERT_GE(rises.size(), 3u);
        EXPECT_EQ(rises[0], 1);  // the first sample fires (seen one cable step later)
        // A pulse due exactly on a sample boundary may land one sample late, never more.
        for (size_t k = 1; k < rises.size(); ++k)
            EXPECT_NEAR(rises[k] - rises[0], (int)k * c.spacing, 1);
        EXPECT_EQ(high, c.length);
        editor->Model().DeleteModule(clock);
        editor->Model().DeleteModule(daw);
        daw = static_cast<SA03MSFromDAW*>(Add("SA03 MIDI/Sync From DAW"));
        editor->Model().Connect(daw->midiOut, midi->input, 7);
    }
}

TEST_F(DawMidiSync, TransportMessagesAndReset) {
    Host& h = CurrentHost();
    Set(daw->divisor, 0.f);  // 24 per quarter: a MIDI clock every 1000 samples
    daw->ValueChanged(daw->divisor);
    // Start at 0: FA first, its clock one sample later, then F8 every 1000 samples.
    Run(2500);
    EXPECT_EQ(Sent(0xFA), (std::vector<int>{0}));
    auto clocks = Sent(0xF8);
    ASSERT_EQ(clocks.size(), 3u);
    EXPECT_EQ(clocks[0], 1);
    EXPECT_NEAR(clocks[1], 1000, 1);
    EXPECT_NEAR(clocks[2], 2000, 1);
    EXPECT_EQ(daw->reset->out, 0.f);

    // Stopped mid-song: Reset 0.2, clocks stop.
    h.time.flags = kVstTempoValid | kVstPpqPosValid;
    h.time.ppqPos = 2.5;
    midi->bytes.clear();
    Run(3000);
    EXPECT_EQ(daw->reset->out, 0.2f);
    EXPECT_EQ(daw->resetLight->getValue(), 0.5f);
    EXPECT_TRUE(Sent(0xF8).empty());
    // Playing again from there: continue.
    h.time.flags |= kVstTransportPlaying;
    h.time.ppqPos = 2.5;
    midi->bytes.clear();
    Run(100);
    EXPECT_EQ(Sent(0xFB), (std::vector<int>{0}));
    EXPECT_EQ(daw->reset->out, 0.f);
    // Stop, rewind: stop message and Reset 1; starting again at 0 sends start.
    h.time.flags = kVstTempoValid | kVstPpqPosValid;
    Run(10);
    h.time.ppqPos = 0;
    midi->bytes.clear();
    Run(10);
    EXPECT_EQ(daw->reset->out, 1.f);
    Run(10);  // a stopped clock sends the stop message on its pending byte
    EXPECT_EQ(Sent(0xFC).size(), 1u);
    h.time.flags |= kVstTransportPlaying;
    midi->bytes.clear();
    Run(10);
    EXPECT_EQ(Sent(0xFA), (std::vector<int>{0}));

    // Sync off: clocks on the Clock jack only.
    Set(daw, daw->sync, 1.f);
    h.time.ppqPos = 0.5;
    midi->bytes.clear();
    auto* clock = Probe({daw->clock});
    Run(2000);
    EXPECT_TRUE(Sent(0xF8).empty());
    EXPECT_NE(std::count(clock->values[0].begin(), clock->values[0].end(), 1.f), 0);

    // No time information at all: nothing breaks, the tempo stays.
    h.timeAvailable = false;
    Run(512);
    EXPECT_EQ(daw->tempo, 120.0);
}

}  // namespace
