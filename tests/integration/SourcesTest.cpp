// The four sound sources cabled into one rack through the plug-in's entry point: the patch
// plays without NaN, renders through the command-line host, and saves and reloads to the same
// bytes.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "KovatineHost.h"
#include "Support.h"

namespace {

using namespace support;

class SourcesRack : public KovatineHost {
protected:
    void SetUp() override {
        KovatineHost::SetUp();
        const char* vendor = "Dunmarrow";
        twoSaw = rack->AddModule("S304 VCO", vendor, 0, 0);
        noise = rack->AddModule("S303 Noise", vendor, 72, 0);
        dualSine = rack->AddModule("S302 Dual Sub/Sin VCO", vendor, 120, 0);
        fmPm = rack->AddModule("S321 FM/PM VCO", vendor, 168, 0);
        out = rack->AddModule("SA02 2 DAW", vendor, 0, 291);
        for (int m : {twoSaw, noise, dualSine, fmPm, out}) ASSERT_GE(m, 0);
        // Jacks by module, in panel order. S304: CV 0, Lin FM 1, Dtn out 2, saw 3, pulse 4.
        // S303: Radio 0, White 1, Pink 2. S302: CV 0, Out1 1, Out2 2. S321: CV 0, FM CV 1,
        // Op5 CV 2, Op6 CV 3, outputs 4-9, Mix out 10, cell CVs 11 + 4 x row + column.
        // SA02: In R 0, In L 1.
        struct Cable {
            int a, jackA, b, jackB;
        } cables[] = {
            {noise, 1, twoSaw, 1},        // White -> Lin FM
            {twoSaw, 2, dualSine, 0},     // Dtn out -> CV
            {noise, 0, fmPm, 2},          // Radio -> Op5 CV
            {noise, 2, fmPm, 3},          // Pink -> Op6 CV
            {dualSine, 2, fmPm, 1},       // Out2 -> FM CV
            {dualSine, 1, fmPm, 11 + 4},  // Out1 -> cell (operator 2, by operator 1)
            {twoSaw, 4, fmPm, 11 + 18},   // pulse -> cell (operator 5, by operator 3)
            {fmPm, 10, out, 1},           // Mix out -> In L
            {twoSaw, 3, out, 0},          // saw -> In R
        };
        for (const auto& c : cables)
            ASSERT_TRUE(rack->ConnectJacks(c.a, c.jackA, c.b, c.jackB, 1)) << c.a << " " << c.b;
        // Saved controls by index (jacks count). S304 Lin FM 0, Detune 2; S303 Radio 0;
        // S302 Tune 0, upper Oct 1; S321 Op5 2, Op6 3, amounts 16 + 4 x row + column, CV depths
        // 40 + ..., mixer 64 + row, ratio displays 106 + row; SA02 levels 0 and 2.
        const struct {
            int module, control;
            float value;
        } controls[] = {
            {twoSaw, 0, 0.1f},    {twoSaw, 2, 0.3f},      {noise, 0, 0.9f},
            {dualSine, 0, 0.4f},  {dualSine, 1, 0.25f},   {fmPm, 2, 0.05f},
            {fmPm, 3, 0.1f},      {fmPm, 16 + 4, 0.3f},   {fmPm, 16 + 18, 0.02f},
            {fmPm, 40 + 4, 0.5f}, {fmPm, 40 + 18, 0.01f}, {fmPm, 64 + 1, 0.5f},
            {fmPm, 64 + 4, 0.5f}, {fmPm, 106 + 1, 3.f},   {out, 0, 0.5f},
            {out, 2, 0.5f},
        };
        for (const auto& c : controls)
            ASSERT_TRUE(rack->SetControl(c.module, c.control, c.value))
                << c.module << " " << c.control;
    }

    int twoSaw = -1, noise = -1, dualSine = -1, fmPm = -1, out = -1;
};

TEST_F(SourcesRack, PlaysRendersAndReloadsToTheSameBytes) {
    std::vector<float> right;
    std::vector<float> left = Render(std::vector<float>(48000), {}, &right);
    float peak = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
        peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    }
    EXPECT_GT(peak, 0.1f);

    // The host's state chunk: the preset path, a NUL, then the patch as a ".srp" file holds it.
    const std::vector<uint8_t> chunk = host.getChunk(false);
    const std::vector<uint8_t> patch = PatchOf(chunk);
    ASSERT_GT(patch.size(), 4u * 118);

    TempFolder tmp("kv-sources-");
    const std::string patchPath = tmp / "sources.srp";
    const std::string wavPath = tmp / "sources.wav";
    ASSERT_TRUE(writeBytes(patchPath, patch));
    const ToolResult r = RunTool({BuiltFile("kovatine-render"), "--patch", patchPath, "--plugin",
                                  KOVATINE_PLUGIN_PATH, "--out", wavPath, "--seconds", "3"});
    const std::string& errors = r.err;
    ASSERT_EQ(r.exit, 0) << errors;
    EXPECT_EQ(errors.find("not finite"), std::string::npos) << errors;
    const Wav wav = ReadWav(wavPath);
    EXPECT_EQ(wav.format, SF_FORMAT_FLOAT);
    const std::vector<float>& rendered = wav.samples;
    ASSERT_EQ(rendered.size(), 2u * 3 * 48000);
    float renderedPeak = 0;
    for (size_t i = 0; i < rendered.size(); ++i) {
        ASSERT_TRUE(std::isfinite(rendered[i])) << i;
        renderedPeak = std::max(renderedPeak, std::fabs(rendered[i]));
    }
    EXPECT_GT(renderedPeak, 0.1f);
    // No denormal slowdown: the tool reports many times real time for this small rack.
    const size_t at = errors.find("x real time");
    ASSERT_NE(at, std::string::npos) << errors;
    const size_t from = errors.find_last_of(' ', at) + 1;
    EXPECT_GT(std::stod(errors.substr(from, at - from)), 5.0) << errors;

    // A fresh instance loads the chunk and hands back the same bytes, extra state included.
    host.unload();
    Load();
    ASSERT_EQ(host.setChunk(chunk.data(), chunk.size(), false), 1);
    EXPECT_EQ(rack->NumModules(), 5);
    EXPECT_EQ(rack->NumCables(), 9);
    EXPECT_EQ(host.getChunk(false), chunk);
    // And it plays on from there.
    left = Render(std::vector<float>(4800), {}, &right);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
}

}  // namespace
