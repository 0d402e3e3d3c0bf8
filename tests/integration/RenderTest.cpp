// The command-line tools built beside the plug-in: kovatine-render drives Kovatine.so as a host
// does, kovatine-patch turns patches into JSON and back; and the factory presets they build.
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "KovatineHost.h"
#include "Support.h"
#include "editor/EditorAccess.h"
#include "platform/os/files.h"

namespace {

using namespace support;

const std::string kRender = BuiltFile("kovatine-render");
const std::string kPatchTool = BuiltFile("kovatine-patch");

using Args = std::vector<std::string>;

class Tools : public KovatineHost {
protected:
    void SetUp() override {
        KovatineHost::SetUp();
        ASSERT_FALSE(tmp.path().empty());
        ASSERT_TRUE(os::fileExists(kRender)) << kRender << " is not built";
        ASSERT_TRUE(os::fileExists(kPatchTool)) << kPatchTool << " is not built";
    }

    ToolResult Render(Args args) {
        args.insert(args.begin(), kRender);
        return RunTool(args);
    }
    ToolResult Patch(Args args) {
        args.insert(args.begin(), kPatchTool);
        return RunTool(args);
    }

    // The rack built so far, saved as a ".srp" file.
    std::string SavePatch(const std::string& name) {
        const Bytes patch = PatchOf(host.getChunk(false));
        EXPECT_FALSE(patch.empty());
        writeBytes(tmp / name, patch);
        return tmp / name;
    }

    // SA04's clock into both host outputs: one pulse per quarter note at the host's tempo.
    std::string ClockPatch() {
        int clock = rack->AddModule("SA04 Tempo From DAW", "Dunmarrow", 0, 0);
        int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 48, 0);
        EXPECT_TRUE(rack->SetControl(clock, 1, 1.f));  // Divisor: one pulse per quarter
        EXPECT_TRUE(rack->SetControl(out, kToDawLevelR, 1.f));
        EXPECT_TRUE(rack->SetControl(out, kToDawLevelL, 1.f));
        EXPECT_TRUE(rack->ConnectJacks(clock, kTempoClockOut, out, kToDawInR, 1));
        EXPECT_TRUE(rack->ConnectJacks(clock, kTempoClockOut, out, kToDawInL, 1));
        return SavePatch("clock.srp");
    }

    // Frames where the left channel rises through 0.5.
    static std::vector<size_t> Rises(const Wav& w) {
        std::vector<size_t> r;
        for (size_t i = 1; i < w.frames(); ++i)
            if (w.at(i - 1, 0) < 0.5f && w.at(i, 0) >= 0.5f) r.push_back(i);
        return r;
    }

    TempFolder tmp{"kv-render-"};
};

