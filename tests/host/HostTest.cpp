/*
 * Tests for the vsthost::Plugin host, run against the fixture plug-in library in three builds:
 * KV_FIXTURE, KV_FIXTURE_MAIN (entry point "main" only) and KV_FIXTURE_NOENTRY (no entry point).
 * The Host fixture loads, opens, sets 48000 Hz and 64-frame blocks, resumes and starts processing
 * before each test. Host answers are probed through askHost, a vendor-specific call that makes the
 * fixture call back into the host the way a real plug-in would. Other tests cover failure
 * reporting, entry-point fallback, copying of events and chunks, transport time, and instance
 * lifetime, which is counted by the fixture's live-instance counter.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/os/files.h"
#include "platform/os/library.h"
#include "tests/host/FixtureProtocol.h"
#include "tools/vsthost/plugin.h"

namespace {

using vsthost::AudioBuffers;
using vsthost::Plugin;

// Asks the host through the fixture plug-in, exactly as a plug-in would.
intptr_t askHost(Plugin& plugin, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                 void* ptr = nullptr, float opt = 0.0f, bool nullEffect = false) {
    fixture::HostCall call;
    call.opcode = opcode;
    call.index = index;
    call.value = value;
    call.ptr = ptr;
    call.opt = opt;
    call.nullEffect = nullEffect;
    // The fixture returns 1 only when it handled kHostCall with a non-null record. A failure is
    // reported but the test goes on, with a result of 0.
    EXPECT_EQ(plugin.vendorSpecific(fixture::kHostCall, 0, &call, 0.0f), 1);
    return call.result;
}

std::string askHostString(Plugin& plugin, int32_t opcode, bool nullEffect = false) {
    char text[256];
    // Filling the buffer with 'x' makes a host that writes nothing, or leaves out the terminator,
    // show up in the returned text. strnlen caps the text at 256 characters.
    std::memset(text, 'x', sizeof(text));
    askHost(plugin, opcode, 0, 0, text, 0.0f, nullEffect);
    return std::string(text, strnlen(text, sizeof(text)));
}

const VstTimeInfo* hostTime(Plugin& plugin) {
    // The host answers audioMasterGetTime with a pointer cast to an integer, or 0 when time
    // information is switched off.
    return reinterpret_cast<const VstTimeInfo*>(askHost(plugin, audioMasterGetTime));
}

int liveFixtures(Plugin& plugin) {
    // Any instance can be asked, because the counter covers every fixture instance in the library.
    return int(plugin.vendorSpecific(fixture::kLiveInstances, 0, nullptr, 0.0f));
}

class Host : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // An assertion failure ends SetUp, so no test body runs against a plug-in that did not
        // load.
        ASSERT_TRUE(plugin_.load(KV_FIXTURE, error)) << error;
        EXPECT_TRUE(error.empty());
        plugin_.open();
        plugin_.setSampleRate(48000.0f);
        plugin_.setBlockSize(64);
        plugin_.resume();
        plugin_.startProcess();
    }

    Plugin plugin_;
};

TEST_F(Host, LoadsTheRecordAndReadsIdentity) {
    const AEffect* effect = plugin_.effect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    // The host is expected to store its own Plugin object in the record's user field when it
    // loads.
    EXPECT_EQ(effect->user, &plugin_);
    EXPECT_EQ(effect->numInputs, fixture::kNumChannels);
    EXPECT_EQ(effect->numOutputs, fixture::kNumChannels);
    EXPECT_EQ(effect->numParams, fixture::kNumParams);
    EXPECT_EQ(effect->uniqueID, fixture::kUniqueId);
    EXPECT_EQ(effect->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth);
    EXPECT_NE(effect->processReplacing, nullptr);

    EXPECT_EQ(plugin_.effectName(), fixture::kEffectName);  // past the limit, yet whole
    EXPECT_EQ(plugin_.vendorString(), fixture::kVendor);
    EXPECT_EQ(plugin_.productString(), fixture::kProduct);
    EXPECT_EQ(plugin_.vendorVersion(), fixture::kVendorVersion);
    EXPECT_EQ(plugin_.vstVersion(), kVstVersion);
    EXPECT_EQ(plugin_.plugCategory(), kPlugCategSynth);
    EXPECT_EQ(plugin_.numMidiInputChannels(), 16);
    EXPECT_EQ(plugin_.numMidiOutputChannels(), 1);
    EXPECT_EQ(plugin_.canDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(plugin_.canDo("offline"), -1);
    // A single request is counted: the fixture asks for MIDI when SetUp's resume switches it on.
    EXPECT_EQ(plugin_.wantMidiCount(), 1);  // the fixture asks when resumed
}

TEST(HostLoad, ReportsEachKindOfFailureClearly) {
    // The process id in the file name keeps concurrent test runs from sharing the file.
    const std::string textFile = "/tmp/kv-host-not-a-library-" + std::to_string(getpid()) + ".so";
    ASSERT_TRUE(os::writeFileAtomically(textFile, "this is not a shared library\n"));
    const struct {
        const char* what;
        std::string path;
        VstInt32 hostVersion;
        std::string product;
        const char* expected;
    } cases[] = {
        {"empty path", "", kVstVersion, "", "no plug-in path"},
        {"missing file", "/nonexistent/folder/Kovatine.so", kVstVersion, "", "not found"},
        {"not a library", textFile, kVstVersion, "", "cannot load"},
        {"no entry point", KV_FIXTURE_NOENTRY, kVstVersion, "", "no entry point"},
        {"refused at version 0", KV_FIXTURE, 0, "", "null"},
        {"bad magic", KV_FIXTURE, kVstVersion, fixture::kBadMagicProduct, "bad magic"},
    };
    // Each case uses a fresh Plugin, and the error text must contain the expected phrase.
    for (const auto& c : cases) {
        Plugin plugin;
        // A host version of 0 makes the fixture's create return null.
        plugin.setHostVersion(c.hostVersion);
        // Only the bad-magic case sets a product string, which makes the fixture hand back its
        // wrong-magic record.
        if (!c.product.empty()) plugin.setHostProduct(c.product);
        std::string error;
        EXPECT_FALSE(plugin.load(c.path, error)) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_FALSE(plugin.isLoaded()) << c.what;
        // Nothing half-loaded remains: calls are harmless and a proper load still works.
        EXPECT_EQ(plugin.effectName(), "") << c.what;
        plugin.setHostVersion(kVstVersion);
        plugin.setHostProduct("Kovatine Test Host");
        // Loading again into the same Plugin after the failure shows that the failed attempt left
        // it usable.
        EXPECT_TRUE(plugin.load(KV_FIXTURE, error)) << c.what << ": " << error;
    }
    std::remove(textFile.c_str());
}

TEST(HostLoad, FallsBackToMainWhenThatIsTheOnlyEntryPoint) {
    // The fixture variants export exactly what they claim to.
    os::DynamicLibrary library;
    ASSERT_TRUE(library.open(KV_FIXTURE_MAIN)) << library.error();
    EXPECT_EQ(library.symbol("VSTPluginMain"), nullptr);
    EXPECT_NE(library.symbol("main"), nullptr);
    ASSERT_TRUE(library.open(KV_FIXTURE_NOENTRY)) << library.error();
    EXPECT_EQ(library.symbol("VSTPluginMain"), nullptr);
    EXPECT_EQ(library.symbol("main"), nullptr);
    library.close();

    Plugin plugin;
    std::string error;
    // The library has no VSTPluginMain, so this load succeeds only if the host falls back to
    // "main".
    ASSERT_TRUE(plugin.load(KV_FIXTURE_MAIN, error)) << error;
    EXPECT_EQ(plugin.effect()->user, &plugin);
    AudioBuffers in(2, 8), out(2, 8);
    in.channel(1)[3] = 0.5f;
    ASSERT_TRUE(plugin.process(in.data(), out.data(), 8));
    // Sample 3 of channel 1 passes through unchanged.
    EXPECT_EQ(out.channel(1)[3], 0.5f);
    // Sample 0 of channel 0 is overwritten with the host's tempo, 120 by default.
    EXPECT_EQ(out.channel(0)[0], 120.0f);
}

TEST_F(Host, AnswersThePlugInsQuestions) {
    const struct {
        int32_t opcode;
        intptr_t expected;
    } numbers[] = {
        {audioMasterVersion, kVstVersion}, {audioMasterGetSampleRate, 48000},
        {audioMasterGetBlockSize, 64},     {audioMasterGetVendorVersion, 1},
        {audioMasterCurrentId, 0},         {99, 0},  // unknown
    };
    // Opcode 99 is unknown to the host, which answers it with 0.
    for (const auto& n : numbers) EXPECT_EQ(askHost(plugin_, n.opcode), n.expected) << n.opcode;
    EXPECT_EQ(askHostString(plugin_, audioMasterGetVendorString), "Kovatine");
    EXPECT_EQ(askHostString(plugin_, audioMasterGetProductString), "Kovatine Test Host");

    for (const char* yes :
         {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents",
          "receiveVstMidiEvent", "sizeWindow", "supplyIdle"}) {
        EXPECT_EQ(askHost(plugin_, audioMasterCanDo, 0, 0, const_cast<char*>(yes)), 1) << yes;
    }
    // "SendVstEvents" differs only in case and must be refused, as must an empty string.
    for (const char* no : {"offline", "openFileSelector", "SendVstEvents", ""}) {
        EXPECT_EQ(askHost(plugin_, audioMasterCanDo, 0, 0, const_cast<char*>(no)), 0) << no;
    }
    // No text pointer at all is answered with 0.
    EXPECT_EQ(askHost(plugin_, audioMasterCanDo), 0);  // no text at all

    // These setters change the host's answers for later calls on the same instance.
    plugin_.setHostCanDo("offline", 1);
    plugin_.setHostVendor(std::string(100, 'v'));  // longer than the 64-byte buffer
    plugin_.setHostVersion(2300);
    EXPECT_EQ(askHost(plugin_, audioMasterCanDo, 0, 0, const_cast<char*>("offline")), 1);
    // The host copies at most 63 of the 100 characters, leaving room for the terminator in the
    // 64-byte buffer.
    EXPECT_EQ(askHostString(plugin_, audioMasterGetVendorString), std::string(63, 'v'));
    EXPECT_EQ(askHost(plugin_, audioMasterVersion), 2300);
}

TEST_F(Host, ReportsTheProcessLevelOfTheCallingContext) {
    AudioBuffers in(2, 16), out(2, 16);
    // Outside a process call the host reports the user level. Inside processReplacing it reports
    // the realtime level, or the level set by setProcessLevel.
    EXPECT_EQ(askHost(plugin_, audioMasterGetCurrentProcessLevel), vsthost::kProcessLevelUser);
    ASSERT_TRUE(plugin_.process(in.data(), out.data(), 16));
    EXPECT_EQ(plugin_.vendorSpecific(fixture::kLastProcessLevel, 0, nullptr, 0.0f),
              vsthost::kProcessLevelRealtime);
    plugin_.setProcessLevel(vsthost::kProcessLevelOffline);
    ASSERT_TRUE(plugin_.process(in.data(), out.data(), 16));
    EXPECT_EQ(plugin_.vendorSpecific(fixture::kLastProcessLevel, 0, nullptr, 0.0f),
              vsthost::kProcessLevelOffline);
}

TEST_F(Host, CapturesWhatThePlugInSends) {
    askHost(plugin_, audioMasterBeginEdit, 2);
    askHost(plugin_, audioMasterAutomate, 2, 0, nullptr, 0.75f);
    askHost(plugin_, audioMasterAutomate, 1, 0, nullptr, 0.0f);
    askHost(plugin_, audioMasterEndEdit, 2);
    askHost(plugin_, audioMasterIdle);
    askHost(plugin_, audioMasterIOChanged);
    askHost(plugin_, audioMasterWantMidi);
    int parent = 0;
    // Opening the editor makes the fixture ask for a 400 by 300 window, which the host records.
    EXPECT_TRUE(plugin_.editOpen(&parent, 0));  // the fixture asks for its size

    const auto automation = plugin_.automation();
    ASSERT_EQ(automation.size(), 2u);
    EXPECT_EQ(automation[0].index, 2);
    EXPECT_EQ(automation[0].value, 0.75f);
    EXPECT_EQ(automation[1].index, 1);
    EXPECT_EQ(plugin_.beginEdits(), std::vector<VstInt32>{2});
    EXPECT_EQ(plugin_.endEdits(), std::vector<VstInt32>{2});
    EXPECT_EQ(plugin_.idleCount(), 1);
    EXPECT_EQ(plugin_.ioChangedCount(), 1);
    // The count is two: one request from resume in SetUp and the explicit audioMasterWantMidi
    // above.
    EXPECT_EQ(plugin_.wantMidiCount(), 2);
    const auto sizes = plugin_.sizeWindowRequests();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].width, 400);
    EXPECT_EQ(sizes[0].height, 300);
    plugin_.editClose();

    // Clears every capture, including the earlier request for MIDI.
    plugin_.clearCaptures();
    EXPECT_TRUE(plugin_.automation().empty());
    EXPECT_EQ(plugin_.wantMidiCount(), 0);
}

TEST_F(Host, RoutesCallsWithoutAnEffectToTheInstanceBeingDriven) {
    Plugin other;
    other.setHostProduct("Other Host");
    other.setHostVersion(2300);
    std::string error;
    ASSERT_TRUE(other.load(KV_FIXTURE, error)) << error;
    // Calls made with no record go to the instance whose dispatcher is currently being driven, so
    // each instance sees its own product and version.
    EXPECT_EQ(askHostString(other, audioMasterGetProductString, true), "Other Host");
    EXPECT_EQ(askHostString(plugin_, audioMasterGetProductString, true), "Kovatine Test Host");
    EXPECT_EQ(askHost(other, audioMasterVersion, 0, 0, nullptr, 0.0f, true), 2300);
    EXPECT_EQ(askHost(plugin_, audioMasterVersion, 0, 0, nullptr, 0.0f, true), kVstVersion);
}

TEST_F(Host, EventsMakeTheRoundTripByteForByte) {
    // Each midi helper call takes the delta frames first and the status byte second, as the checks
    // of sent[3] below confirm.
    std::vector<VstMidiEvent> events = {
        vsthost::midi(0, 0x90, 60, 127),  vsthost::midi(1, 0x80, 60, 0),
        vsthost::midi(17, 0xB3, 64, 127), vsthost::midi(63, 0xE0, 0x00, 0x40),
        vsthost::midi(63, 0xF8, 0, 0),
    };
    // Unusual values in the otherwise unused fields prove that every byte of the event survives
    // the round trip.
    events[2].flags = kVstMidiEventIsRealtime;
    events[2].noteLength = 480;
    events[2].noteOffset = 12;
    events[2].detune = -5;
    events[2].noteOffVelocity = 64;
    for (const VstMidiEvent& e : events) {
        EXPECT_EQ(e.type, kVstMidiType);
        EXPECT_EQ(e.byteSize, 32);
    }
    const std::vector<VstMidiEvent> original = events;

    // The fixture echoes the events back during this call and then spoils its own records.
    EXPECT_EQ(plugin_.processEvents(events), 1);
    // The fixture spoiled its own records after sending: our copies must be unaffected.
    std::vector<VstMidiEvent> sent = plugin_.sentEvents();
    ASSERT_EQ(sent.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(std::memcmp(&sent[i], &original[i], sizeof(VstMidiEvent)), 0) << i;
    }
    EXPECT_EQ(sent[3].deltaFrames, 63);
    EXPECT_EQ(uint8_t(sent[3].midiData[0]), 0xE0);
    EXPECT_EQ(sent[2].detune, -5);

    // An empty list still succeeds and adds nothing. sentEvents keeps accumulating, so one more
    // event makes six in all.
    EXPECT_EQ(plugin_.processEvents({}), 1);
    EXPECT_EQ(plugin_.processEvents({vsthost::midi(5, 0x91, 1, 2)}), 1);
    sent = plugin_.sentEvents();
    ASSERT_EQ(sent.size(), events.size() + 1);
    EXPECT_EQ(sent.back().deltaFrames, 5);
    EXPECT_EQ(uint8_t(sent.back().midiData[0]), 0x91);
    EXPECT_EQ(plugin_.otherSentEvents(), 0);
}

TEST_F(Host, TimeInformationFollowsTheTransport) {
    AudioBuffers in(2, 64), out(2, 64);
    for (int c = 0; c < 2; ++c) {
        // Each sample holds a distinct value: channel c, sample i holds 100c + i + 1. This makes
        // any mix-up between channels or positions visible.
        for (int i = 0; i < 64; ++i) in.channel(c)[i] = float(c * 100 + i + 1);
    }
    ASSERT_TRUE(plugin_.process(in.data(), out.data(), 64));
    // The fixture stamps sample 0 of channel 0 with the tempo. Every other sample must pass
    // through unchanged.
    EXPECT_EQ(out.channel(0)[0], 120.0f);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(out.channel(0)[i], in.channel(0)[i]);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(out.channel(1)[i], in.channel(1)[i]);
    ASSERT_TRUE(plugin_.process(in.data(), out.data(), 64));

    const VstTimeInfo* time = hostTime(plugin_);
    ASSERT_NE(time, nullptr);
    // Two 64-frame blocks have moved the position to 128 samples.
    EXPECT_EQ(time->samplePos, 128.0);
    EXPECT_EQ(time->sampleRate, 48000.0);
    EXPECT_EQ(time->tempo, 120.0);
    // 128 samples at 48000 Hz is about 0.00267 seconds, which at 120 beats a minute (2 per second)
    // is about 0.00533 quarter notes.
    EXPECT_DOUBLE_EQ(time->ppqPos, 128.0 / 48000.0 * 2.0);
    EXPECT_EQ(time->timeSigNumerator, 4);
    EXPECT_EQ(time->timeSigDenominator, 4);
    const VstInt32 valid =
        kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | kVstBarsValid | kVstTransportPlaying;
    EXPECT_EQ(time->flags & valid, valid);
    // Steady playback does not raise the transport-changed flag.
    EXPECT_EQ(time->flags & kVstTransportChanged, 0);

    plugin_.setTempo(140.0);
    plugin_.setPosition(96000.0);  // two seconds: 4.67 beats at 140
    time = hostTime(plugin_);
    EXPECT_DOUBLE_EQ(time->ppqPos, 2.0 * 140.0 / 60.0);
    // 4.67 beats in 4/4 falls in the second bar, which starts at beat 4.
    EXPECT_EQ(time->barStartPos, 4.0);
    // A jump made with setPosition raises the flag on the next query.
    EXPECT_NE(time->flags & kVstTransportChanged, 0);
    ASSERT_TRUE(plugin_.process(in.data(), out.data(), 64));
    EXPECT_EQ(out.channel(0)[0], 140.0f);
    // Processing one 64-frame block advances the position from 96000 to 96064.
    EXPECT_EQ(plugin_.position(), 96064.0);

    plugin_.setPlaying(false);
    ASSERT_TRUE(plugin_.process(in.data(), out.data(), 64));
    EXPECT_EQ(plugin_.position(), 96064.0);  // a stopped transport stands still
    EXPECT_EQ(hostTime(plugin_)->flags & kVstTransportPlaying, 0);

    // With time information off, the host answers with null, and the fixture stamps -1 instead of
    // a tempo.
    plugin_.setTimeInfoAvailable(false);
    ASSERT_TRUE(plugin_.process(in.data(), out.data(), 64));
    EXPECT_EQ(out.channel(0)[0], -1.0f);
    EXPECT_EQ(hostTime(plugin_), nullptr);
}

TEST_F(Host, ParametersStringsAndPins) {
    plugin_.setParameter(1, 0.25f);
    EXPECT_EQ(plugin_.getParameter(1), 0.25f);
    EXPECT_EQ(plugin_.getParameter(0), 0.5f);
    EXPECT_EQ(plugin_.parameterName(0), "Gain");
    EXPECT_EQ(plugin_.parameterName(2), "Cutoff");
    EXPECT_EQ(plugin_.parameterLabel(2), "Hz");
    // The fixture formats the value with two decimals, so 0.25 displays as "0.25".
    EXPECT_EQ(plugin_.parameterDisplay(1), "0.25");
    // An index just past the last parameter gives an empty name and a value of 0.
    EXPECT_EQ(plugin_.parameterName(fixture::kNumParams), "");
    EXPECT_EQ(plugin_.getParameter(fixture::kNumParams), 0.0f);

    VstPinProperties pin;
    ASSERT_TRUE(plugin_.inputProperties(1, pin));
    EXPECT_STREQ(pin.label, "Input Right");
    EXPECT_STREQ(pin.shortLabel, "In2");
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    ASSERT_TRUE(plugin_.outputProperties(0, pin));
    EXPECT_STREQ(pin.label, "Output Left");
    // The fixture has only two channels, so input index 2 is refused.
    EXPECT_FALSE(plugin_.inputProperties(2, pin));

    MidiKeyName key{};
    key.thisKeyNumber = 36;
    ASSERT_TRUE(plugin_.midiKeyName(9, key));
    EXPECT_STREQ(key.keyName, "Kick");
    // Key 36 has a name only on channel index 9.
    EXPECT_FALSE(plugin_.midiKeyName(0, key));

    const std::optional<ERect> rect = plugin_.editGetRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->bottom, 300);
    EXPECT_EQ(rect->right, 400);
    // Without a parent window, the fixture refuses to open its editor.
    EXPECT_FALSE(plugin_.editOpen(nullptr, 0));
}

TEST_F(Host, ChunksAreCopiedOutAndIn) {
    plugin_.setParameter(0, 0.1f);
    plugin_.setParameter(1, 0.2f);
    plugin_.setParameter(2, 0.3f);
    const std::vector<uint8_t> bank = plugin_.getChunk(false);
    const std::vector<uint8_t> program = plugin_.getChunk(true);
    // The 5-byte header plus three 4-byte floats makes 17 bytes.
    ASSERT_EQ(bank.size(), 5u + 3 * sizeof(float));
    EXPECT_EQ(std::string(bank.begin(), bank.begin() + 5), "KVFXB");
    EXPECT_EQ(program[4], 'P');

    // The fixture rewrites the same buffer: our earlier copy must not change with it.
    plugin_.setParameter(0, 0.9f);
    // The fixture has rewritten its single chunk buffer, yet the copy in bank must still hold 0.1.
    const std::vector<uint8_t> changed = plugin_.getChunk(false);
    EXPECT_NE(changed, bank);
    float first;
    std::memcpy(&first, bank.data() + 5, sizeof(float));
    EXPECT_EQ(first, 0.1f);

    EXPECT_EQ(plugin_.setChunk(bank.data(), bank.size(), false), 1);
    EXPECT_EQ(plugin_.getParameter(0), 0.1f);
    // A program chunk offered as a bank is refused because its kind letter does not match.
    EXPECT_EQ(plugin_.setChunk(program.data(), program.size(), false), 0);  // wrong kind
    EXPECT_EQ(plugin_.setChunk(program.data(), program.size(), true), 1);
    // A length of 3 is shorter than the header, so the chunk is refused before any bytes are
    // compared.
    EXPECT_EQ(plugin_.setChunk(bank.data(), 3, false), 0);
    EXPECT_EQ(plugin_.setChunk(nullptr, 0, false), 0);
}

TEST(HostLifetime, ClosingAndDestroyingEndTheInstance) {
    std::string error;
    Plugin first;
    ASSERT_TRUE(first.load(KV_FIXTURE, error)) << error;
    {
        // second lives only inside this block. Its destruction at the end of the block must close
        // the running instance.
        auto second = std::make_unique<Plugin>();
        ASSERT_TRUE(second->load(KV_FIXTURE, error)) << error;
        second->open();
        second->resume();
        second->startProcess();
        EXPECT_EQ(liveFixtures(first), 2);
    }
    EXPECT_EQ(liveFixtures(first), 1);  // the destructor closed the running instance

    Plugin third;
    ASSERT_TRUE(third.load(KV_FIXTURE, error)) << error;
    // Closing clears the record and leaves one live fixture, third. second was destroyed and first
    // is now closed.
    first.close();
    EXPECT_EQ(first.effect(), nullptr);
    EXPECT_FALSE(first.isLoaded());
    EXPECT_EQ(liveFixtures(third), 1);

    // A closed instance answers nothing, and never touches the deleted record.
    AudioBuffers in(2, 4), out(2, 4);
    // Each call on a closed instance answers false, empty or 0, without reaching the deleted
    // record.
    EXPECT_FALSE(first.process(in.data(), out.data(), 4));
    EXPECT_TRUE(first.getChunk(false).empty());
    EXPECT_EQ(first.processEvents({vsthost::midi(0, 0x90, 1, 1)}), 0);
    EXPECT_EQ(first.dispatch(effGetVendorVersion), 0);
    // A second close on an already closed instance is part of the test and must be harmless.
    first.close();
}

}  // namespace
