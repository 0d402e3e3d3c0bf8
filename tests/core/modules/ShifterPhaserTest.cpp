// The frequency shifter S620 and the dual band phaser S626.
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "TestRack.h"
#include "modules/effects/S620FrequencyShifter.h"
#include "modules/effects/S626DualBandPhaser.h"

using namespace testrack;

namespace {

class ShifterPhaser : public ControlRack {};

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Level in dB of the component at `hz` (negative: the negative frequency of a complex signal)
// in a Hann-windowed block, relative to a unit complex exponential (or a unit real sine when
// `real`).
double LevelDb(const std::vector<std::complex<double>>& y, double hz, double rate, bool real) {
    const size_t n = y.size();
    std::complex<double> sum = 0;
    for (size_t t = 0; t < n; ++t) {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * (double)t / (double)n);
        sum += w * y[t] * std::polar(1.0, -kTwoPi * hz * (double)t / rate);
    }
    const double unit = (double)n / (real ? 4.0 : 2.0);
    return 20.0 * std::log10(std::abs(sum) / unit + 1e-30);
}

TEST(ShifterPhaserArt, StaysOnThePanel) {
    ExpectArtOnPanel(S620FrequencyShifter::PanelArt(), 144, 1, 0);
    ExpectArtOnPanel(S626DualBandPhaser::PanelArt(), 276, 0, 0);
}

// ---- S620 Frequency Shifter -------------------------------------------------------------------

TEST(FrequencyShifter, RateClassesAndExtraSections) {
    struct Case {
        float rate;
        int rateClass, extra;
    } cases[] = {{44100, 0, 0},  {48000, 0, 0},  {88200, 1, 1},   {96000, 1, 1},
                 {176400, 2, 3}, {352800, 3, 7}, {705600, 3, 15}, {1411200, 3, 16}};
    for (const auto& c : cases) {
        S620Dsp d;
        d.SetRate(c.rate);
        EXPECT_EQ(d.RateClass(), c.rateClass) << c.rate;
        EXPECT_EQ(d.ExtraSections(), c.extra) << c.rate;
    }
}

// A real sine through the input side becomes one positive-frequency component: the pass band
// is flat within 0.1 dB and the negative side band at least 40 dB down up to 20 kHz, from
// 200 Hz at the base rates; the transition near 0 Hz is a fixed share of the rate, so the band
// starts proportionally higher above 88.2 kHz.
TEST(FrequencyShifter, AnalyticFilterKeepsOnlyPositiveFrequencies) {
    struct Case {
        float rate;
        double low;
    } cases[] = {{44100, 200}, {48000, 200}, {96000, 400}, {192000, 800}, {384000, 1600}};
    for (const auto& c : cases)
        for (double f : {c.low, 1000.0, 5000.0, 12000.0, 20000.0}) {
            S620Dsp d;
            d.SetRate(c.rate);
            const int settle = (int)(c.rate * 0.5f);
            const int n = (int)(c.rate * 0.25f);
            std::vector<std::complex<double>> y(n);
            for (int t = 0; t < settle + n; ++t) {
                const s620::Complex u = d.Analyse(std::cos(kTwoPi * f * t / c.rate));
                if (t >= settle) y[t - settle] = {u.re, u.im};
            }
            EXPECT_NEAR(LevelDb(y, f, c.rate, false), 0.0, 0.1) << c.rate << " Hz, " << f;
            EXPECT_LT(LevelDb(y, -f, c.rate, false), -40.0) << c.rate << " Hz, " << f;
        }
}

