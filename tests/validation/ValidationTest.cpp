// The plug-in tried as a host would, from outside: Kovatine.so loaded through its entry point
// only, with every factory preset and a rack of every built module, at the rates, block sizes,
// parameter values, MIDI and threads hosts produce, and some no host should.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "Validation.h"
#include "tests/common/AudioThread.h"
#include "tests/unit/os/TempFolder.h"
#include "tools/vsthost/buffers.h"

using namespace validation;

namespace {

// The plug-in reads no configuration of the user's.
class PrivateHome : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("DISPLAY");
    }
    TempFolder home{"kv-validation-"};
};
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

TEST(Validation, EverySubjectLoads) {
    const auto& subjects = Subjects();
    ASSERT_GE(subjects.size(), 2u);
    for (const auto& s : subjects) {
        ASSERT_FALSE(s.chunk.empty()) << s.name;
        vsthost::Plugin host;
        std::string error;
        ASSERT_TRUE(Start(host, 48000, 512, error)) << error;
        EXPECT_EQ(host.setChunk(s.chunk.data(), s.chunk.size(), false), 1) << s.name;
    }
}

struct Blocks {
    int announced, played;
};

class CleanOutput : public ::testing::TestWithParam<float> {};

// Every subject at every block size, also more frames a call than announced: no NaN, no
// infinity, no subnormal in the output while a chord plays and while it dies away.
TEST_P(CleanOutput, AtEveryBlockSize) {
    const float rate = GetParam();
    float loudest = 0;
    for (const auto& s : Subjects())
        for (Blocks b : {Blocks{1, 1}, {64, 64}, {512, 512}, {4096, 4096}, {64, 4096 + 37}}) {
            vsthost::Plugin host;
            std::string error;
            ASSERT_TRUE(Start(host, rate, b.announced, error)) << error;
            ASSERT_EQ(host.setChunk(s.chunk.data(), s.chunk.size(), false), 1) << s.name;
            Bad bad;
            const long long tenth = (long long)(rate / 10);
            host.processEvents(Chord(true));
            loudest = std::max(loudest, Render(host, 2 * tenth, b.played, bad));
            host.processEvents(Chord(false));
            Render(host, tenth, b.played, bad);
            EXPECT_FALSE(bad.any()) << s.name << " at " << rate << " Hz, blocks of " << b.played
                                    << " (announced " << b.announced << "): " << bad.nonFinite
                                    << " not finite, " << bad.subnormal << " subnormal";
        }
    EXPECT_GT(loudest, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Rates, CleanOutput, ::testing::Values(44100.f, 48000.f, 96000.f));

// What a host saves is what another instance restores and saves again. Without playing: lights
// are saved with the controls but are not state a restored instance could have.
TEST(Validation, StateRoundTripsByteIdentical) {
    for (const auto& s : Subjects()) {
        vsthost::Plugin first, second;
        std::string error;
        ASSERT_TRUE(Start(first, 48000, 512, error)) << error;
        ASSERT_TRUE(Start(second, 48000, 512, error)) << error;
        ASSERT_EQ(first.setChunk(s.chunk.data(), s.chunk.size(), false), 1) << s.name;
        for (bool preset : {false, true}) {
            const Bytes saved = first.getChunk(preset);
            ASSERT_FALSE(saved.empty()) << s.name;
            ASSERT_EQ(second.setChunk(saved.data(), saved.size(), preset), 1) << s.name;
            const Bytes again = second.getChunk(preset);
            const auto differ =
                std::mismatch(saved.begin(), saved.end(), again.begin(), again.end());
            EXPECT_TRUE(again == saved)
                << s.name << (preset ? " (program)" : "") << ": " << saved.size() << " bytes, then "
                << again.size() << ", first difference at " << (differ.first - saved.begin());
        }
    }
}

// Values no host should send, to indices that exist and some that do not, between blocks.
TEST(Validation, ParameterFuzzKeepsValuesInRangeAndOutputClean) {
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {-5.f, 1005.f, std::nanf(""), inf, -inf, 1e-42f, -0.f, 0.5f, 1.f, 0.f};
    for (const auto& s : Subjects()) {
        vsthost::Plugin host;
        std::string error;
        ASSERT_TRUE(Start(host, 48000, 256, error)) << error;
        ASSERT_EQ(host.setChunk(s.chunk.data(), s.chunk.size(), false), 1) << s.name;
        const int count = host.effect()->numParams;
        ASSERT_GT(count, 0);
        host.processEvents(Chord(true));
        uint32_t seed = 7;
        Bad bad;
        for (int round = 0; round < 40; ++round) {
            for (int i = 0; i < 64; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const int pick = int(seed >> 8);
                const int index =
                    pick % 13 == 0 ? (pick % 2 ? -1 - pick % 5 : count + pick % 5) : pick % count;
                const float value = pick % 3 ? odd[pick % 10] : float(pick % 1011) - 5.f;
                host.setParameter(index, value);
                host.parameterDisplay(index);
            }
            Render(host, 256, 256, bad);
        }
        for (int i = 0; i < count; ++i) {
            const float v = host.getParameter(i);
            ASSERT_TRUE(v >= 0.f && v <= 1.f) << s.name << " parameter " << i << " is " << v;
        }
        Render(host, 4800, 256, bad);
        EXPECT_FALSE(bad.any()) << s.name << ": " << bad.nonFinite << " not finite, "
                                << bad.subnormal << " subnormal";
    }
}

// A raw event record, for what the host library will not build: null lists, negative counts.
VstIntPtr SendRaw(vsthost::Plugin& host, VstInt32 count, VstEvent* first) {
    VstEvents block{};
    block.numEvents = count;
    block.events[0] = first;
    return host.dispatch(effProcessEvents, 0, 0, &block);
}

// Every status byte with data bytes in and out of range, times outside the block, 10,000 events
// in one block, null and negative lists: the plug-in plays on and its output stays clean.
TEST(Validation, HostileMidi) {
    for (const auto& s : Subjects()) {
        vsthost::Plugin host;
        std::string error;
        ASSERT_TRUE(Start(host, 48000, 256, error)) << error;
        ASSERT_EQ(host.setChunk(s.chunk.data(), s.chunk.size(), false), 1) << s.name;
        Bad bad;
        std::vector<VstMidiEvent> every;
        for (int status = 0x80; status <= 0xff; ++status)
            for (uint8_t d : {uint8_t(0), uint8_t(64), uint8_t(0x80), uint8_t(0xff)})
                every.push_back(
                    vsthost::midi((status * 7) % 300 - 20, uint8_t(status), d, uint8_t(0xff - d)));
        host.processEvents(every);
        Render(host, 256, 256, bad);
        std::vector<VstMidiEvent> flood;
        for (int i = 0; i < 10000; ++i)
            flood.push_back(vsthost::midi(i % 256, uint8_t(0x90 | (i % 16)), uint8_t(i % 128),
                                          uint8_t(i % 127 + 1)));
        host.processEvents(flood);
        Render(host, 256, 256, bad);
        host.processEvents({vsthost::midi(std::numeric_limits<VstInt32>::max(), 0x90, 60, 100),
                            vsthost::midi(std::numeric_limits<VstInt32>::min(), 0x90, 62, 100)});
        Render(host, 256, 256, bad);
        host.dispatch(effProcessEvents, 0, 0, nullptr);
        SendRaw(host, -3, nullptr);
        SendRaw(host, 1, nullptr);
        VstMidiEvent odd = vsthost::midi(0, 0x90, 60, 100);
        odd.byteSize = -1;
        odd.type = 99;
        SendRaw(host, 1, reinterpret_cast<VstEvent*>(&odd));
        Render(host, 256, 256, bad);
        // Every note off on every channel, then a tail.
        std::vector<VstMidiEvent> off;
        for (int ch = 0; ch < 16; ++ch) off.push_back(vsthost::midi(0, uint8_t(0xb0 | ch), 123, 0));
        host.processEvents(off);
        Render(host, 48000, 256, bad);
        EXPECT_FALSE(bad.any()) << s.name << ": " << bad.nonFinite << " not finite, "
                                << bad.subnormal << " subnormal";
        EXPECT_EQ(host.setChunk(s.chunk.data(), s.chunk.size(), false), 1) << s.name;
    }
}

// Rates and block sizes changed between blocks while resumed, absurd ones among them.
TEST(Validation, RateChangesWhileRunning) {
    const float rates[] = {22050.f,  96000.f, 0.f, -44100.f, std::nanf(""),
                           192000.f, 1e9f,    1.f, 44100.f};
    for (const auto& s : Subjects()) {
        vsthost::Plugin host;
        std::string error;
        ASSERT_TRUE(Start(host, 48000, 512, error)) << error;
        ASSERT_EQ(host.setChunk(s.chunk.data(), s.chunk.size(), false), 1) << s.name;
        host.processEvents(Chord(true));
        Bad bad;
        for (float rate : rates) {
            host.setSampleRate(rate);
            host.setBlockSize(rate > 50000 ? 16384 : 64);
            Render(host, 2048, 512, bad);
        }
        host.setSampleRate(48000);
        Render(host, 24000, 512, bad);
        EXPECT_FALSE(bad.any()) << s.name << ": " << bad.nonFinite << " not finite, "
                                << bad.subnormal << " subnormal";
    }
}

// Instances share nothing audible but the random generator: each of many threads runs its own
// instances of the subjects and hears what one instance alone does. Draws that reach the sound
// only as a filter's tiny offset against silence change last bits, so the outputs must agree
// within 1e-4, not bit for bit; subjects whose draws are audible (two instances played in turn
// on one thread already differ more than that) are left out.
TEST(Validation, ManyInstancesOnManyThreads) {
    const auto& subjects = Subjects();
    // The first of `count` instances played block by block in turn; the others load and play
    // before it, so draws at load time show as well as draws while playing.
    auto play = [](const Subject& s, int count, std::vector<float>& out, Bad& bad) {
        std::vector<vsthost::Plugin> hosts(count);
        for (int h = count - 1; h >= 0; --h) {
            vsthost::Plugin& host = hosts[h];
            std::string error;
            if (!Start(host, 48000, 128, error)) return false;
            if (host.setChunk(s.chunk.data(), s.chunk.size(), false) != 1) return false;
            host.processEvents(Chord(true));
        }
        std::vector<float> in(128, 0.f), l(128), r(128);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {l.data(), r.data()};
        out.clear();
        for (int b = 0; b < 100; ++b)
            for (int h = count - 1; h >= 0; --h) {
                hosts[h].process(ins, outs, 128);
                bad.add(l.data(), 128);
                if (h == 0) out.insert(out.end(), l.begin(), l.end());
            }
        return true;
    };
    std::vector<std::vector<float>> alone(subjects.size());
    std::vector<bool> compared(subjects.size());
    Bad bad;
    auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (!(std::fabs(a[k] - b[k]) <= 1e-4f)) return false;
        return true;
    };
    for (size_t i = 0; i < subjects.size(); ++i) {
        std::vector<float> inTurn;
        ASSERT_TRUE(play(subjects[i], 1, alone[i], bad));
        ASSERT_TRUE(play(subjects[i], 2, inTurn, bad));
        compared[i] = same(inTurn, alone[i]);
    }
    EXPECT_GE(std::count(compared.begin(), compared.end(), true), 3);
    constexpr int kThreads = 8, kRounds = 3;
    std::atomic<int> failures{0}, differing{0};
    std::vector<std::thread> threads;
    std::vector<Bad> bads(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<float> out;
            for (int round = 0; round < kRounds; ++round) {
                const size_t i = size_t(t + round) % subjects.size();
                if (!play(subjects[i], 1, out, bads[t]))
                    ++failures;
                else if (compared[i] && !same(out, alone[i]))
                    ++differing;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(differing, 0);
    for (const Bad& b : bads) EXPECT_FALSE(b.any()) << b.nonFinite << " not finite";
    EXPECT_FALSE(bad.any());
}

// A host restores state from its own thread while audio runs at real-time pace: every setChunk
// is done within 100 ms (the plug-in's lock never starves it), and the audio thread's longest
// call is reported.
TEST(Validation, SetChunkFinishesQuicklyWhileAudioRunsInRealTime) {
    using Clock = std::chrono::steady_clock;
    const auto& subjects = Subjects();
    vsthost::Plugin host;
    std::string error;
    ASSERT_TRUE(Start(host, 48000, 256, error)) << error;
    ASSERT_EQ(host.setChunk(subjects[0].chunk.data(), subjects[0].chunk.size(), false), 1);
    AudioThread audio(host, true);
    long long longestSetUs = 0;
    for (int i = 0; i < 60; ++i) {
        const auto& s = subjects[size_t(i) % subjects.size()];
        const auto start = Clock::now();
        EXPECT_EQ(host.setChunk(s.chunk.data(), s.chunk.size(), false), 1) << s.name;
        longestSetUs = std::max<long long>(
            longestSetUs,
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    audio.stop();
    const long long longestCallUs = audio.takeLongestUs();
    RecordProperty("longest_set_chunk_us", std::to_string(longestSetUs));
    RecordProperty("longest_audio_call_us", std::to_string(longestCallUs));
    std::printf("longest setChunk %lld us, longest audio call %lld us\n", longestSetUs,
                longestCallUs);
#ifdef KOVATINE_SANITIZED
    // A sanitizer slows both threads several times over: only a starved host thread counts.
    EXPECT_LT(longestSetUs, 1000000);
#else
    EXPECT_LT(longestSetUs, 100000);
#endif
}

// The fuzzer's seed patches and every input it ever crashed on (tests/fuzz/regressions): each
// loads or is refused, as a chunk behind a preset name and as it is, and what loads plays.
TEST(Validation, FuzzSeedsAndFindingsLoadOrAreRefused) {
    vsthost::Plugin host;
    std::string error;
    ASSERT_TRUE(Start(host, 48000, 256, error)) << error;
    int files = 0, loaded = 0;
    for (const char* folder : {"corpus", "regressions"}) {
        const std::filesystem::path dir = std::filesystem::path(KV_FUZZ_DIR) / folder;
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            const Bytes input(std::istreambuf_iterator<char>(in), {});
            Bytes named{'f', '.', 's', 'r', 'p', 0};
            named.insert(named.end(), input.begin(), input.end());
            ++files;
            for (const Bytes* chunk : std::initializer_list<const Bytes*>{&input, &named}) {
                if (host.setChunk(chunk->data(), chunk->size(), false) != 1) continue;
                ++loaded;
                Bad bad;
                Render(host, 1024, 256, bad);
                EXPECT_FALSE(bad.any()) << e.path();
                EXPECT_FALSE(host.getChunk(false).empty()) << e.path();
            }
        }
    }
    EXPECT_GE(files, 8);
    EXPECT_GE(loaded, 8);
}

}  // namespace
