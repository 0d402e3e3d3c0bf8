// The plug-in as a host sees it: identity, capabilities, parameters, and racks built through
// the editor's model passing and making audio.
#include <cmath>
#include <cstring>
#include <thread>

#include "KovatineHost.h"
#include "Support.h"

using namespace support;

namespace {

using Identity = KovatineHost;

TEST_F(Identity, RecordAndStrings) {
    AEffect* e = host.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, 0x4B76546E);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 1000);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags & (effFlagsCanReplacing | effFlagsProgramChunks | effFlagsHasEditor),
              effFlagsCanReplacing | effFlagsProgramChunks | effFlagsHasEditor);
    EXPECT_EQ(e->flags & effFlagsIsSynth, 0);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_EQ(host.effectName(), "KovatineFX");
    EXPECT_EQ(host.vendorString(), "Dunmarrow");
    EXPECT_EQ(host.productString(), "Modular Synth");
    EXPECT_EQ(host.vendorVersion(), 1310);
    EXPECT_EQ(host.vstVersion(), 2400);
    EXPECT_EQ(host.plugCategory(), 0);
    EXPECT_EQ(host.numMidiInputChannels(), 16);
    EXPECT_EQ(host.numMidiOutputChannels(), 16);
    EXPECT_GE(host.wantMidiCount(), 1);  // resume asks for MIDI
    auto r = host.editGetRect();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->right - r->left, 1010);
    EXPECT_EQ(r->bottom - r->top, 40 + 2 * 291);
}

TEST_F(Identity, CapabilitiesAndPins) {
    for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo",
                            "sendVstMidiEvent", "sendVstMidiEvents", "sendVstEvents"})
        EXPECT_EQ(host.canDo(yes), 1) << yes;
    for (const char* no : {"offline", "bypass", "", "receiveVstEvent", "sendVstEventsX"})
        EXPECT_EQ(host.canDo(no), -1) << no;

    struct Pin {
        bool input;
        int index;
        const char* label;
    } pins[] = {{true, 0, "In L"}, {true, 1, "In R"}, {false, 0, "Out L"}, {false, 1, "Out R"}};
    for (const auto& p : pins) {
        VstPinProperties props;
        std::memset(&props, 0x55, sizeof(props));
        bool ok =
            p.input ? host.inputProperties(p.index, props) : host.outputProperties(p.index, props);
        ASSERT_TRUE(ok) << p.label;
        EXPECT_STREQ(props.label, p.label);
        EXPECT_EQ(props.flags, kVstPinIsActive | kVstPinIsStereo);
    }
    VstPinProperties props;
    EXPECT_FALSE(host.inputProperties(2, props));
    EXPECT_FALSE(host.outputProperties(-1, props));

    MidiKeyName key{};
    key.thisKeyNumber = 60;
    std::strcpy(key.keyName, "junk");
    key.flags = 9;
    EXPECT_FALSE(host.midiKeyName(0, key));
    EXPECT_EQ(key.keyName[0], 0);
    EXPECT_EQ(key.flags, 0);
}

TEST_F(Identity, ParametersAddressTaggedControls) {
    EXPECT_EQ(host.parameterName(0), "P0");
    EXPECT_EQ(host.parameterName(999), "P999");
    EXPECT_EQ(host.getParameter(1000), 0.f);
    EXPECT_EQ(host.getParameter(-1), 0.f);
    EXPECT_EQ(host.getParameter(5), 0.f);  // free tag

    int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 0, 0);
    ASSERT_GE(out, 0);
    int tag = rack->ControlTag(out, 0);
    ASSERT_TRUE(tag >= 0 && tag < 1000);
    EXPECT_FLOAT_EQ(host.getParameter(tag), 0.5f);
    host.setParameter(tag, 0.8f);
    EXPECT_FLOAT_EQ(rack->ControlValue(out, 0), 0.8f);
    host.setParameter(tag, 3.f);
    EXPECT_EQ(host.getParameter(tag), 1.f);
    host.setParameter(tag, std::nanf(""));
    EXPECT_EQ(host.getParameter(tag), 1.f);
    host.setParameter(tag, -2.f);
    EXPECT_EQ(host.getParameter(tag), 0.f);
    host.setParameter(-1, 0.5f);
    host.setParameter(1000, 0.5f);
    host.setParameter(2147483647, 0.5f);
    // The editor reports user changes to the host as automation.
    host.clearCaptures();
    rack->SetControl(out, 0, 0.25f);
    auto automation = host.automation();
    ASSERT_EQ(automation.size(), 1u);
    EXPECT_EQ(automation[0].index, tag);
    EXPECT_FLOAT_EQ(automation[0].value, 0.25f);
}