TEST(FrequencyShifter, ShiftLaws) {
    struct Case {
        double p;
        bool wide;
        double hz;
    } cases[] = {{0.5, true, 0},      {1, true, 16000}, {0, true, -16000},    {0.75, true, 4000},
                 {0.25, true, -4000}, {1, false, 1500}, {0.75, false, 187.5}, {0, false, -1500}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(S620FrequencyShifter::ShiftHertz(c.p, c.wide), c.hz) << c.p << c.wide;
}

// The phasor keeps unit amplitude over hours of turning (here an hour at 48 kHz would take
// too long; ten minutes at an awkward step shows any drift).
TEST(FrequencyShifter, PhasorDoesNotDrift) {
    S620Dsp d;
    d.SetRate(48000);
    d.SetShift(1234.567);
    for (int t = 0; t < 48000 * 600; ++t) d.Turn();
    const s620::Complex z = d.Phasor();
    EXPECT_NEAR(std::hypot(z.re, z.im), 1.0, 1e-12);
}

// The module at 48 kHz on a sine: Normal keeps the wanted side band and puts the mirror at least
// 40 dB down, also a shift below 0 Hz vanishes; TZ folds that one back; M has no input filter,
// so the mirror comes through at the same level (both half the input).
TEST_F(ShifterPhaser, ShiftedSideBands) {
    constexpr double kGone = -1000;  // at least 40 dB down
    struct Case {
        float position, range, mode;  // range 1: narrow; mode 0 Normal, 0.5 M, 1 TZ
        double in, f1, db1, f2, db2;
    } cases[] = {
        {0.75f, 0, 0, 1000, 5000, 0, 3000, kGone},   // up 4 kHz
        {0.25f, 0, 0, 7000, 3000, 0, 11000, kGone},  // down 4 kHz
        {0.75f, 0, 0.5f, 1000, 5000, -6.02, 3000, -6.02},
        {0.f, 1, 1, 1000, 500, 0, 2500, kGone},      // down 1.5 kHz, folded back
        {0.f, 1, 0, 1000, 500, kGone, 2500, kGone},  // the same, removed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " " << c.range << " " << c.mode);
        auto* m = static_cast<S620FrequencyShifter*>(Add("S620 Frequency Shifter"));
        m->SetSampleRate(48000);
        Set(m, m->mode, c.mode);
        Set(m, m->range, c.range);
        Set(m->shift, c.position);
        const int settle = 24000, n = 24000;
        std::vector<std::complex<double>> y(n);
        for (int t = 0; t < settle + n; ++t) {
            m->input->in = (float)std::cos(kTwoPi * c.in * t / 48000.0);
            m->ProcessSample();
            if (t >= settle) y[t - settle] = m->output->out;
        }
        for (auto [f, db] : {std::pair{c.f1, c.db1}, std::pair{c.f2, c.db2}}) {
            if (db == kGone)
                EXPECT_LT(LevelDb(y, f, 48000, true), -40.0) << f;
            else
                EXPECT_NEAR(LevelDb(y, f, 48000, true), db, 0.1) << f;
        }
    }
}

// With a quadrature input, TZ and no shift, no filter runs and the phasor stays at 1, so the
// feedback and mix laws show sample by sample: the feedback enters the real part twice.
TEST_F(ShifterPhaser, ShifterFeedbackAndMixLaws) {
    auto* m = static_cast<S620FrequencyShifter*>(Add("S620 Frequency Shifter"));
    Set(m, m->mode, 1.f);
    Set(m->feedbackAmount, 0.5f);
    Plug(m->quadratureIn);
    m->quadratureIn->in = 0.3f;
    m->input->in = 0.5f;
    m->ProcessSample();  // r = 0
    EXPECT_NEAR(m->output->out, 0.5f, 1e-6);
    m->ProcessSample();  // r = 0.25 from the send: 0.5 + 2 * 0.25
    EXPECT_NEAR(m->output->out, 1.f, 1e-6);
    m->ProcessSample();  // r = 0.5: 1.5, below the clip level 2
    EXPECT_NEAR(m->output->out, 1.5f, 1e-6);
    m->ProcessSample();  // r = 0.75: 2 limited to 2
    EXPECT_NEAR(m->output->out, 2.f, 1e-6);
    m->ProcessSample();  // r = 1: 2.5 limited, Clip lit
    EXPECT_EQ(m->output->out, 2.f);
    EXPECT_EQ(m->clip.led->getValue(), 1.f);
    // Feedback Recv replaces the loop; Fb CV scales it.
    Plug(m->feedbackReturn);
    Plug(m->feedbackCv);
    m->feedbackReturn->in = 0.4f;
    m->feedbackCv->in = 0.5f;
    m->ProcessSample();  // r = 0.4 * 0.5 * 0.5 = 0.1
    EXPECT_NEAR(m->output->out, 0.7f, 1e-6);
    // Mix 0.5: half dry, half wet; +90 Out only once cabled.
    Set(m->mix, 0.5f);
    m->ProcessSample();
    EXPECT_NEAR(m->output->out, 0.5f * 0.5f + 0.5f * 0.7f, 1e-6);
    EXPECT_EQ(m->quadratureOut->out, 0.f);
    Probe({m->quadratureOut});
    m->ProcessSample();
    EXPECT_NEAR(m->quadratureOut->out, 0.3f, 1e-6);
}

TEST_F(ShifterPhaser, ClipLevels) {
    auto* m = static_cast<S620FrequencyShifter*>(Add("S620 Frequency Shifter"));
    EXPECT_EQ(m->GetClipLevel(), 2.f);
    std::vector<uint8_t> block(m->GetPresetSize());
    m->SavePreset(block.data(), (int)block.size());
    m->LoadPreset(block.data(), (int)block.size(), 1000);
    EXPECT_EQ(m->GetClipLevel(), 4.f);
}

TEST_F(ShifterPhaser, BrokenInputsNeverLatch) {
    ExpectRecoversFromBrokenInputs(Add("S620 Frequency Shifter"), 2000);
}

// ---- S626 Dual Band Phaser --------------------------------------------------------------------

TEST(DualBandPhaser, ZeroStagesPassOrScale) {
    for (double sp : {0.0, 0.5, 1.0})
        for (bool notches : {true, false}) {
            s626::Band band;
            band.SetStages(0);
            band.SetSpread(sp);
            bool clipped = false;
            const double y = band.Process({0.8, 0.1, 1.0, 0.5, notches, 4.0}, clipped);
            EXPECT_DOUBLE_EQ(y, notches ? 0.8 : 0.8 * (1.0 - 1.455 / band.Spacing())) << sp;
        }
}

TEST(DualBandPhaser, SpreadSpacing) {
    struct Case {
        int stages;
        double sp, spacing;
    } cases[] = {{1, 0, 1.5}, {10, 0, 1.5}, {1, 1, 17.88}, {10, 1, 4.13}};
    for (const auto& c : cases) {
        s626::Band band;
        band.SetStages(c.stages);
        band.SetSpread(c.sp);
        EXPECT_NEAR(band.Spacing(), c.spacing, 0.01) << c.stages << " " << c.sp;
    }
}

// The frequency of a section of gain g at 48 kHz, from the tangent the sections use.
double SectionHz(double g) {
    return std::atan(s626::TanA(g)) * 48000.0 / std::numbers::pi;
}

// Level in dB of one output after a sine of `hz` into the left (or mono) input.
double PhaserLevelDb(S626DualBandPhaser* m, PatchPoint* out, PatchPoint* in, double hz) {
    const int settle = 24000, n = 24000;
    std::vector<std::complex<double>> y(n);
    for (int t = 0; t < settle + n; ++t) {
        in->in = (float)std::cos(kTwoPi * hz * t / 48000.0);
        m->ProcessSample();
        if (t >= settle) y[t - settle] = out->out;
    }
    return LevelDb(y, hz, 48000, true);
}

// Stereo 1 and still LFOs at their phase origin (triangle -0.5, depth 0): the left output is
// band 1 on the left input, the right one band 2 on the right input, and each band's notches
// sit where the position law puts them: centre gain ((F + 0.5) / 2)^4 x pi 21829.5 / rate,
// spread by Spacing about it.
TEST_F(ShifterPhaser, PhaserNotchPositions) {
    struct Case {
        float stages, freq1, freq2;
    } cases[] = {{0.1f, 0.4f, 0.6f}, {0.3f, 0.3f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stages);
        auto* m = static_cast<S626DualBandPhaser*>(Add("S626 Dual Band Phaser"));
        m->SetSampleRate(48000);
        Plug(m->inR);
        for (ModuleKnob* k : {m->rate1, m->rate2, m->depth1, m->depth2}) Set(m, k, 0.f);
        Set(m, m->stereo, 1.f);
        Set(m, m->stages1, c.stages);
        Set(m, m->stages2, c.stages);
        Set(m, m->freq1, c.freq1);
        Set(m, m->freq2, c.freq2);
        m->ProcessSample();
        const int stages = m->band1.Stages();
        ASSERT_EQ(stages, c.stages > 0.2f ? 3 : 1);
        struct Side {
            PatchPoint *in, *out;
            float freq;
            double spacing;
        } sides[] = {{m->inL, m->outL, c.freq1, m->band1.Spacing()},
                     {m->inR, m->outR, c.freq2, m->band2.Spacing()}};
        for (const auto& side : sides) {
            const double pos = (side.freq + 0.5) * 0.5;
            double g = pos * pos * pos * pos * 68579.39683153832 / 48000.0;
            for (int i = 0; i < stages / 2; ++i) g /= side.spacing;
            for (int j = 0; j < stages; ++j, g *= side.spacing) {
                const double hz = SectionHz(g);
                if (hz > 20000) continue;
                EXPECT_LT(PhaserLevelDb(m, side.out, side.in, hz), -40.0) << hz;
                // A quarter octave off the notch is well up.
                EXPECT_GT(PhaserLevelDb(m, side.out, side.in, hz * 1.19), -20.0) << hz;
            }
        }
    }
}

// Notchless, one stage: the peak sits at the centre times the spread factor with the gain
// (1 - 1.455 / s^2) x 2 / k, and Fb sets the damping k = 2 - (q0 + (1 - q0) fb) 1.99.
TEST_F(ShifterPhaser, PhaserPeakFollowsFeedback) {
    for (float fb : {0.f, 0.5f, 0.8f}) {
        SCOPED_TRACE(fb);
        auto* m = static_cast<S626DualBandPhaser*>(Add("S626 Dual Band Phaser"));
        m->SetSampleRate(48000);
        for (ModuleKnob* k : {m->rate1, m->depth1}) Set(m, k, 0.f);
        Set(m, m->stereo, 1.f);
        Set(m, m->stages1, 0.1f);
        Set(m, m->notchless, 0.f);
        Set(m, m->feedback, fb);
        m->ProcessSample();
        const double s2 = m->band1.Spacing();
        const double pos = (0.4 + 0.5) * 0.5;
        const double g = pos * pos * pos * pos * 68579.39683153832 / 48000.0 * std::sqrt(s2);
        const double q0 = 0.75 - 0.5 * 0.5;
        const double k = 2.0 - (q0 + (1.0 - q0) * fb) * 1.99;
        const double gain = (1.0 - 1.455 / s2) * 2.0 / k;
        EXPECT_NEAR(PhaserLevelDb(m, m->outL, m->inL, SectionHz(g)), 20.0 * std::log10(gain), 0.01);
    }
}

TEST_F(ShifterPhaser, PhaserLfoRatesSyncAndInvert) {
    auto* m = static_cast<S626DualBandPhaser*>(Add("S626 Dual Band Phaser"));
    m->SetSampleRate(48000);
    Set(m, m->rate1, 1.f);  // 4 Hz: half a cycle (phase 1) in 6000 samples
    Set(m, m->rate2, 0.f);  // stopped and at the origin
    for (int t = 0; t < 6000; ++t) m->ProcessSample();
    EXPECT_NEAR(m->lfo1.phase, 1.0, 1e-9);
    EXPECT_EQ(m->lfo2.phase, 0.0);
    Set(m, m->invert2, 1.f);
    EXPECT_EQ(m->lfo2.phase, 1.0);
    // Sync on: Rate2 at 1 runs LFO 2 eight times as fast, at 0 an eighth.
    Set(m, m->sync2, 0.f);
    Set(m, m->rate1, 0.f);  // back to the origin, both
    EXPECT_EQ(m->lfo1.phase, 0.0);
    EXPECT_EQ(m->lfo2.phase, 0.0);
    Set(m, m->rate1, 0.5f);
    for (float r2 : {1.f, 0.f}) {
        Set(m, m->rate2, r2);
        const double before1 = m->lfo1.phase, before2 = m->lfo2.phase;
        for (int t = 0; t < 100; ++t) m->ProcessSample();
        EXPECT_NEAR((m->lfo2.phase - before2) / (m->lfo1.phase - before1), r2 == 1 ? 8 : 0.125,
                    1e-9);
    }
}

TEST_F(ShifterPhaser, PhaserBrokenInputsNeverLatch) {
    auto* m = static_cast<S626DualBandPhaser*>(Add("S626 Dual Band Phaser"));
    Set(m, m->feedback, 1.f);
    ExpectRecoversFromBrokenInputs(m, 2000);
}

class BareShifterPhaser : public BareRack {};

TEST_F(BareShifterPhaser, PhaserPhasesSavedAndLoaded) {
    auto* m = static_cast<S626DualBandPhaser*>(Add("S626 Dual Band Phaser"));
    m->lfo1.phase = 0.25;
    m->lfo2.phase = 1.75;
    const std::vector<uint8_t> first = SavedPatch(bare);
    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, first));
    EXPECT_TRUE(SameBytes(SavedPatch(other), first));
    auto* loaded = Find<S626DualBandPhaser>(other, "S626 Dual Band Phaser");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->lfo1.phase, 0.25);
    EXPECT_EQ(loaded->lfo2.phase, 1.75);
    // A phase out of range takes the construction value.
    std::vector<uint8_t> block(loaded->GetPresetSize());
    loaded->SavePreset(block.data(), (int)block.size());
    const double bad = 7.0;
    std::memcpy(block.data() + block.size() - 8, &bad, 8);
    loaded->LoadPreset(block.data(), (int)block.size(), 1000);
    EXPECT_EQ(loaded->lfo2.phase, 0.0);
}

}  // namespace
