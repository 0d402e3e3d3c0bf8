// The four sources and the eight filters of the rack cabled into one patch through the
// plug-in's entry point: it renders without NaN or denormal slowdowns, its chunk reloads
// byte-identically into another instance, and the command-line host renders the same patch
// from a preset file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "KovatineHost.h"
#include "Support.h"

namespace {

using namespace support;

const char* const kFilters[] = {"S202 HP/Low Shelf VCF",
                                "S205 Low Pass Gate",
                                "S206 Pole Separation LP VCF",
                                "S212 VCF",
                                "S213 Morphing VCF",
                                "S223 Dual Tap Comb Filter",
                                "S224 Allpass Diffusion Filter",
                                "S225 Allpass Phase Shifter"};

class SourcesAndFiltersPatch : public KovatineHost {
protected:
    void SetUp() override {
        KovatineHost::SetUp();
        int x = 0;
        auto add = [&](const char* name, int width) {
            int m = rack->AddModule(name, "Dunmarrow", x, 0);
            x += width;
            return m;
        };
        lfo = add("S515 VCLFO", 96);
        s202 = add(kFilters[0], 96);
        s205 = add(kFilters[1], 96);
        s206 = add(kFilters[2], 96);
        s212 = add(kFilters[3], 144);
        s213 = add(kFilters[4], 192);
        s223 = add(kFilters[5], 96);
        s224 = add(kFilters[6], 96);
        s225 = add(kFilters[7], 96);
        mixer = add("S101 Mixer", 96);
        out = add("SA02 2 DAW", 48);
        // The sources in the second row.
        twoSaw = rack->AddModule("S304 VCO", "Dunmarrow", 0, 291);
        noise = rack->AddModule("S303 Noise", "Dunmarrow", 72, 291);
        dualSine = rack->AddModule("S302 Dual Sub/Sin VCO", "Dunmarrow", 120, 291);
        fmPm = rack->AddModule("S321 FM/PM VCO", "Dunmarrow", 168, 291);
        for (int m : {lfo, s202, s205, s206, s212, s213, s223, s224, s225, mixer, out, twoSaw,
                      noise, dualSine, fmPm})
            ASSERT_GE(m, 0);

        // Jack numbers per module, in panel order.
        struct Cable {
            int a, jackA, b, jackB;
        } cables[] = {
            // S304: CV 0, Lin FM 1, Dtn out 2, saw 3, pulse 4. S303: Radio 0, White 1, Pink 2.
            // S302: CV 0, Out1 1, Out2 2. S321: CV 0, FM CV 1, Op5 CV 2, Op6 CV 3, outputs
            // 4-9, Mix out 10, cell CVs 11 + 4 x row + column.
            {noise, 1, twoSaw, 1},        // White -> Lin FM
            {twoSaw, 2, dualSine, 0},     // Dtn out -> CV
            {noise, 0, fmPm, 2},          // Radio -> Op5 CV
            {noise, 2, fmPm, 3},          // Pink -> Op6 CV
            {dualSine, 2, fmPm, 1},       // Out2 -> FM CV
            {dualSine, 1, fmPm, 11 + 4},  // Out1 -> cell (operator 2, by operator 1)
            {twoSaw, 4, fmPm, 11 + 18},   // pulse -> cell (operator 5, by operator 3)
            {twoSaw, 3, s212, 0},         // saw -> Audio In
            {lfo, 4, s212, 2},            // LFO -> Frq CV
            {s212, 7, s202, 0},           // LP -> Audio In
            {s212, 6, s213, 0},           // BP -> In LP
            {s212, 5, s213, 7},           // HP -> In HP
            {s212, 8, s223, 2},           // Notch -> Tap2 CV
            {lfo, 4, s213, 4},            // LFO -> Morph CV
            {s202, 4, s205, 0},           // Output -> Audio In
            {lfo, 4, s205, 1},            // LFO -> C/A CV
            {s205, 4, s206, 0},           // Output -> Audio In
            {lfo, 4, s206, 2},            // LFO -> Sep CV
            {s206, 3, s223, 0},           // Output -> Audio In
            {s223, 4, s224, 0},           // Out -> In
            {s224, 1, s225, 0},           // Send -> Audio In
            {s225, 4, s224, 4},           // -360 Out -> Receive: a loop through the phase shifter
            {s213, 6, mixer, 0},          // Out -> Input 1
            {s224, 3, mixer, 1},          // Output -> Input 2
            {s206, 3, mixer, 2},          // Output -> Input 3
            {fmPm, 10, mixer, 3},         // Mix out -> Input 4
            {mixer, 4, out, 0},           // -> In R
            {mixer, 4, out, 1},           // -> In L
        };
        for (const auto& c : cables)
            ASSERT_TRUE(rack->ConnectJacks(c.a, c.jackA, c.b, c.jackB, 1)) << c.a << " " << c.b;

        // Saved control indexes (jacks count) of the switches and depths the patch uses.
        struct Control {
            int module, index;
            float value;
        } controls[] = {
            {lfo, 0, 0.7f},        // Rate
            {s212, 2, 0.4f},       // Frq depth
            {s212, 4, 0.6f},       // Res
            {s212, 15, 1.f},       // 24db
            {s202, 4, 0.8f},       // Res
            {s202, 10, 1.f},       // Low shelf
            {s202, 3, 0.7f},       // Shelf
            {s205, 10, 0.f},       // Pre
            {s205, 4, 0.7f},       // Res
            {s206, 3, 0.5f},       // Sep CV depth
            {s213, 6, 0.5f},       // Morph CV depth
            {s213, 17, 0.5f},      // 24db
            {s213, 18, 1.f},       // Fold
            {s213, 8, 0.3f},       // Drive
            {s223, 9, 1.f},        // Feedforward
            {s224, 3, 1.f},        // 12 lines
            {s224, 9, 1.f},        // Random spacing
            {s225, 10, 1.f},       // Hard
            {mixer, 4, 1.f},       // Out
            {twoSaw, 0, 0.1f},     // Lin FM
            {noise, 0, 0.9f},      // Radio
            {dualSine, 1, 0.25f},  // upper Oct
            {fmPm, 16 + 4, 0.3f},  // an FM amount
            {fmPm, 64 + 1, 0.5f},  // mixer levels
            {fmPm, 64 + 4, 0.5f},
        };
        for (const auto& c : controls)
            ASSERT_TRUE(rack->SetControl(c.module, c.index, c.value)) << c.module << " " << c.index;
    }