// The host input reaches the patch unchanged and the output is written unclipped; mono input
// feeds both channels; the input's length and rate set the render's.
TEST_F(Tools, InputPassesThroughUnclipped) {
    int in = rack->AddModule("SA01 2 From DAW", "Dunmarrow", 0, 0);
    int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 48, 0);
    ASSERT_TRUE(rack->SetControl(out, kToDawLevelR, 1.f));
    ASSERT_TRUE(rack->SetControl(out, kToDawLevelL, 1.f));
    ASSERT_TRUE(rack->ConnectJacks(in, kFromDawOutR, out, kToDawInR, 1));
    ASSERT_TRUE(rack->ConnectJacks(in, kFromDawOutL, out, kToDawInL, 1));
    std::string patch = SavePatch("through.srp");

    const int frames = 3000;
    std::vector<float> stereo, mono;
    for (int i = 0; i < frames; ++i) {
        float v = 1.5f * std::sin(0.01f * (float)i);
        stereo.push_back(v);
        stereo.push_back(-0.25f * v);
        mono.push_back(v);
    }
    ASSERT_TRUE(WriteWav(tmp / "stereo.wav", 44100, 2, stereo));
    ASSERT_TRUE(WriteWav(tmp / "mono.wav", 44100, 1, mono));
    ToolResult r = Render(
        {"--patch", patch, "--in", tmp / "stereo.wav", "--out", tmp / "a.wav", "--block", "100"});
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav a = ReadWav(tmp / "a.wav");
    EXPECT_EQ(a.format, SF_FORMAT_FLOAT);
    EXPECT_EQ(a.rate, 44100);
    ASSERT_EQ(a.channels, 2);
    ASSERT_EQ(a.frames(), (size_t)frames);
    // Each cable delays by one sample.
    for (int i = 1; i < frames; ++i) {
        ASSERT_EQ(a.at((size_t)i, 0), stereo[2 * (size_t)(i - 1)]) << i;
        ASSERT_EQ(a.at((size_t)i, 1), stereo[2 * (size_t)(i - 1) + 1]) << i;
    }
    r = Render({"--patch", patch, "--in", tmp / "mono.wav", "--out", tmp / "m.wav"});
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav m = ReadWav(tmp / "m.wav");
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
    ToolResult r = Render({"--patch", patch, "--tempo", "90", "--out", tmp / "t.wav"});
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav t = ReadWav(tmp / "t.wav");
    EXPECT_EQ(t.rate, 48000);
    EXPECT_EQ(t.frames(), 5u * 48000);
    auto rises = Rises(t);
    ASSERT_GE(rises.size(), 6u);
    for (size_t i = 1; i < rises.size(); ++i) EXPECT_NEAR(rises[i] - rises[i - 1], 32000.0, 2.0);

    // 120 BPM for four quarters (two seconds), then 240; a note to give the file its length.
    writeBytes(tmp / "map.mid",
               MidiFile(96, {{0, 120}, {384, 240}}, {{0, 0x90, 60, 100}, {768, 0x80, 60, 0}}, 768));
    r = Render({"--patch", patch, "--midi", tmp / "map.mid", "--tempo", "30", "--block", "256",
                "--out", tmp / "map.wav"});
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav map = ReadWav(tmp / "map.wav");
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
        ASSERT_EQ(
            Render({"--patch", patch, "--rate", "22050.5", "--seconds", "1.5", "--out", tmp / name})
                .exit,
            0);
    EXPECT_EQ(readBytes(tmp / "r1.wav"), readBytes(tmp / "r2.wav"));
    EXPECT_EQ(ReadWav(tmp / "r1.wav").frames(), 33076u);  // 1.5 s at 22050.5 Hz, rounded up

    // Stopped: the clock keeps the tempo (it follows the tempo, not the transport).
    r = Render({"--patch", patch, "--stopped", "--seconds", "2", "--out", tmp / "s.wav"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_GE(Rises(ReadWav(tmp / "s.wav")).size(), 3u);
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
    ASSERT_TRUE(rack->SetControl(out, kToDawLevelR, 1.f));
    ASSERT_TRUE(rack->SetControl(out, kToDawLevelL, 1.f));
    ASSERT_TRUE(rack->ConnectJacks(midi, kMidiSyncOut, cv, kMidiCvIn, 7));
    ASSERT_TRUE(rack->ConnectJacks(cv, kMidiCvGate, out, kToDawInL, 1));
    std::string patch = SavePatch("gate.srp");
    // At 120 BPM and 480 ticks per quarter one tick is 1/960 s, 50 samples at 48 kHz.
    const std::vector<uint32_t> ons = {7, 500, 1001, 1700};
    std::vector<MidiEvent> notes;
    for (uint32_t t : ons) {
        notes.push_back({t, 0x90, 64, 100});
        notes.push_back({t + 100, 0x80, 64, 0});
    }
    writeBytes(tmp / "notes.mid", MidiFile(480, {{0, 120}}, notes, 1900));
    std::vector<size_t> seen[2];
    int i = 0;
    for (int block : {512, 37}) {
        std::string wav = tmp / ("gate" + std::to_string(block) + ".wav");
        ToolResult r = Render({"--patch", patch, "--midi", tmp / "notes.mid", "--block",
                               std::to_string(block), "--out", wav});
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

// A knob bound by MIDI learn follows its CC at the event's sample, in a patch that carries the
// binding through the host chunk: without oversampling the level knob opens the output at
// that very frame (the knob then glides up); oversampled, moving the CC by 50 frames moves
// the whole output by 50.
TEST_F(Tools, LearnedControllerMovesItsKnobAtItsSample) {
    auto* editor = reinterpret_cast<EditorAccess*>(
        host.vendorSpecific(kRackAccessIndex, kEditorAccessValue, nullptr, 0));
    ASSERT_NE(editor, nullptr);
    int in = rack->AddModule("SA01 2 From DAW", "Dunmarrow", 0, 0);
    int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 48, 0);
    ASSERT_TRUE(rack->ConnectJacks(in, kFromDawOutL, out, kToDawInL, 1));
    ASSERT_TRUE(editor->PickKnobMenuEntry(out, kToDawLevelL, "MIDI Learn"));
    // The controller the user moves: CC 7 on channel 1, all the way down.
    host.processEvents({vsthost::midi(0, 0xb0, 7, 0)});
    KovatineHost::Render(std::vector<float>(4800), {});
    EXPECT_EQ(rack->ControlValue(out, kToDawLevelL), 0.f);
    const std::string menu = editor->KnobMenuEntries(out, kToDawLevelL);
    EXPECT_NE(menu.find("(CC 7 / Ch 1)\nForget MIDI"), std::string::npos) << menu;
    std::string plain = SavePatch("learned.srp");
    ASSERT_TRUE(rack->SetOversampling(4, 1));
    std::string oversampled = SavePatch("learned4x.srp");

    // A fresh instance takes the binding from the chunk alone.
    {
        vsthost::Plugin other;
        std::string error;
        ASSERT_TRUE(other.load(KOVATINE_PLUGIN_PATH, error)) << error;
        other.open();
        Bytes chunk = host.getChunk(false);
        ASSERT_EQ(other.setChunk(chunk.data(), chunk.size(), false), 1);
        auto* otherEditor = reinterpret_cast<EditorAccess*>(
            other.vendorSpecific(kRackAccessIndex, kEditorAccessValue, nullptr, 0));
        ASSERT_NE(otherEditor, nullptr);
        const char* entries = otherEditor->KnobMenuEntries(out, kToDawLevelL);
        ASSERT_NE(entries, nullptr);
        EXPECT_NE(std::string(entries).find("(CC 7 / Ch 1)"), std::string::npos) << entries;
        other.close();
    }

    const int frames = 4000;
    ASSERT_TRUE(WriteWav(tmp / "dc.wav", 48000, 1, std::vector<float>(frames, 1.f)));
    // 120 BPM, 480 ticks per quarter: one tick is 50 frames at 48 kHz.
    auto play = [&](const std::string& patch, uint32_t tick, int block) {
        const std::string name = "cc" + std::to_string(tick) + "-" + std::to_string(block);
        writeBytes(tmp / (name + ".mid"),
                   MidiFile(480, {{0, 120}}, {{0, 0xb0, 7, 0}, {tick, 0xb0, 7, 127}}, 60));
        ToolResult r =
            Render({"--patch", patch, "--in", tmp / "dc.wav", "--midi", tmp / (name + ".mid"),
                    "--block", std::to_string(block), "--out", tmp / (name + ".wav")});
        EXPECT_EQ(r.exit, 0) << r.err;
        Wav w = ReadWav(tmp / (name + ".wav"));
        std::vector<float> left;
        for (size_t i = 0; i < w.frames(); ++i) left.push_back(w.at(i, 0));
        EXPECT_EQ(left.size(), (size_t)frames);
        return left;
    };
    for (int block : {512, 37}) {
        std::vector<float> l = play(plain, 20, block);
        const size_t opens =
            (size_t)(std::find_if(l.begin(), l.end(), [](float v) { return v != 0.f; }) -
                     l.begin());
        EXPECT_EQ(opens, 1000u) << "block " << block;
        EXPECT_GT(l.back(), 0.5f);
    }
    std::vector<float> early = play(oversampled, 20, 512), late = play(oversampled, 21, 37);
    ASSERT_EQ(early.size(), late.size());
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(early[i], 0.f) << i;
    for (size_t i = 0; i + 50 < early.size(); ++i) ASSERT_EQ(late[i + 50], early[i]) << i;
    EXPECT_GT(early.back(), 0.5f);
}

TEST_F(Tools, FailuresAreReported) {
    std::string patch = ClockPatch();
    std::string later = readBytes(patch);
    later[0] = 0x1f;  // version 1311
    writeBytes(tmp / "later.srp", later);
    writeBytes(tmp / "garbage.mid", Bytes{'M', 'T', 'h', 'd', 0, 0});
    writeBytes(tmp / "garbage.wav", Bytes{'R', 'I', 'F', 'F', 1, 2, 3});
    struct Case {
        Args args;
        int exit;
        const char* says;
    } cases[] = {
        {{"--patch", tmp / "none.srp"}, 1, "cannot open the patch"},
        {{"--patch", tmp / "later.srp"}, 1, "refused the patch"},
        {{"--patch", patch, "--midi", tmp / "garbage.mid"}, 1, "MThd"},
        {{"--patch", patch, "--midi", tmp / "none.mid"}, 1, "cannot open"},
        {{"--patch", patch, "--in", tmp / "garbage.wav"}, 1, "cannot read"},
        {{"--patch", patch, "--plugin", tmp / "none.so"}, 1, "cannot load"},
        {{"--patch", patch, "--plugin", patch}, 1, "cannot load"},
        {{"--patch", patch, "--out", tmp / "no/such/out.wav"}, 1, "cannot write"},
        {{"--patch", patch, "--rate", "0"}, 2, "--rate"},
        {{"--patch", patch, "--block", "0"}, 2, "--block"},
        {{"--patch", patch, "--seconds", "-1"}, 2, "--seconds"},
        {{"--patch", patch, "--tempo", "nan"}, 2, "--tempo"},
        {{"--midi", "x.mid"}, 2, "--patch is required"},
        {{"--patch", patch, "--frobnicate"}, 2, "unknown option"},
    };
    for (const Case& c : cases) {
        Args args = c.args;
        args.insert(args.end(), {"--seconds", "0.1"});
        if (std::find(args.begin(), args.end(), "--out") == args.end())
            args.insert(args.end(), {"--out", tmp / "f.wav"});
        ToolResult r = Render(args);
        const std::string said = ::testing::PrintToString(c.args) + "\n" + r.err;
        EXPECT_EQ(r.exit, c.exit) << said;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << said;
    }
}

// ---- kovatine-patch and the factory presets
// ------------------------------------------------------

std::vector<std::string> FactoryPresets() {
    return os::listFiles(BuiltFile("presets"), "*.srp");
}

// Every factory preset dumps as readable JSON, and building that JSON gives the same bytes.
TEST_F(Tools, FactoryPresetsDumpAndBuildBack) {
    auto presets = FactoryPresets();
    ASSERT_GE(presets.size(), 3u);
    for (const std::string& name : presets) {
        SCOPED_TRACE(name);
        std::string srp = BuiltFile("presets/" + name);
        ToolResult dump = Patch({"dump", srp});
        ASSERT_EQ(dump.exit, 0);
        const std::string& s = dump.out;
        EXPECT_NE(s.find("\"modules\": ["), std::string::npos);
        EXPECT_NE(s.find("\"name\": \"SA02 2 DAW\""), std::string::npos);
        EXPECT_NE(s.find("\"cables\": ["), std::string::npos);
        EXPECT_NE(s.find("\"jack\": \"In L\""), std::string::npos);
        std::string json = tmp / (name + ".json");
        writeBytes(json, s);
        ToolResult r = Patch({"build", json, tmp / "again.srp"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(readBytes(tmp / "again.srp"), readBytes(srp));
    }
}

// Every factory preset makes sound from MIDI and host audio: not silent, finite, not clipping.
TEST_F(Tools, FactoryPresetsPlay) {
    std::vector<MidiEvent> notes;
    for (uint32_t i = 0; i < 8; ++i) {
        notes.push_back({i * 240, 0x90, (uint8_t)(45 + 5 * i), 100});
        notes.push_back({i * 240 + 200, 0x80, (uint8_t)(45 + 5 * i), 0});
    }
    writeBytes(tmp / "play.mid", MidiFile(480, {{0, 120}}, notes, 1920));
    std::vector<float> audio;
    uint32_t seed = 1;
    for (int i = 0; i < 2 * 48000 * 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        audio.push_back(((float)(seed >> 9) / 8388608.f - 1.f) * 0.3f);
    }
    ASSERT_TRUE(WriteWav(tmp / "noise.wav", 48000, 2, audio));
    for (const std::string& name : FactoryPresets()) {
        SCOPED_TRACE(name);
        ToolResult r = Render({"--patch", BuiltFile("presets/" + name), "--midi", tmp / "play.mid",
                               "--in", tmp / "noise.wav", "--out", tmp / "p.wav"});
        ASSERT_EQ(r.exit, 0) << r.err;
        Wav w = ReadWav(tmp / "p.wav");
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
    const Args demoArgs = {"--patch", BuiltFile("presets/Demo Synth.srp"), "--midi",
                           BuiltFile("presets/demo.mid"), "--out"};
    Args args = demoArgs;
    args.push_back(tmp / "demo.wav");
    ToolResult r = Render(args);
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav demo = ReadWav(tmp / "demo.wav");
    EXPECT_GT(demo.frames(), 10u * 48000);
    float peak = 0;
    for (float v : demo.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(peak, 1.f);
    // The demo's filters draw from the random generator: identical runs still give identical
    // files, also when the clock has moved on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    args = demoArgs;
    args.push_back(tmp / "demo2.wav");
    r = Render(args);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(readBytes(tmp / "demo.wav") == readBytes(tmp / "demo2.wav"));
}

// The magnitude of frequency f in the samples (a Hann-windowed Goertzel filter).
double Magnitude(const std::vector<float>& x, double f, double rate) {
    const double w = 2 * M_PI * f / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * (double)i / (double)(x.size() - 1));
        const double s0 = x[i] * hann + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / (double)x.size();
}

double NoteFrequency(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Four voices from one MIDI channel: every note of every chord sounds at its pitch, well above
// the semitones around it.
TEST_F(Tools, PolyPadPlaysEveryNoteOfItsChords) {
    const std::vector<std::vector<int>> chords = {
        {60, 64, 67, 71}, {57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 65}};
    std::vector<MidiEvent> events;
    for (size_t i = 0; i < chords.size(); ++i) {
        for (int n : chords[i]) events.push_back({(uint32_t)(i * 960), 0x90, (uint8_t)n, 90});
        for (int n : chords[i]) events.push_back({(uint32_t)(i * 960 + 900), 0x80, (uint8_t)n, 0});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    writeBytes(tmp / "chords.mid", MidiFile(480, {{0, 120}}, events, 3840));
    ToolResult r = Render({"--patch", BuiltFile("presets/Poly Pad.srp"), "--midi",
                           tmp / "chords.mid", "--out", tmp / "pad.wav"});
    ASSERT_EQ(r.exit, 0) << r.err;
    Wav w = ReadWav(tmp / "pad.wav");
    ASSERT_EQ(w.rate, 48000);
    for (size_t i = 0; i < chords.size(); ++i) {
        SCOPED_TRACE("chord " + std::to_string(i + 1));
        // Half a second of the held chord, after the attack.
        std::vector<float> part;
        for (size_t f = (size_t)((i + 0.4) * 48000); f < (size_t)((i + 0.9) * 48000); ++f)
            part.push_back(w.at(f, 0));
        const std::vector<int>& chord = chords[i];
        double weakest = 1e9, loudestOther = 0;
        for (int n : chord) weakest = std::min(weakest, Magnitude(part, NoteFrequency(n), 48000));
        // The semitones beside the notes, leaving out the notes and the overtones of the saws
        // (octave, octave and fifth, two octaves).
        auto sounding = [&](int m) {
            for (int n : chord)
                if (m == n || m == n + 12 || m == n + 19 || m == n + 24) return true;
            return false;
        };
        for (int n : chord)
            for (int d : {-1, 1})
                if (!sounding(n + d))
                    loudestOther =
                        std::max(loudestOther, Magnitude(part, NoteFrequency(n + d), 48000));
        EXPECT_GT(20 * std::log10(weakest / loudestOther), 30.0);
    }
}

// SA04 from the host's tempo, divided by S703, steps SB11, whose gate goes to the right output:
// across a change of tempo every step starts on a quarter note of the host's beat grid, to the
// sample, behind the fixed delay of the cables.
TEST_F(Tools, SequencerStepsOnTheHostBeatGrid) {
    const std::string json = R"({"modules": [
        {"id": "clock", "name": "SA04 Tempo From DAW", "controls": {"Divisor": 0.75}},
        {"id": "div", "name": "S703 Clock Divider"},
        {"id": "seq", "name": "SB11 CV Sequencer", "controls": {"#1": 0.5, "#2": 1.0}},
        {"id": "vco", "name": "S310 VCO"},
        {"id": "out", "name": "SA02 2 DAW", "row": 1, "controls": {"L level": 1.0, "R level": 1.0}}],
      "cables": [
        {"from": {"module": "clock", "jack": "Clock"}, "to": {"module": "div", "jack": "Clk In"}},
        {"from": {"module": "div", "jack": "/2n"}, "to": {"module": "seq", "jack": "Clock In"}},
        {"from": {"module": "seq", "jack": "Out 1"}, "to": {"module": "vco", "jack": "CV"}},
        {"from": {"module": "vco", "jack": "sine"}, "to": {"module": "out", "jack": "In L"}},
        {"from": {"module": "seq", "jack": "Gate Out"}, "to": {"module": "out", "jack": "In R"}}]})";
    writeBytes(tmp / "seq.json", json);
    ToolResult built = Patch({"build", tmp / "seq.json", tmp / "seq.srp"});
    ASSERT_EQ(built.exit, 0) << built.err;
    // 120 BPM for two seconds (four quarters), then 240; the note only gives the file its end.
    writeBytes(tmp / "map.mid",
               MidiFile(96, {{0, 120}, {384, 240}}, {{760, 0x90, 60, 1}, {768, 0x80, 60, 0}}, 768));
    for (const char* block : {"256", "100"}) {
        SCOPED_TRACE(std::string("block ") + block);
        ToolResult r = Render({"--patch", tmp / "seq.srp", "--midi", tmp / "map.mid", "--block",
                               block, "--out", tmp / "seq.wav"});
        ASSERT_EQ(r.exit, 0) << r.err;
        Wav w = ReadWav(tmp / "seq.wav");
        // A step starts where the gate rises, or where a gate still open drops for the single
        // sample that separates two steps.
        std::vector<size_t> onsets;
        for (size_t i = 1; i < w.frames(); ++i)
            if (w.at(i - 1, 1) < 0.5f && w.at(i, 1) >= 0.5f)
                onsets.push_back(i >= 2 && w.at(i - 2, 1) >= 0.5f ? i - 1 : i);
        // Quarter notes: every 24000 samples up to the change at 96000, then every 12000.
        ASSERT_EQ(onsets.size(), 15u);
        const size_t delay = onsets[0] - 24000;
        EXPECT_LE(delay, 4u);
        for (size_t k = 0; k < onsets.size(); ++k) {
            const size_t beat = k < 4 ? 24000 * (k + 1) : 96000 + 12000 * (k - 3);
            EXPECT_EQ(onsets[k], beat + delay) << "step " << k;
        }
    }
}

// The self-playing presets follow the host's transport: they play while it runs and keep quiet
// while it is stopped.
TEST_F(Tools, SelfPlayingPresetsFollowTheTransport) {
    for (const char* name : {"Sequenced Bass", "Effects Tour"}) {
        SCOPED_TRACE(name);
        const std::string srp = BuiltFile(std::string("presets/") + name + ".srp");
        for (bool stopped : {false, true}) {
            Args args = {"--patch", srp, "--seconds", "3", "--out", tmp / "self.wav"};
            if (stopped) args.push_back("--stopped");
            ToolResult r = Render(args);
            ASSERT_EQ(r.exit, 0) << r.err;
            float peak = 0;
            for (float v : ReadWav(tmp / "self.wav").samples) peak = std::max(peak, std::fabs(v));
            if (stopped)
                EXPECT_LT(peak, 1e-6f);
            else
                EXPECT_GT(peak, 0.1f);
        }
    }
}

// A voice through every effect module: finite output while it plays and through the silent
// tail, and a patch that survives a second instance byte for byte.
TEST_F(Tools, EveryEffectPlaysCleanAndSavesStable) {
    const std::string srp = tmp / "every.srp";
    ToolResult built =
        Patch({"build", std::string(KOVATINE_SOURCE_DIR) + "/tests/data/EveryEffect.json", srp});
    ASSERT_EQ(built.exit, 0) << built.err;
    std::vector<MidiEvent> notes;
    for (uint32_t i = 0; i < 6; ++i) {
        notes.push_back({i * 240, 0x90, (uint8_t)(48 + 7 * i), 110});
        notes.push_back({i * 240 + 200, 0x80, (uint8_t)(48 + 7 * i), 0});
    }
    writeBytes(tmp / "notes.mid", MidiFile(480, {{0, 120}}, notes, 1440));
    for (const char* rate : {"44100", "96000"}) {
        SCOPED_TRACE(rate);
        ToolResult r = Render({"--patch", srp, "--midi", tmp / "notes.mid", "--rate", rate, "--out",
                               tmp / "every.wav"});
        ASSERT_EQ(r.exit, 0) << r.err;
        Wav w = ReadWav(tmp / "every.wav");
        double energy = 0;
        for (float v : w.samples) {
            ASSERT_TRUE(std::isfinite(v));
            energy += (double)v * v;
        }
        EXPECT_GT(std::sqrt(energy / (double)w.samples.size()), 0.01);
    }
    // Into this instance, saved; into a second one, saved again: the same bytes each time.
    Bytes chunk(1, 0);
    const std::string bytes = readBytes(srp);
    const Bytes file(bytes.begin(), bytes.end());
    chunk.insert(chunk.end(), file.begin(), file.end());
    ASSERT_NE(host.setChunk(chunk.data(), chunk.size(), false), 0);
    const Bytes first = PatchOf(host.getChunk(false));
    EXPECT_EQ(first, file);
    vsthost::Plugin second;
    std::string error;
    ASSERT_TRUE(second.load(KOVATINE_PLUGIN_PATH, error)) << error;
    second.open();
    second.setSampleRate(48000);
    const Bytes again = host.getChunk(false);
    ASSERT_NE(second.setChunk(again.data(), again.size(), false), 0);
    EXPECT_EQ(PatchOf(second.getChunk(false)), first);
    second.close();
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
        std::string path = tmp / "bad.json";
        writeBytes(path, c.json);
        ToolResult r = Patch({"build", path, tmp / "bad.srp"});
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(os::fileExists(tmp / "bad.srp"));
    }
    EXPECT_EQ(Patch({"dump", tmp / "none.srp"}).exit, 1);
    EXPECT_EQ(Patch({"frobnicate"}).exit, 2);
}

}  // namespace