TEST(Entry, AHostAnsweringVersionZeroGetsNoEffect) {
    vsthost::Plugin host;
    host.setHostVersion(0);
    std::string error;
    EXPECT_FALSE(host.load(KOVATINE_PLUGIN_PATH, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(host.effect(), nullptr);
}

TEST(Entry, TwoInstancesShareOneProcess) {
    vsthost::Plugin a, b;
    std::string error;
    ASSERT_TRUE(a.load(KOVATINE_PLUGIN_PATH, error)) << error;
    ASSERT_TRUE(b.load(KOVATINE_PLUGIN_PATH, error)) << error;
    a.open();
    b.open();
    a.setSampleRate(44100);
    b.setSampleRate(44100);
    auto* ra = reinterpret_cast<RackAccess*>(
        a.vendorSpecific(kRackAccessIndex, kRackAccessValue, nullptr, 0));
    auto* rb = reinterpret_cast<RackAccess*>(
        b.vendorSpecific(kRackAccessIndex, kRackAccessValue, nullptr, 0));
    ASSERT_NE(ra, rb);
    EXPECT_GE(ra->AddModule("SA02 2 DAW", "Dunmarrow", 0, 0), 0);
    a.close();
    // The second instance still builds modules with the shared resources after the first closed.
    EXPECT_GE(rb->AddModule("SA04 Tempo From DAW", "Dunmarrow", 0, 0), 0);
    EXPECT_GE(rb->AddModule("SA01 2 From DAW", "Dunmarrow", 48, 0), 0);
    b.close();
}

using Rack = KovatineHost;

std::vector<float> Ramp(size_t n, float scale) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = scale * (float)std::sin(0.01 * (double)i) + 0.001f;
    return v;
}

// SA01 -> SA02 with both knobs at 1 passes the host's input with the one-sample cable delay.
TEST_F(Rack, PassesTheHostInputWithOneSampleDelay) {
    int in = rack->AddModule("SA01 2 From DAW", "Dunmarrow", 0, 0);
    int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 48, 0);
    ASSERT_TRUE(rack->ConnectJacks(in, kFromDawOutL, out, kToDawInL, 1));
    ASSERT_TRUE(rack->ConnectJacks(in, kFromDawOutR, out, kToDawInR, 2));
    SetKnob(out, 0, 1.f);
    SetKnob(out, 2, 1.f);

    auto l = Ramp(3000, 0.8f), r = Ramp(3000, -0.6f);
    std::vector<float> outR;
    auto outL = Render(l, r, &outR, 256);
    for (size_t i = 1; i < l.size(); ++i) {
        ASSERT_EQ(outL[i], l[i - 1]) << i;
        ASSERT_EQ(outR[i], r[i - 1]) << i;
    }

    // The same with the host's input and output in the same memory, odd block sizes.
    std::vector<float> bl(l), br(r);
    float prevL = bl.back(), prevR = br.back();
    for (size_t done = 0; done < bl.size();) {
        int n = (int)std::min<size_t>(37 + done % 300, bl.size() - done);
        float* io[2] = {bl.data() + done, br.data() + done};
        host.process(io, io, n);
        done += n;
    }
    EXPECT_EQ(bl[0], prevL);
    EXPECT_EQ(br[0], prevR);
    for (size_t i = 1; i < l.size(); ++i) {
        ASSERT_EQ(bl[i], l[i - 1]) << i;
        ASSERT_EQ(br[i], r[i - 1]) << i;
    }
}

