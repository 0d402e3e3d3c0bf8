// Oversampling: filter lengths, the kernel, both decimation paths, and modules that opt out.
#include <algorithm>
#include <cmath>
#include <memory>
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

// A host-output module that plays noise at its own rate and keeps every value it played.
class NoiseOut : public Module {
public:
    explicit NoiseOut(SynEditor* editor)
        : Module(CRect(0, 0, 12, 291), editor->getFrame(), nullptr, &editor->Services()) {}
    bool IsDAWOutput() override { return true; }
    void ProcessSample() override {
        state = state * 1664525u + 1013904223u;
        const float v = (float)(state >> 8) / (float)(1 << 23) - 1.f;
        played.push_back(v);
        SetDAWOutputsLR(v, -0.5f * v);
    }
    uint32_t state = 99;
    std::vector<float> played;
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
    // Runs `frames` host samples of `noise` from the filter's start and returns how far the
    // outputs are from the whole filter over the values it played, with silence before them.
    double WorstFilterError(NoiseOut* noise, int frames) {
        const decimation::Decimator& d = plugin->Decimation();
        const int factor = d.Factor(), taps = d.Taps();
        noise->played.clear();
        std::vector<float> right;
        auto left = Run(frames, {}, {}, &right);
        EXPECT_EQ((int)noise->played.size(), frames * factor);
        double worst = 0;
        for (int s = 0; s < frames; ++s) {
            double y = 0;
            const int newest = (s + 1) * factor - 1;
            for (int j = 0; j < taps && newest - j >= 0; ++j)
                y += (double)d.Kernel()[std::min(j, taps - 1 - j)] * noise->played[newest - j];
            worst = std::max(worst, std::fabs(left[s] - y));
            worst = std::max(worst, std::fabs(right[s] + 0.5 * y));
        }
        return worst;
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
            EXPECT_EQ(half[0], 0.f);  // the window's ends
            // Every F-th tap from the centre is a zero of the sinc, exactly.
            for (int k = m - factor; k >= 0; k -= factor) EXPECT_EQ(half[k], 0.f) << k;
        }
    }
}

// The vector path and the portable one agree, on random windows of stereo frames.
TEST(Decimation, FastConvolutionMatchesPortable) {
    std::vector<float> kernel(decimation::kKernelSize), w(4 * 12801);
    uint32_t s = 12345;
    auto rnd = [&] {
        s = s * 1664525u + 1013904223u;
        return (float)(s >> 8) / (float)(1 << 24) - 0.5f;
    };
    for (float& v : w) v = rnd();
    for (int taps : {5, 51, 63, 101, 1001, 6401, 12801}) {
        decimation::DesignKernel(kernel.data(), taps, 0.125f);
        const decimation::Pair fast = decimation::Convolve2(kernel.data(), taps, w.data() + 14);
        const decimation::Pair portable =
            decimation::Convolve2Portable(kernel.data(), taps, w.data() + 14);
        EXPECT_NEAR(fast.left, portable.left, 1e-4f) << taps;
        EXPECT_NEAR(fast.right, portable.right, 1e-4f) << taps;
    }
}

