// Oversampling: filter lengths, the kernel, both decimation paths, and modules that opt out.
#include <cmath>
#include <numeric>

#include "TestRack.h"
#include "engine/Decimator.h"

using namespace testrack;

namespace {

// A host-output module that plays a sine at its own (oversampled) rate.
class SineOut : public Module {
public:
    SineOut(SynEditor* editor, double hz)
        : Module(CRect(0, 0, 12, 291), editor->getFrame(), nullptr, &editor->Services()), hz(hz) {}
    bool IsDAWOutput() override { return true; }
    void ProcessSample() override {
        float v = level * (float)std::sin(phase);
        phase += 2 * M_PI * hz / sampleRate;
        if (phase > 2 * M_PI) phase -= 2 * M_PI;
        SetDAWOutputsLR(v, -v);
    }
    double hz, phase = 0;
    float level = 1;
};

class Oversampling : public Rack {
protected:
    // Peak of the left output over the last half of `frames` host samples.
    float SteadyPeak(int frames) {
        auto out = Run(frames);
        float peak = 0;
        for (int i = frames / 2; i < frames; ++i) peak = std::fmax(peak, std::fabs(out[i]));
        return peak;
    }
};

TEST(Decimation, FilterLengths) {
    struct Case {
        int choice, factor, taps;
    } cases[] = {{1, 1, 0},       {1, 2, 51},     {1, 4, 101}, {1, 8, 201},
                 {1, 256, 6401},  {2, 1, 0},      {2, 2, 101}, {2, 8, 401},
                 {2, 256, 12801}, {0, 4, 0},      {3, 4, 51},  {11, 2, 1001},
                 {19, 2, 12801},  {19, 1, 12801}, {20, 4, 0},  {-1, 4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(decimation::FirLength(c.choice, c.factor), c.taps) << c.choice << " " << c.factor;
    const int fixed[17] = {51,   101,  151,  201,  301,  401,  601,  801,  1001,
                           1301, 1601, 2001, 2601, 3201, 4801, 6401, 12801};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(decimation::FirLength(3 + i, 16), fixed[i]);
        EXPECT_EQ(std::string(decimation::FilterName(3 + i)),
                  "FIR " + std::to_string(fixed[i]) + " taps");
    }
}

// Every length the menus give at every factor: symmetric, centre tap 2c, DC gain about 1.
TEST(Decimation, KernelIsSymmetricWithUnitDcGain) {
    for (int factor = 2; factor <= 256; factor *= 2) {
        for (int choice : {1, 2}) {
            const int taps = decimation::FirLength(choice, factor);
            std::vector<float> half(decimation::kKernelSize, 0.f);
            decimation::DesignKernel(half.data(), taps, 1.f / (2.f * factor));
            const int m = (taps - 1) / 2;
            // The spare entry past the centre mirrors the one before it.
            EXPECT_NEAR(half[m + 1], half[m - 1], 1e-6f) << taps;
            EXPECT_NEAR(half[m], 1.f / factor, 1e-6f);
            double dc = half[m];
            for (int k = 0; k < m; ++k) dc += 2.0 * half[k];
            EXPECT_NEAR(dc, 1.0, 1e-3) << taps << " taps at " << factor << "X";
        }
    }
}

// The vector path and the portable one agree, on random windows.
TEST(Decimation, FastConvolutionMatchesPortable) {
    std::vector<float> kernel(decimation::kKernelSize), l(2 * 12801), r(2 * 12801);
    uint32_t s = 12345;
    auto rnd = [&] {
        s = s * 1664525u + 1013904223u;
        return (float)(s >> 8) / (float)(1 << 24) - 0.5f;
    };
    for (float& v : l) v = rnd();
    for (float& v : r) v = rnd();
    for (int taps : {3, 51, 63, 101, 1001, 6401, 12801}) {
        decimation::DesignKernel(kernel.data(), taps, 0.125f);
        float a, b, c, d;
        decimation::Convolve2(kernel.data(), taps, l.data() + 7, r.data() + 7, &a, &b);
        decimation::Convolve2Portable(kernel.data(), taps, l.data() + 7, r.data() + 7, &c, &d);
        EXPECT_NEAR(a, c, 1e-4f) << taps;
        EXPECT_NEAR(b, d, 1e-4f) << taps;
    }
}

TEST_F(Oversampling, MenuValuesOnly) {
    for (int bad : {0, 3, 6, 512, -2, 1 << 30})
        EXPECT_FALSE(editor->SetOversamplingFactor(bad)) << bad;
    for (int bad : {-1, 20, 1000}) EXPECT_FALSE(editor->SetOversamplingFilter(bad)) << bad;
    EXPECT_EQ(editor->OversamplingFactor(), 1);
    EXPECT_EQ(editor->OversamplingFilter(), 1);  // "FIR Auto taps" by default
    EXPECT_TRUE(editor->SetOversamplingFactor(4));
    EXPECT_EQ(plugin->firLength, 101);
    EXPECT_TRUE(editor->SetOversamplingFilter(0));
    EXPECT_EQ(plugin->firLength, 0);
    EXPECT_FLOAT_EQ(plugin->iirCoefficient, 60000.f / 192000.f);
}

TEST_F(Oversampling, ModuleRatesFollowTheFactor) {
    auto* a = Insert(new PassModule(editor));
    auto* b = Insert(new PassModule(editor));
    editor->SetModuleOversampled(b, false);
    editor->SetOversamplingFactor(8);
    EXPECT_EQ(a->GetSampleRate(), 48000.f * 8);
    EXPECT_EQ(b->GetSampleRate(), 48000.f);
    plugin->setSampleRate(44100);
    EXPECT_EQ(a->GetSampleRate(), 44100.f * 8);
    EXPECT_EQ(a->GetDAWSampleRate(), 44100.f);
    editor->SetModuleOversampled(b, true);
    EXPECT_EQ(b->GetSampleRate(), 44100.f * 8);
    editor->SetOversamplingFactor(1);
    EXPECT_EQ(a->GetSampleRate(), 44100.f);
}

TEST_F(Oversampling, NoOversamplingModulesRunOncePerHostSample) {
    auto* fast = Insert(new PassModule(editor));
    auto* slow = Insert(new PassModule(editor));
    editor->SetAlwaysOn(fast, true);
    editor->SetAlwaysOn(slow, true);
    editor->SetModuleOversampled(slow, false);
    editor->SetOversamplingFactor(4);
    Run(100);
    EXPECT_EQ(fast->samples, 400);
    EXPECT_EQ(slow->samples, 100);
}

// A constant passes the FIR with the kernel's DC gain and the IIR with gain 1.
TEST_F(Oversampling, ConstantPassesBothPaths) {
    auto* src = Insert(new HoldModule(editor));
    Module* out = Add("SA02 2 DAW");
    for (int c : {0, 2}) {
        auto* k = static_cast<ModuleKnob*>(SynEditor::SavedControlOf(out, c));
        k->setValue(1);
        k->Settle();
    }
    editor->Connect(src->output, SynEditor::JackOf(out, 1), 1);
    src->output->out = 0.5f;
    for (int choice : {1, 2, 0}) {
        editor->SetOversamplingFilter(choice);
        editor->SetOversamplingFactor(4);
        auto left = Run(2000);
        EXPECT_NEAR(left.back(), 0.5f, 0.5f * 2e-3f) << choice;
    }
}

// 1 kHz passes at every factor; a tone above the host's Nyquist made at the oversampled rate
// is attenuated by the window's stop band (Blackman: about 74 dB).
TEST_F(Oversampling, PassBandAndStopBand) {
    auto* sine = Insert(new SineOut(editor, 1000));
    editor->SetAlwaysOn(sine, true);
    for (int factor : {2, 4, 16}) {
        editor->SetOversamplingFilter(2);
        editor->SetOversamplingFactor(factor);
        sine->hz = 1000;
        EXPECT_NEAR(SteadyPeak(4800), 1.f, 0.01f) << factor;
        sine->hz = 48000.0 * factor * 0.45;  // well above 24 kHz, below the oversampled Nyquist
        if (factor == 2) sine->hz = 40000;
        float peak = SteadyPeak(9600);
        EXPECT_LT(20 * std::log10(peak + 1e-12f), -70.f) << factor << " " << sine->hz;
    }
}

// The IIR cascade stays stable where its coefficient would pass the stability limit (2X at
// 22.05 kHz), and bad input does not silence it for good.
TEST_F(Oversampling, IirStaysStableAndRecovers) {
    plugin->setSampleRate(22050);
    editor->SetOversamplingFilter(0);
    editor->SetOversamplingFactor(2);
    EXPECT_LE(plugin->iirCoefficient, decimation::kMaxIirCoefficient);
    auto* sine = Insert(new SineOut(editor, 500));
    editor->SetAlwaysOn(sine, true);
    auto out = Run(22050);
    for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 2.f);
    sine->level = std::nanf("");
    Run(64);
    sine->level = 1;
    out = Run(4096);
    for (int i = 2048; i < 4096; ++i) ASSERT_TRUE(std::isfinite(out[i]));
    float peak = 0;
    for (int i = 2048; i < 4096; ++i) peak = std::fmax(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 0.5f);
}

// Shrinking the filter brings the write position back into range.
TEST_F(Oversampling, ShrinkingTheFilterKeepsTheWritePositionInRange) {
    auto* sine = Insert(new SineOut(editor, 1000));
    editor->SetAlwaysOn(sine, true);
    editor->SetOversamplingFactor(256);
    editor->SetOversamplingFilter(19);  // 12801 taps
    Run(7);
    EXPECT_GT(plugin->firWritePos, 51);
    editor->SetOversamplingFilter(3);  // 51 taps
    EXPECT_LT(plugin->firWritePos, 51);
    auto out = Run(64);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(Oversampling, ModuleOptions) {
    Module* out = Add("SA02 2 DAW");
    EXPECT_FALSE(editor->SetModuleBandlimit(out, 1));  // offers none
    EXPECT_FALSE(editor->SetModuleClipLevel(out, 3));
    auto* pass = Insert(new PassModule(editor));  // base: clip level 4, no bandlimit
    EXPECT_TRUE(editor->SetModuleClipLevel(pass, 2));
    EXPECT_FLOAT_EQ(pass->clipLevel, 0.70794576f);
    struct Case {
        float level;
        int entry;
    } entries[] = {{0.25f, 0},      {0.5f, 1}, {0.70794576f, 2}, {1.f, 3},
                   {1.4125376f, 4}, {2.f, 5},  {4.f, 6},         {9.f, 6}};
    for (const auto& c : entries) EXPECT_EQ(SynEditor::ClipLevelEntry(c.level), c.entry) << c.level;
    pass->bandlimitMode = 0;
    EXPECT_TRUE(editor->SetModuleBandlimit(pass, 1));
    EXPECT_EQ(pass->bandlimitMode, 1);
    EXPECT_FALSE(editor->SetModuleBandlimit(pass, 2));
}

}  // namespace