TEST_F(Rack, OutputsAreClearedWithoutAnActiveOutputModule) {
    int in = rack->AddModule("SA01 2 From DAW", "Dunmarrow", 0, 0);
    int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 48, 0);
    std::vector<float> outR;
    auto outL = Render(Ramp(1000, 1.f), Ramp(1000, 1.f), &outR);  // buffers start at 7
    for (size_t i = 0; i < outL.size(); ++i) ASSERT_TRUE(outL[i] == 0.f && outR[i] == 0.f) << i;

    // Process-list entry and exit.
    EXPECT_EQ(rack->ProcessIndex(in), -1);
    ASSERT_TRUE(
        rack->ConnectJacks(out, kToDawInL, in, kFromDawOutL, 3));  // either end may start a cable
    EXPECT_GE(rack->ProcessIndex(in), 0);
    EXPECT_GE(rack->ProcessIndex(out), 0);
    EXPECT_EQ(rack->NumCables(), 1);
    outL = Render(Ramp(1000, 1.f), {});
    EXPECT_NE(outL[500], 0.f);
    ASSERT_TRUE(rack->DisconnectJack(in, kFromDawOutL));
    EXPECT_EQ(rack->ProcessIndex(in), -1);
    EXPECT_EQ(rack->ProcessIndex(out), -1);
    outL = Render(Ramp(1000, 1.f), {});
    for (float v : outL) ASSERT_EQ(v, 0.f);

    // Refused cables: two inputs, an input with itself.
    EXPECT_FALSE(rack->ConnectJacks(out, 0, out, 1, 1));
    EXPECT_FALSE(rack->ConnectJacks(out, 0, out, 0, 1));
    EXPECT_FALSE(rack->ConnectJacks(out, 0, 99, 0, 1));
}

// The tempo clock at 120 BPM, 24 pulses per quarter, 48 kHz: a pulse every 1000 samples,
// 300 samples high; it runs with the transport stopped too.
TEST_F(Rack, TempoClockPulses) {
    host.setTempo(120);
    host.setPlaying(false);
    int clock = rack->AddModule("SA04 Tempo From DAW", "Dunmarrow", 0, 0);
    int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 48, 0);
    ASSERT_GE(rack->ProcessIndex(clock), 0);       // "Always ON" by default
    ASSERT_TRUE(rack->SetControl(clock, 1, 0.f));  // Divisor: 24 pulses per quarter
    ASSERT_TRUE(rack->ConnectJacks(clock, kTempoClockOut, out, kToDawInL, 1));
    SetKnob(out, 2, 1.f);
    auto left = Render(std::vector<float>(10000), {});
    std::vector<int> rises, falls;
    for (size_t i = 1; i < left.size(); ++i) {
        if (left[i] > 0.5f && left[i - 1] < 0.5f) rises.push_back((int)i);
        if (left[i] < 0.5f && left[i - 1] > 0.5f) falls.push_back((int)i);
    }
    ASSERT_GE(rises.size(), 8u);
    for (size_t k = 1; k < rises.size(); ++k) EXPECT_NEAR(rises[k] - rises[k - 1], 1000, 1);
    for (size_t k = 0; k < rises.size() && k < falls.size(); ++k) {
        int start = rises[k];
        auto end = std::find_if(falls.begin(), falls.end(), [&](int f) { return f > start; });
        ASSERT_NE(end, falls.end());
        EXPECT_EQ(*end - start, 300);
    }
}