// The split filter (the past part plus each sub-step's weighted value) is the whole filter, in
// the vector and portable versions, for the lines of each sub-step at 2X (both centre parities)
// and 4X, short and folded single lines, and more sub-steps than taps.
TEST(Decimation, SplitSumsTheWholeFilter) {
    struct Case {
        int taps, factor;
    } cases[] = {{51, 2},  {101, 2}, {1001, 2}, {101, 4},    {201, 4},  {12801, 4},
                 {201, 8}, {401, 8}, {51, 16},  {6401, 256}, {51, 256}, {301, 64}};
    uint32_t seed = 777;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / (float)(1 << 24) - 0.5f;
    };
    auto split = std::make_unique<decimation::FirSplit>();
    std::vector<float> kernel(decimation::kKernelSize);
    for (const auto& c : cases) {
        decimation::DesignKernel(kernel.data(), c.taps, 1.f / (2.f * c.factor));
        decimation::PlanSplit(*split, kernel.data(), c.taps, c.factor);
        EXPECT_EQ(split->lines, c.factor == 2 || c.factor == 4 ? c.factor : 1) << c.taps;
        // w: newest-first window at the end of a host sample (left; right is -2 x left);
        // x_k = w[F-1-k].
        std::vector<float> w(c.taps + c.factor);
        for (float& v : w) v = rnd();
        double whole = 0;
        for (int j = 0; j < c.taps; ++j)
            whole += (double)kernel[std::min(j, c.taps - 1 - j)] * w[j];
        // The lines as the engine keeps them when the host sample starts (write position 0).
        // Frames the filter does not read are NaN: none of them may reach the sum.
        std::vector<float> frames(2 * decimation::kHistoryFrames, NAN);
        for (int j = c.factor; j < c.taps + c.factor; ++j) {
            const int line = c.factor - 1 - j % c.factor;
            const int at =
                split->lines > 1 ? line * split->lineCapacity + j / c.factor - 1 : j - c.factor;
            frames[2 * at] = w[j];
            frames[2 * at + 1] = -2.f * w[j];
        }
        decimation::Pair fast = decimation::PastSum2(*split, kernel.data(), frames.data());
        decimation::Pair portable =
            decimation::PastSum2Portable(*split, kernel.data(), frames.data());
        for (int k = 0; k < c.factor; ++k) {
            const float x = w[c.factor - 1 - k];
            fast.left += split->stepWeights[k] * x;
            fast.right += split->stepWeights[k] * -2.f * x;
            portable.left += split->stepWeights[k] * x;
            portable.right += split->stepWeights[k] * -2.f * x;
        }
        for (const auto& p : {fast, portable}) {
            EXPECT_NEAR(p.left, whole, 1e-5) << c.taps << " taps at " << c.factor << "X";
            EXPECT_NEAR(p.right, -2.0 * whole, 2e-5) << c.taps << " taps at " << c.factor << "X";
        }
    }
}

// Through the engine: every output is the whole filter over the values the rack played, at
// 2X and 4X (a line per sub-step), 16X, and with more sub-steps than taps; long enough for the
// lines to move back to their tops.
TEST_F(Oversampling, OutputIsTheFilterOverTheSubSteps) {
    auto* noise = Insert(new NoiseOut(editor));
    editor->Model().SetAlwaysOn(noise, true);
    struct Case {
        int factor, choice, frames;
    } cases[] = {{2, 1, 13000}, {2, 4, 600}, {4, 1, 6500}, {16, 3, 300}, {256, 3, 120}};
    for (const auto& c : cases) {
        editor->Model().SetOversamplingFactor(c.factor);
        editor->Model().SetOversamplingFilter(c.choice);
        EXPECT_LT(WorstFilterError(noise, c.frames), 2e-5)
            << c.factor << "X, " << plugin->Decimation().Taps() << " taps";
    }
}

TEST_F(Oversampling, MenuValuesOnly) {
    for (int bad : {0, 3, 6, 512, -2, 1 << 30})
        EXPECT_FALSE(editor->Model().SetOversamplingFactor(bad)) << bad;
    for (int bad : {-1, 20, 1000}) EXPECT_FALSE(editor->Model().SetOversamplingFilter(bad)) << bad;
    EXPECT_EQ(editor->Model().OversamplingFactor(), 1);
    EXPECT_EQ(editor->Model().OversamplingFilter(), 1);  // "FIR Auto taps" by default
    EXPECT_TRUE(editor->Model().SetOversamplingFactor(4));
    EXPECT_EQ(plugin->Decimation().Taps(), 101);
    EXPECT_TRUE(editor->Model().SetOversamplingFilter(0));
    EXPECT_EQ(plugin->Decimation().Taps(), 0);
    EXPECT_FLOAT_EQ(plugin->Decimation().IirCoefficient(), 60000.f / 192000.f);
}

TEST_F(Oversampling, ModuleRatesFollowTheFactor) {
    auto* a = Insert(new PassModule(editor));
    auto* b = Insert(new PassModule(editor));
    editor->Model().SetModuleOversampled(b, false);
    editor->Model().SetOversamplingFactor(8);
    EXPECT_EQ(a->GetSampleRate(), 48000.f * 8);
    EXPECT_EQ(b->GetSampleRate(), 48000.f);
    plugin->setSampleRate(44100);
    EXPECT_EQ(a->GetSampleRate(), 44100.f * 8);
    EXPECT_EQ(a->GetDAWSampleRate(), 44100.f);
    editor->Model().SetModuleOversampled(b, true);
    EXPECT_EQ(b->GetSampleRate(), 44100.f * 8);
    editor->Model().SetOversamplingFactor(1);
    EXPECT_EQ(a->GetSampleRate(), 44100.f);
}

