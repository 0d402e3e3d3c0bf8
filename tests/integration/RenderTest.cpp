// The command-line tools built beside the plug-in: kovatine-render drives Kovatine.so as a host
// does, kovatine-patch turns patches into JSON and back; and the factory presets they build.
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "KovatineHost.h"
#include "platform/os/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kBuild = os::folderOf(KOVATINE_PLUGIN_PATH);
const std::string kRender = kBuild + "kovatine-render";
const std::string kPatchTool = kBuild + "kovatine-patch";

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

struct Wav {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples;  // interleaved
    float at(size_t frame, int channel) const {
        return samples[frame * (size_t)channels + (size_t)channel];
    }
    size_t frames() const { return channels ? samples.size() / (size_t)channels : 0; }
};

uint32_t Le(const Bytes& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + (size_t)i];
    return v;
}

Wav ReadWav(const std::string& path) {
    Wav w;
    Bytes b = ReadBytes(path);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return w;
    for (size_t at = 12; at + 8 <= b.size();) {
        uint32_t size = Le(b, at + 4, 4);
        if (at + 8 + size > b.size()) break;
        if (!std::memcmp(b.data() + at, "fmt ", 4)) {
            w.format = (int)Le(b, at + 8, 2);
            w.channels = (int)Le(b, at + 10, 2);
            w.rate = (int)Le(b, at + 12, 4);
        } else if (!std::memcmp(b.data() + at, "data", 4)) {
            w.samples.resize(size / 4);
            std::memcpy(w.samples.data(), b.data() + at + 8, w.samples.size() * 4);
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

void WriteWav(const std::string& path, int rate, int channels, const std::vector<float>& samples) {
    Bytes b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back((uint8_t)(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    uint32_t data = (uint32_t)samples.size() * 4;
    tag("RIFF");
    put(4 + 8 + 16 + 8 + data, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(3, 2);  // IEEE float
    put((uint32_t)channels, 2);
    put((uint32_t)rate, 4);
    put((uint32_t)(rate * channels * 4), 4);
    put((uint32_t)channels * 4, 2);
    put(32, 2);
    tag("data");
    put(data, 4);
    size_t at = b.size();
    b.resize(at + data);
    std::memcpy(b.data() + at, samples.data(), data);
    WriteBytes(path, b);
}

// A type 1 file with a tempo track (its changes at given quarter notes) and a note track.
struct Note {
    uint32_t tick;
    uint8_t status, d1, d2;
};
Bytes MidiFile(int ppq, const std::vector<std::pair<uint32_t, double>>& tempos,
               const std::vector<Note>& notes, uint32_t endTick) {
    auto vlq = [](Bytes& out, uint32_t v) {
        uint8_t parts[4];
        int n = 0;
        do {
            parts[n++] = v & 0x7f;
            v >>= 7;
        } while (v);
        while (n--) out.push_back(parts[n] | (n ? 0x80 : 0));
    };
    auto be = [](Bytes& out, uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) out.push_back((uint8_t)(v >> (8 * i)));
    };
    Bytes t0, t1;
    uint32_t last = 0;
    for (auto [tick, bpm] : tempos) {
        vlq(t0, tick - last);
        last = tick;
        uint32_t micros = (uint32_t)std::lround(60e6 / bpm);
        t0.insert(t0.end(), {0xff, 0x51, 3});
        be(t0, micros, 3);
    }
    t0.insert(t0.end(), {0, 0xff, 0x2f, 0});
    last = 0;
    for (const Note& n : notes) {
        vlq(t1, n.tick - last);
        last = n.tick;
        t1.insert(t1.end(), {n.status, n.d1, n.d2});
    }
    vlq(t1, endTick - last);
    t1.insert(t1.end(), {0xff, 0x2f, 0});
    Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2};
    be(f, (uint32_t)ppq, 2);
    for (const Bytes* t : {&t0, &t1}) {
        f.insert(f.end(), {'M', 'T', 'r', 'k'});
        be(f, (uint32_t)t->size(), 4);
        f.insert(f.end(), t->begin(), t->end());
    }
    return f;
}

struct Result {
    int exit = -1;
    std::string err;
};

class Tools : public KovatineHost {
protected:
    void SetUp() override {
        KovatineHost::SetUp();
        dir = ::testing::TempDir() + "kv-render-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        os::createFolder(dir);
        ASSERT_TRUE(os::fileExists(kRender)) << kRender << " is not built";
        ASSERT_TRUE(os::fileExists(kPatchTool)) << kPatchTool << " is not built";
    }

    Result Run(const std::string& program, const std::string& args) {
        std::string errFile = dir + "stderr.txt";
        int status =
            std::system((Quote(program) + " " + args + " >/dev/null 2>" + Quote(errFile)).c_str());
        Result r;
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        Bytes e = ReadBytes(errFile);
        r.err.assign(e.begin(), e.end());
        return r;
    }

    Result Render(const std::string& args) { return Run(kRender, args); }

    // The rack built so far, saved as a ".srp" file (the host chunk without its prefix).
    std::string SavePatch(const std::string& name) {
        Bytes chunk = host.getChunk(false);
        auto nul = std::find(chunk.begin(), chunk.end(), 0);
        EXPECT_NE(nul, chunk.end());
        std::string path = dir + name;
        WriteBytes(path, Bytes(nul + 1, chunk.end()));
        return path;
    }

    // SA04's clock into both host outputs: one pulse per quarter note at the host's tempo.
    std::string ClockPatch() {
        int clock = rack->AddModule("SA04 Tempo From DAW", "Dunmarrow", 0, 0);
        int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 48, 0);
        EXPECT_TRUE(rack->SetControl(clock, 1, 1.f));  // Divisor: one pulse per quarter
        EXPECT_TRUE(rack->SetControl(out, 0, 1.f));
        EXPECT_TRUE(rack->SetControl(out, 2, 1.f));
        EXPECT_TRUE(rack->ConnectJacks(clock, 1, out, 0, 1));
        EXPECT_TRUE(rack->ConnectJacks(clock, 1, out, 1, 1));
        return SavePatch("clock.srp");
    }

    // Frames where the left channel rises through 0.5.
    static std::vector<size_t> Rises(const Wav& w) {
        std::vector<size_t> r;
        for (size_t i = 1; i < w.frames(); ++i)
            if (w.at(i - 1, 0) < 0.5f && w.at(i, 0) >= 0.5f) r.push_back(i);
        return r;
    }

    std::string dir;
};

// The host input reaches the patch unchanged and the output is written unclipped; mono input
// feeds both channels; the input's length and rate set the render's.
TEST_F(Tools, InputPassesThroughUnclipped) {
    int in = rack->AddModule("SA01 2 From DAW", "Dunmarrow", 0, 0);
    int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 48, 0);
    ASSERT_TRUE(rack->SetControl(out, 0, 1.f));
    ASSERT_TRUE(rack->SetControl(out, 2, 1.f));
    ASSERT_TRUE(rack->ConnectJacks(in, 0, out, 0, 1));  // Out R -> In R
    ASSERT_TRUE(rack->ConnectJacks(in, 1, out, 1, 1));  // Out L -> In L
    std::string patch = SavePatch("through.srp");

    const int frames = 3000;
    std::vector<float> stereo, mono;
    for (int i = 0; i < frames; ++i) {
        float v = 1.5f * std::sin(0.01f * (float)i);
        stereo.push_back(v);
        stereo.push_back(-0.25f * v);
        mono.push_back(v);
    }
    WriteWav(dir + "stereo.wav", 44100, 2, stereo);
    WriteWav(dir + "mono.wav", 44100, 1, mono);
    Result r = Render("--patch " + Quote(patch) + " --in " + Quote(dir + "stereo.wav") + " --out " +
                      Quote(dir + "a.wav") + " --block 100");
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav a = ReadWav(dir + "a.wav");
    EXPECT_EQ(a.format, 3);
    EXPECT_EQ(a.rate, 44100);
    ASSERT_EQ(a.channels, 2);
    ASSERT_EQ(a.frames(), (size_t)frames);
    // Each cable delays by one sample.
    for (int i = 1; i < frames; ++i) {
        ASSERT_EQ(a.at((size_t)i, 0), stereo[2 * (size_t)(i - 1)]) << i;
        ASSERT_EQ(a.at((size_t)i, 1), stereo[2 * (size_t)(i - 1) + 1]) << i;
    }
    r = Render("--patch " + Quote(patch) + " --in " + Quote(dir + "mono.wav") + " --out " +
               Quote(dir + "m.wav"));
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav m = ReadWav(dir + "m.wav");
    ASSERT_EQ(m.frames(), (size_t)frames);
    for (int i = 1; i < frames; ++i) {
        ASSERT_EQ(m.at((size_t)i, 0), mono[(size_t)i - 1]);
        ASSERT_EQ(m.at((size_t)i, 1), mono[(size_t)i - 1]);
    }
    // The summary: frames, peak, real-time factor.
    EXPECT_NE(r.err.find("3000 frames"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("peak 1.5"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("real time"), std::string::npos) << r.err;
}

// Host time: --tempo without MIDI, the MIDI file's tempo map with it; a stopped transport; the
// defaults for length and rate; identical runs give identical files.
TEST_F(Tools, TransportFollowsTempoAndTempoMap) {
    std::string patch = ClockPatch();
    Result r = Render("--patch " + Quote(patch) + " --tempo 90 --out " + Quote(dir + "t.wav"));
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav t = ReadWav(dir + "t.wav");
    EXPECT_EQ(t.rate, 48000);
    EXPECT_EQ(t.frames(), 5u * 48000);
    auto rises = Rises(t);
    ASSERT_GE(rises.size(), 6u);
    for (size_t i = 1; i < rises.size(); ++i) EXPECT_NEAR(rises[i] - rises[i - 1], 32000.0, 2.0);

    // 120 BPM for four quarters (two seconds), then 240; a note to give the file its length.
    WriteBytes(dir + "map.mid",
               MidiFile(96, {{0, 120}, {384, 240}}, {{0, 0x90, 60, 100}, {768, 0x80, 60, 0}}, 768));
    r = Render("--patch " + Quote(patch) + " --midi " + Quote(dir + "map.mid") + " --tempo 30" +
               " --block 256 --out " + Quote(dir + "map.wav"));
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav map = ReadWav(dir + "map.wav");
    // Two seconds at 120, one at 240 (four quarters), then two seconds more.
    EXPECT_EQ(map.frames(), 5u * 48000);
    rises = Rises(map);
    int slow = 0, fast = 0;
    for (size_t i = 1; i < rises.size(); ++i) {
        double gap = (double)(rises[i] - rises[i - 1]);
        if (rises[i] < 2 * 48000 - 512) {
            EXPECT_NEAR(gap, 24000, 300);
            ++slow;
        } else if (rises[i - 1] > 2 * 48000 + 512) {
            EXPECT_NEAR(gap, 12000, 300);
            ++fast;
        }
    }
    EXPECT_GE(slow, 2);
    EXPECT_GE(fast, 8);

    // Byte-identical runs, at any positive rate.
    for (const char* name : {"r1.wav", "r2.wav"})
        ASSERT_EQ(Render("--patch " + Quote(patch) + " --rate 22050.5 --seconds 1.5 --out " +
                         Quote(dir + name))
                      .exit,
                  0);
    Bytes r1 = ReadBytes(dir + "r1.wav");
    EXPECT_EQ(r1, ReadBytes(dir + "r2.wav"));
    EXPECT_EQ(ReadWav(dir + "r1.wav").frames(), 33076u);  // 1.5 s at 22050.5 Hz, rounded up

    // Stopped: the clock keeps the tempo (it follows the tempo, not the transport).
    r = Render("--patch " + Quote(patch) + " --stopped --seconds 2 --out " + Quote(dir + "s.wav"));
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_GE(Rises(ReadWav(dir + "s.wav")).size(), 3u);
}

// MIDI reaches the plug-in at the exact sample, whatever the block size.
TEST_F(Tools, MidiArrivesSampleExact) {
    int midi = rack->AddModule("SA03 MIDI/Sync From DAW", "Dunmarrow", 0, 0);
    int cv = rack->AddModule("SD02 MIDI-CV/Sync", "Dunmarrow", 48, 0);
    int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 144, 0);
    ASSERT_GE(midi, 0);
    ASSERT_GE(cv, 0);
    // Sync Off: with Sync On the block where the transport starts sends MIDI Start, and the
    // events waiting in that block go out at once behind it.
    ASSERT_TRUE(rack->SetControl(midi, 2, 1.f));
    ASSERT_TRUE(rack->SetControl(out, 0, 1.f));
    ASSERT_TRUE(rack->SetControl(out, 2, 1.f));
    ASSERT_TRUE(rack->ConnectJacks(midi, 0, cv, 2, 7));  // MIDI out -> MIDI in
    ASSERT_TRUE(rack->ConnectJacks(cv, 3, out, 1, 1));   // Gate -> In L
    std::string patch = SavePatch("gate.srp");
    // At 120 BPM and 480 ticks per quarter one tick is 1/960 s, 50 samples at 48 kHz.
    const std::vector<uint32_t> ons = {7, 500, 1001, 1700};
    std::vector<Note> notes;
    for (uint32_t t : ons) {
        notes.push_back({t, 0x90, 64, 100});
        notes.push_back({t + 100, 0x80, 64, 0});
    }
    WriteBytes(dir + "notes.mid", MidiFile(480, {{0, 120}}, notes, 1900));
    std::vector<size_t> seen[2];
    int i = 0;
    for (int block : {512, 37}) {
        std::string wav = dir + "gate" + std::to_string(block) + ".wav";
        Result r = Render("--patch " + Quote(patch) + " --midi " + Quote(dir + "notes.mid") +
                          " --block " + std::to_string(block) + " --out " + Quote(wav));
        ASSERT_EQ(r.exit, 0) << r.err;
        Wav w = ReadWav(wav);
        // The file's length plus two seconds.
        EXPECT_EQ(w.frames(), 1900u * 50 + 2 * 48000);
        seen[i++] = Rises(w);
    }
    ASSERT_EQ(seen[0].size(), ons.size());
    EXPECT_EQ(seen[0], seen[1]);
    for (size_t n = 1; n < ons.size(); ++n)
        EXPECT_EQ(seen[0][n] - seen[0][0], (size_t)(ons[n] - ons[0]) * 50) << n;
}

TEST_F(Tools, FailuresAreReported) {
    std::string patch = ClockPatch();
    Bytes good = ReadBytes(patch);
    Bytes later = good;
    later[0] = 0x1f;  // version 1311
    WriteBytes(dir + "later.srp", later);
    WriteBytes(dir + "garbage.mid", {'M', 'T', 'h', 'd', 0, 0});
    WriteBytes(dir + "garbage.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
    struct Case {
        std::string args;
        int exit;
        const char* says;
    } cases[] = {
        {"--patch " + Quote(dir + "none.srp"), 1, "cannot open the patch"},
        {"--patch " + Quote(dir + "later.srp"), 1, "refused the patch"},
        {"--patch " + Quote(patch) + " --midi " + Quote(dir + "garbage.mid"), 1, "MThd"},
        {"--patch " + Quote(patch) + " --midi " + Quote(dir + "none.mid"), 1, "cannot open"},
        {"--patch " + Quote(patch) + " --in " + Quote(dir + "garbage.wav"), 1, "cannot read"},
        {"--patch " + Quote(patch) + " --plugin " + Quote(dir + "none.so"), 1, "cannot load"},
        {"--patch " + Quote(patch) + " --plugin " + Quote(patch), 1, "cannot load"},
        {"--patch " + Quote(patch) + " --out " + Quote(dir + "no/such/out.wav"), 1, "cannot write"},
        {"--patch " + Quote(patch) + " --rate 0", 2, "--rate"},
        {"--patch " + Quote(patch) + " --block 0", 2, "--block"},
        {"--patch " + Quote(patch) + " --seconds -1", 2, "--seconds"},
        {"--patch " + Quote(patch) + " --tempo nan", 2, "--tempo"},
        {"--midi x.mid", 2, "--patch is required"},
        {"--patch " + Quote(patch) + " --frobnicate", 2, "unknown option"},
    };
    for (const Case& c : cases) {
        bool hasOut = c.args.find("--out") != std::string::npos;
        Result r =
            Render(c.args + " --seconds 0.1" + (hasOut ? "" : " --out " + Quote(dir + "f.wav")));
        EXPECT_EQ(r.exit, c.exit) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
}

// ---- kovatine-patch and the factory presets
// ------------------------------------------------------

std::vector<std::string> FactoryPresets() {
    return os::listFiles(kBuild + "presets", "*.srp");
}

// Every factory preset dumps as readable JSON, and building that JSON gives the same bytes.
TEST_F(Tools, FactoryPresetsDumpAndBuildBack) {
    auto presets = FactoryPresets();
    ASSERT_GE(presets.size(), 3u);
    for (const std::string& name : presets) {
        SCOPED_TRACE(name);
        std::string srp = kBuild + "presets/" + name;
        std::string json = dir + name + ".json";
        int status = std::system((Quote(kPatchTool) + " dump " + Quote(srp) + " >" + Quote(json) +
                                  " 2>" + Quote(dir + "err.txt"))
                                     .c_str());
        ASSERT_EQ(WEXITSTATUS(status), 0);
        Bytes text = ReadBytes(json);
        std::string s(text.begin(), text.end());
        EXPECT_NE(s.find("\"modules\": ["), std::string::npos);
        EXPECT_NE(s.find("\"name\": \"SA02 2 DAW\""), std::string::npos);
        EXPECT_NE(s.find("\"cables\": ["), std::string::npos);
        EXPECT_NE(s.find("\"jack\": \"In L\""), std::string::npos);
        Result r = Run(kPatchTool, "build " + Quote(json) + " " + Quote(dir + "again.srp"));
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(ReadBytes(dir + "again.srp"), ReadBytes(srp));
    }
}

// Every factory preset makes sound from MIDI and host audio: not silent, finite, not clipping.
TEST_F(Tools, FactoryPresetsPlay) {
    std::vector<Note> notes;
    for (uint32_t i = 0; i < 8; ++i) {
        notes.push_back({i * 240, 0x90, (uint8_t)(45 + 5 * i), 100});
        notes.push_back({i * 240 + 200, 0x80, (uint8_t)(45 + 5 * i), 0});
    }
    WriteBytes(dir + "play.mid", MidiFile(480, {{0, 120}}, notes, 1920));
    std::vector<float> audio;
    uint32_t seed = 1;
    for (int i = 0; i < 2 * 48000 * 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        audio.push_back(((float)(seed >> 9) / 8388608.f - 1.f) * 0.3f);
    }
    WriteWav(dir + "noise.wav", 48000, 2, audio);
    for (const std::string& name : FactoryPresets()) {
        SCOPED_TRACE(name);
        Result r = Render("--patch " + Quote(kBuild + "presets/" + name) + " --midi " +
                          Quote(dir + "play.mid") + " --in " + Quote(dir + "noise.wav") +
                          " --out " + Quote(dir + "p.wav"));
        ASSERT_EQ(r.exit, 0) << r.err;
        Wav w = ReadWav(dir + "p.wav");
        ASSERT_EQ(w.frames(), 3u * 48000);
        double energy = 0;
        float peak = 0;
        for (float v : w.samples) {
            ASSERT_TRUE(std::isfinite(v));
            energy += (double)v * v;
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_GT(std::sqrt(energy / (double)w.samples.size()), 0.02);
        EXPECT_LT(peak, 1.f);
    }
    // The demo: the demo patch with the demo sequence.
    Result r = Render("--patch " + Quote(kBuild + "presets/Demo Synth.srp") + " --midi " +
                      Quote(kBuild + "presets/demo.mid") + " --out " + Quote(dir + "demo.wav"));
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav demo = ReadWav(dir + "demo.wav");
    EXPECT_GT(demo.frames(), 10u * 48000);
    float peak = 0;
    for (float v : demo.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(peak, 1.f);
    // The demo's filters draw from the random generator: identical runs still give identical
    // files, also when the clock has moved on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    r = Render("--patch " + Quote(kBuild + "presets/Demo Synth.srp") + " --midi " +
               Quote(kBuild + "presets/demo.mid") + " --out " + Quote(dir + "demo2.wav"));
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(ReadBytes(dir + "demo.wav") == ReadBytes(dir + "demo2.wav"));
}

TEST_F(Tools, PatchToolReportsBadJson) {
    struct Case {
        const char* json;
        const char* says;
    } cases[] = {
        {"{", "parse"},
        {R"({"modules": [{"name": "S999 Nothing"}]})", "no such module"},
        {R"({"modules": [{"name": "SA02 2 DAW", "controls": {"Volume": 1}}]})",
         "no control \"Volume\""},
        {R"({"modules": [{"name": "SA02 2 DAW", "controls": {"L level": 2}}]})",
         "out of its range"},
        {R"({"modules": [{"name": "SA02 2 DAW"}],
             "cables": [{"from": {"module": 0, "jack": "In L"}, "to": {"module": 0, "jack": "In R"}}]})",
         "cannot be joined"},
        {R"({"modules": [{"name": "SA02 2 DAW"}],
             "cables": [{"from": {"module": 3, "jack": "In L"}, "to": {"module": 0, "jack": "In R"}}]})",
         "no module 3"},
        {R"({"modules": [{"name": "SA02 2 DAW", "x": 2000}]})", "outside the rack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string path = dir + "bad.json";
        std::ofstream(path) << c.json;
        Result r = Run(kPatchTool, "build " + Quote(path) + " " + Quote(dir + "bad.srp"));
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(os::fileExists(dir + "bad.srp"));
    }
    EXPECT_EQ(Run(kPatchTool, "dump " + Quote(dir + "none.srp")).exit, 1);
    EXPECT_EQ(Run(kPatchTool, "frobnicate").exit, 2);
}

}  // namespace