// A host thread sets and reads parameters while the editor deletes and rebuilds modules: no
// call may touch a freed control.
TEST_F(Rack, ParametersWhileModulesComeAndGo) {
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        float v = 0;
        while (!stop.load()) {
            for (int t = 0; t < 40; ++t) {
                host.setParameter(t, v);
                (void)host.getParameter(t);
            }
            v = v > 1 ? 0 : v + 0.01f;
        }
    });
    for (int round = 0; round < 300; ++round) {
        int a = rack->AddModule("SA02 2 DAW", "Dunmarrow", 0, 0);
        int b = rack->AddModule("SA05 2 DAW 12db Amplifier", "Dunmarrow", 48, 0);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        rack->DeleteModule(b);
        rack->DeleteModule(a);
    }
    stop = true;
    automation.join();
    EXPECT_EQ(rack->NumModules(), 0);
}

// SA03 -> SA06: the host's notes come back to it through the event callback, at the host
// sample SA06 read them in (one cable step after SA03 put them out), in records of at most 50.
class MidiOut : public KovatineHost {
protected:
    void Build() {
        const int from = rack->AddModule("SA03 MIDI/Sync From DAW", "Dunmarrow", 0, 0);
        const int to = rack->AddModule("SA06 MIDI To DAW", "Dunmarrow", 48, 0);
        ASSERT_GE(to, 0);
        ASSERT_TRUE(rack->SetControl(from, 2, 1.f));  // Sync Off: no clock messages
        ASSERT_TRUE(rack->ConnectJacks(from, kMidiSyncOut, to, 0, 7));
    }
    // One block of 512 with `count` notes due at `delta`; what the host got back in it.
    void Block(int count, int delta) {
        host.clearCaptures();
        std::vector<VstMidiEvent> events(count);
        for (int i = 0; i < count; ++i) {
            VstMidiEvent& e = events[i];
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.deltaFrames = delta;
            e.midiData[0] = (char)0x90;
            e.midiData[1] = (char)(i % 128);
            e.midiData[2] = 100;
        }
        if (count) host.processEvents(events);
        Render(std::vector<float>(512), {});
        records = host.sentRecords();
        sent = host.sentEvents();
    }
    std::vector<int> records;
    std::vector<VstMidiEvent> sent;
};

TEST_F(MidiOut, FiftyEventsPerRecordAtHostSamples) {
    Build();
    for (int factor : {1, 4}) {
        SCOPED_TRACE(factor);
        ASSERT_TRUE(rack->SetOversampling(factor, 1));
        Block(0, 0);
        EXPECT_TRUE(records.empty());  // nothing to send, nothing sent
        // 60 notes: SA06 reads one per step, so at 4X four share a host sample.
        Block(60, 5);
        EXPECT_EQ(records, (std::vector<int>{50, 10}));
        ASSERT_EQ(sent.size(), 60u);
        for (int i = 0; i < 60; ++i) {
            const VstMidiEvent& e = sent[i];
            const int step = 5 * factor + 1 + i;
            EXPECT_EQ(e.deltaFrames, step / factor) << i;
            EXPECT_EQ((unsigned char)e.midiData[0], 0x90);
            EXPECT_EQ(e.midiData[1], i);
            EXPECT_EQ(e.type, kVstMidiType);
            EXPECT_EQ(e.byteSize, (VstInt32)sizeof(VstMidiEvent));
            EXPECT_EQ(e.flags, kVstMidiEventIsRealtime);
            EXPECT_EQ(e.noteLength + e.noteOffset + e.detune + e.noteOffVelocity, 0);
        }
        // A note in the last host sample: at 4X it is read in that sample's second step and
        // leaves with its block; at 1X the cable carries it into the next block's first sample.
        Block(1, 511);
        if (factor == 1) {
            EXPECT_TRUE(records.empty());
            Block(0, 0);
        }
        ASSERT_EQ(records, std::vector<int>{1});
        EXPECT_EQ(sent[0].deltaFrames, factor == 1 ? 0 : 511);
    }
    // The plug-in still announces that it sends MIDI.
    EXPECT_EQ(host.canDo("sendVstMidiEvent"), 1);
}

}  // namespace