TEST_F(Oversampling, NoOversamplingModulesRunOncePerHostSample) {
    auto* fast = Insert(new PassModule(editor));
    auto* slow = Insert(new PassModule(editor));
    editor->Model().SetAlwaysOn(fast, true);
    editor->Model().SetAlwaysOn(slow, true);
    editor->Model().SetModuleOversampled(slow, false);
    editor->Model().SetOversamplingFactor(4);
    Run(100);
    EXPECT_EQ(fast->samples, 400);
    EXPECT_EQ(slow->samples, 100);
}

// A constant passes the FIR with the kernel's DC gain and the IIR with gain 1.
TEST_F(Oversampling, ConstantPassesBothPaths) {
    auto* src = Insert(new HoldModule(editor));
    Module* out = Add("SA02 2 DAW");
    for (const char* level : {"R level", "L level"}) {
        auto* k = static_cast<ModuleKnob*>(Control(out, level));
        k->setValue(1);
        k->Settle();
    }
    editor->Model().Connect(src->output, Jack(out, "In L"), 1);
    src->output->out = 0.5f;
    for (int choice : {1, 2, 0}) {
        editor->Model().SetOversamplingFilter(choice);
        editor->Model().SetOversamplingFactor(4);
        auto left = Run(2000);
        EXPECT_NEAR(left.back(), 0.5f, 0.5f * 2e-3f) << choice;
    }
}

// 1 kHz passes at every factor; a tone above the host's Nyquist made at the oversampled rate
// is attenuated by the window's stop band (Blackman: about 74 dB).
TEST_F(Oversampling, PassBandAndStopBand) {
    auto* sine = Insert(new SineOut(editor, 1000));
    editor->Model().SetAlwaysOn(sine, true);
    for (int factor : {2, 4, 16}) {
        editor->Model().SetOversamplingFilter(2);
        editor->Model().SetOversamplingFactor(factor);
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
    editor->Model().SetOversamplingFilter(0);
    editor->Model().SetOversamplingFactor(2);
    EXPECT_LE(plugin->Decimation().IirCoefficient(), decimation::kMaxIirCoefficient);
    auto* sine = Insert(new SineOut(editor, 500));
    editor->Model().SetAlwaysOn(sine, true);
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

// A new filter starts from silence, however long the old one was and wherever its lines stood.
TEST_F(Oversampling, ChangingTheFilterStartsClean) {
    auto* noise = Insert(new NoiseOut(editor));
    editor->Model().SetAlwaysOn(noise, true);
    editor->Model().SetOversamplingFactor(256);
    editor->Model().SetOversamplingFilter(19);  // 12801 taps
    Run(7);
    for (int choice : {3, 19, 1}) {
        for (int factor : {2, 256}) {
            editor->Model().SetOversamplingFilter(choice);
            editor->Model().SetOversamplingFactor(factor);
            EXPECT_LT(WorstFilterError(noise, 64), 2e-5) << choice << " at " << factor << "X";
        }
    }
}

TEST_F(Oversampling, ModuleOptions) {
    Module* out = Add("SA02 2 DAW");
    EXPECT_FALSE(editor->Model().SetModuleBandlimit(out, 1));  // offers none
    EXPECT_FALSE(editor->Model().SetModuleClipLevel(out, 3));
    auto* pass = Insert(new PassModule(editor));  // base: clip level 4, no bandlimit
    EXPECT_TRUE(editor->Model().SetModuleClipLevel(pass, 2));
    EXPECT_FLOAT_EQ(pass->clipLevel, 0.70794576f);
    struct Case {
        float level;
        int entry;
    } entries[] = {{0.25f, 0},      {0.5f, 1}, {0.70794576f, 2}, {1.f, 3},
                   {1.4125376f, 4}, {2.f, 5},  {4.f, 6},         {9.f, 6}};
    for (const auto& c : entries) EXPECT_EQ(RackModel::ClipLevelEntry(c.level), c.entry) << c.level;
    pass->bandlimitMode = 0;
    EXPECT_TRUE(editor->Model().SetModuleBandlimit(pass, 1));
    EXPECT_EQ(pass->bandlimitMode, 1);
    EXPECT_FALSE(editor->Model().SetModuleBandlimit(pass, 2));
}

}  // namespace