    // Renders `seconds` and returns the left channel; fails at the first non-finite or
    // subnormal value.
    std::vector<float> Play(double seconds, double* elapsed = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<float> sound = Render(std::vector<float>((size_t)(48000 * seconds)), {});
        if (elapsed)
            *elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (size_t i = 0; i < sound.size(); ++i) {
            EXPECT_TRUE(std::isfinite(sound[i])) << i;
            EXPECT_NE(std::fpclassify(sound[i]), FP_SUBNORMAL) << i;
            if (!std::isfinite(sound[i])) break;
        }
        return sound;
    }

    int lfo, s202, s205, s206, s212, s213, s223, s224, s225, mixer, out;
    int twoSaw, noise, dualSine, fmPm;
};

double Rms(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += (double)x * x;
    return v.empty() ? 0 : std::sqrt(sum / (double)v.size());
}

TEST_F(SourcesAndFiltersPatch, RendersWithoutNanOrDenormalSlowdown) {
    double playing = 0;
    const auto sound = Play(2.0, &playing);
    EXPECT_GT(Rms(sound), 0.01);
    for (int m : {s202, s205, s206, s212, s213, s223, s224, s225, twoSaw, noise, dualSine, fmPm})
        for (int j = 0; j < rack->NumJacks(m); ++j)
            EXPECT_TRUE(std::isfinite(rack->JackValue(m, j, true))) << m << " " << j;

    // With the filters' source gone (and the FM voice out of the mix) every filter decays
    // towards silence; the loops keep their states away from denormals, so the quiet tail
    // costs what the sound did.
    ASSERT_TRUE(rack->DisconnectJack(s212, 0));
    ASSERT_TRUE(rack->DisconnectJack(mixer, 3));
    Play(8.0);
    double quiet = 0;
    const auto tail = Play(2.0, &quiet);
    EXPECT_LT(Rms(tail), Rms(sound));
    EXPECT_LT(quiet, playing * 2.5) << playing << " s playing, " << quiet << " s quiet";
}

TEST_F(SourcesAndFiltersPatch, ChunkReloadsByteIdentically) {
    Play(1.0);
    const std::vector<uint8_t> first = host.getChunk(false);
    ASSERT_FALSE(first.empty());

    vsthost::Plugin other;
    std::string error;
    ASSERT_TRUE(other.load(KOVATINE_PLUGIN_PATH, error)) << error;
    other.open();
    other.setSampleRate(48000);
    other.setBlockSize(512);
    other.resume();
    ASSERT_NE(other.setChunk(first.data(), first.size(), false), 0);
    const std::vector<uint8_t> second = other.getChunk(false);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_TRUE(second == first);

    // Reloaded, it plays.
    std::vector<float> l(48000), r(48000), oL(48000), oR(48000);
    for (int done = 0; done < 48000; done += 512) {
        float* in[2] = {l.data() + done, r.data() + done};
        float* outs[2] = {oL.data() + done, oR.data() + done};
        other.process(in, outs, 512 < 48000 - done ? 512 : 48000 - done);
    }
    for (float v : oL) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(Rms(oL), 0.01);
    other.close();
}

// The command-line host, built beside the plug-in library, renders the patch from a file.
TEST_F(SourcesAndFiltersPatch, CommandLineHostRendersThePatch) {
    const std::string render = BuiltFile("kovatine-render");
    ASSERT_EQ(access(render.c_str(), X_OK), 0) << render << " is not built";

    TempFolder tmp("kv-filters-");
    const std::string patch = tmp / "filters.srp";
    const std::string wav = tmp / "filters.wav";
    const std::vector<uint8_t> bytes = PatchOf(host.getChunk(false));
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(writeBytes(patch, bytes));
    const ToolResult r = RunTool({render, "--patch", patch, "--out", wav, "--seconds", "2"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err.find("not finite"), std::string::npos) << r.err;

    const Wav w = ReadWav(wav);
    EXPECT_EQ(w.samples.size(), 2u * 96000u);  // two channels, two seconds
    for (size_t i = 0; i < w.samples.size(); ++i) ASSERT_TRUE(std::isfinite(w.samples[i])) << i;
    EXPECT_GT(Rms(w.samples), 0.01);
}

}  // namespace
