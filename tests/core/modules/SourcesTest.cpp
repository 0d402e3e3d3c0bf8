// The sound sources: S310 VCO (as a plain struct and as a module), S304 VCO (two polyBLEP
// saws), S303 Noise, S302 Dual Sub/Sin VCO and the six-operator S321 FM/PM VCO.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>

#include "TestRack.h"
#include "modules/common/MinBlep.h"
#include "modules/common/Phase.h"
#include "modules/common/PolyBlep.h"
#include "modules/sources/S302DualSubSinVCO.h"
#include "modules/sources/S303Noise.h"
#include "modules/sources/S304VCO.h"
#include "modules/sources/S310Dsp.h"
#include "modules/sources/S310VCO.h"
#include "modules/sources/S321FMPMVCO.h"

using namespace testrack;

namespace {

constexpr float kRate = 48000.f;
constexpr double kF60 = 261.6255653;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class Sources : public Rack {
protected:
    // A knob turned and arrived (no glide).
    static void Set(Module* m, ModuleKnob* k, float v) {
        k->setValue(v);
        k->Settle();
        m->ValueChanged(k);
    }
    // Any other control as the user sets it: the value, then the module's reaction.
    static void Set(Module* m, CControl* c, float v) {
        c->setValue(v);
        m->ValueChanged(c);
    }
    static void Press(Module* m, CControl* button) {
        Set(m, button, 1.f);
        Set(m, button, 0.f);
    }
    // The saved control values and extra state of a module.
    static std::vector<char> Saved(Module* m) {
        std::vector<char> bytes(m->GetPresetSize());
        m->SavePreset(bytes.data(), (int)bytes.size());
        return bytes;
    }
    static void PutFloat(std::vector<char>& bytes, int index, float v) {
        std::memcpy(bytes.data() + 4 * index, &v, 4);
    }
    // A knob turned and arrived, the module not told (it reads its knobs as it runs).
    static void Set(ModuleKnob* k, float v) {
        k->setValue(v);
        k->Settle();
    }
};

// Hz from a phase increment in radians per sample.
double HzOfRadians(float increment) {
    return increment * (double)kRate / (2 * M_PI);
}

// Level of one frequency in a signal (Hann-windowed correlation).
double Level(const std::vector<float>& x, double hz) {
    const size_t n = x.size();
    std::complex<double> sum = 0;
    for (size_t i = 0; i < n; ++i) {
        double win = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        sum += (double)x[i] * win * std::polar(1.0, -2 * M_PI * hz * i / kRate);
    }
    return std::abs(sum);
}

// Which named control sits at which child index, and what the panel listing cannot show:
// colours and starting values.
TEST_F(Sources, FmPmPanelElements) {
    auto* m = static_cast<S321FMPMVCO*>(Add("S321 FM/PM VCO"));
    std::vector<CView*> children(m->getChildren().begin(), m->getChildren().end());
    ASSERT_EQ(children.size(), 118u);
    // Cell (row 2, column 1): amount knob, CV depth knob, CV jack by their places in the table.
    EXPECT_EQ(children[16 + 2 * 4 + 1], m->amount[2][1]);
    EXPECT_EQ(children[40 + 2 * 4 + 1], m->depth[2][1]);
    EXPECT_EQ(children[70 + 2 * 4 + 1], m->cellIn[2][1]);
    EXPECT_EQ(children[64 + 5], m->mixer[5]);
    EXPECT_EQ(children[94 + 3], m->up[3]);
    EXPECT_EQ(children[100 + 3], m->down[3]);
    EXPECT_EQ(children[106 + 3], m->ratioDisplay[3]);
    EXPECT_EQ(children[112], m->randomButton);
    EXPECT_EQ(children[113], m->syncButton);
    // Red knobs are the cells of weight 1 or 0.2.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool red = c <= r && r <= 3;
            EXPECT_EQ(m->amount[r][c]->getBackground(),
                      shared::bitmap(red ? shared::kKnobSmallRed : shared::kKnobSmallBlack));
            EXPECT_EQ(red, S321FMPMVCO::Weight(r, c) < 2.f);
        }
    EXPECT_EQ(m->mixer[0]->getValue(), 1.f);
    EXPECT_EQ(m->mixer[1]->getValue(), 0.f);
}

// ---- shared pieces ----------------------------------------------------------------------------

TEST_F(Sources, PolyBlepSawSmoothsOnlyTheSamplesBesideTheWrap) {
    struct Case {
        float phase, increment, value;
    } cases[] = {
        {0.5f, 0.01f, 0.f},   {0.3f, 0.f, -0.4f},  {0.f, 0.1f, 0.f},      {0.05f, 0.1f, -0.65f},
        {0.95f, 0.1f, 0.65f}, {0.1f, 0.1f, -0.8f}, {0.999f, 0.f, 0.998f}, {0.75f, 0.5f, 0.25f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(dsp::PolyBlepSaw(c.phase, c.increment), c.value, 1e-6)
            << c.phase << " " << c.increment;
}

TEST_F(Sources, RadianPhasesWrapWithARemainder) {
    const float tau = dsp::kTwoPi;
    struct Case {
        float in, out;
    } cases[] = {{1.f, 1.f},
                 {tau + 0.5f, 0.5f},
                 {10 * tau + 0.25f, 0.25f},  // many cycles in one step
                 {-tau - 0.5f, -0.5f},       // backwards stays backwards
                 {-1.f, -1.f},
                 {tau, 0.f},
                 {kNaN, 0.f},
                 {std::numeric_limits<float>::infinity(), 0.f}};
    for (const auto& c : cases) EXPECT_NEAR(dsp::WrapRadians(c.in), c.out, 2e-5) << c.in;
    EXPECT_EQ(dsp::SavedPhase(1.25f, 1.f), 0.25f);
    EXPECT_EQ(dsp::SavedPhase(-0.25f, 1.f), 0.75f);
    EXPECT_EQ(dsp::SavedPhase(kNaN, 1.f), 0.f);
}

// ---- S310 VCO's sound -------------------------------------------------------------------------

namespace {
S310Dsp::Inputs AllWaves() {
    S310Dsp::Inputs in;
    in.sawOn = in.triangleOn = in.sineOn = in.pulseOn = true;
    return in;
}
}  // namespace

TEST_F(Sources, S310DspSawAndPulseRunAtThePitchWithTheWidth) {
    struct Case {
        float cv, octave, pw;
        double hz;
    } cases[] = {
        {0, 0.5f, 0.5f, kF60},
        {0.1f, 0.5f, 0.25f, 2 * kF60},
        {0, 0.5f + 1.f / 12, 0.8f, 2 * kF60},  // one octave up on the knob
        {-0.2f, 0.5f, 0.1f, kF60 / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cv << " " << c.octave << " " << c.pw);
        S310Dsp osc;
        osc.SetRate(kRate, 1.f);
        S310Dsp::Inputs in = AllWaves();
        in.cv = c.cv;
        in.octave = c.octave;
        in.pw = c.pw;
        S310Dsp::Outputs out;
        int wraps = 0, high = 0;
        float previousPhase = 0, sawPeak = 0, pulsePeak = 0;
        const int n = (int)kRate;
        for (int i = 0; i < n; ++i) {
            osc.Process(in, out);
            if (osc.sawPhase < previousPhase) ++wraps;
            if (out.pulse > 0.f) ++high;
            previousPhase = osc.sawPhase;
            sawPeak = std::max(sawPeak, std::fabs(out.saw));
            pulsePeak = std::max(pulsePeak, std::fabs(out.pulse));
        }
        EXPECT_NEAR(wraps, c.hz, 1.5);
        // Low from the start of the cycle to the width, high after it.
        EXPECT_NEAR((double)high / n, 1.0 - c.pw, 0.01);
        // The band-limited steps ring past the naive wave, but not far.
        EXPECT_LT(sawPeak, 1.5f);
        EXPECT_LT(pulsePeak, 1.5f);
        EXPECT_NEAR(kRate / osc.period, c.hz, c.hz * 1e-4);
    }
}

TEST_F(Sources, S310DspSyncRestartsBothPhasesAtTheCrossing) {
    S310Dsp hard, bend;
    for (S310Dsp* osc : {&hard, &bend}) osc->SetRate(kRate, 1.f);
    S310Dsp::Inputs in = AllWaves();
    in.syncCabled = true;
    in.sync = -0.25f;
    S310Dsp::Outputs outHard, outBend;
    for (int i = 0; i < 100; ++i) {
        hard.Process(in, outHard);
        bend.Process(in, outBend);
    }
    ASSERT_GT(hard.sawPhase, 0.1f);
    // From -0.25 to 0.75: the crossing was a quarter into the sample, so three quarters of an
    // increment have run since.
    in.sync = 0.75f;
    hard.Process(in, outHard);
    EXPECT_FLOAT_EQ(hard.sawPhase, 0.75f * hard.increment);
    EXPECT_EQ(hard.pulsePhase, hard.sawPhase);
    EXPECT_EQ(hard.pulseLevel, -1.f);
    // Bend scales both waves by cos((RA + RA CV) x 50 + 2) x sync).
    in.bend = true;
    bend.Process(in, outBend);
    const float a = (float)std::cos(2.0 * 0.75);
    EXPECT_FLOAT_EQ(outBend.saw, outHard.saw * a);
    EXPECT_FLOAT_EQ(outBend.pulse, outHard.pulse * a);
    // A broken sync signal silences the bent waves instead of spreading.
    in.sync = kNaN;
    bend.Process(in, outBend);
    EXPECT_EQ(outBend.saw, 0.f);
    EXPECT_EQ(outBend.pulse, 0.f);
}

TEST_F(Sources, S310DspComputesOnlyTheWavesAskedFor) {
    const float kUntouched = 7.f;
    struct Case {
        bool saw, triangle, sine, pulse;
        bool sawWritten, pulseWritten, triangleWritten;
    } cases[] = {
        {false, false, false, false, false, false, false},
        {true, false, false, false, true, false, false},
        {false, false, true, false, false, true, true},  // the sine runs on pulse and triangle
        {false, true, false, false, false, true, true},
        {false, false, false, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saw << c.triangle << c.sine << c.pulse);
        S310Dsp osc;
        osc.SetRate(kRate, 1.f);
        S310Dsp::Inputs in;
        in.sawOn = c.saw;
        in.triangleOn = c.triangle;
        in.sineOn = c.sine;
        in.pulseOn = c.pulse;
        in.cv = 0.3f;
        S310Dsp::Outputs out{kUntouched, kUntouched, kUntouched, kUntouched};
        for (int i = 0; i < 500; ++i) osc.Process(in, out);
        EXPECT_EQ(out.saw != kUntouched, c.sawWritten);
        EXPECT_EQ(out.pulse != kUntouched, c.pulseWritten);
        EXPECT_EQ(out.triangle != kUntouched, c.triangleWritten);
        EXPECT_EQ(out.sine != kUntouched, c.sine);
        // A wave that does not run does not move its phase either.
        EXPECT_EQ(osc.sawPhase != 0.f, c.saw);
    }
}

// ---- S310 VCO as a module -------------------------------------------------------------------

TEST_F(Sources, S310PitchLaw) {
    const float f60 = 261.6256f;
    struct Case {
        float cv, octave, tune, fmDepth, fmCv;
        float hz;
    } cases[] = {
        {0, 0.5f, 0, 0, 0, f60},          {0.1f, 0.5f, 0, 0, 0, 2 * f60},
        {-0.1f, 0.5f, 0, 0, 0, f60 / 2},  {0, 1.f, 0, 0, 0, 64 * f60},
        {0, 0.f, 0, 0, 0, f60 / 64},      {0, 0.5f, 1.f, 0, 0, 2 * f60},
        {0, 0.5f, 0, 0.5f, 1.f, 2 * f60},  // 8 * 0.5^3 = one octave per unit of FM CV
        {1.f, 0.5f, 0, 0, 0, kRate / 2},   // held at Nyquist
    };
    for (const auto& c : cases) {
        auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
        Feed(vco->cvIn, c.cv);
        Feed(vco->fmIn, c.fmCv);
        Set(vco->octave, c.octave);
        Set(vco->tune, c.tune);
        Set(vco->fm, c.fmDepth);
        Run(4);
        EXPECT_NEAR(kRate / vco->core.period, c.hz, c.hz * 1e-4) << c.cv << " " << c.octave;
        EXPECT_FLOAT_EQ(vco->core.increment, 1.f / vco->core.period);
    }
}

TEST_F(Sources, S310SawHasThePitchAndNoAudibleAliasing) {
    auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
    Feed(vco->cvIn, 0.4f);  // 4186 Hz: harmonics far above Nyquist fold down to low bins
    auto* probe = Probe({vco->sawOut, vco->pulseOut});
    Run(1000);
    const int n = 48000;
    Run(n);
    for (int w = 0; w < 2; ++w) {
        std::vector<float> x(probe->values[w].end() - n, probe->values[w].end());
        auto level = [&](double hz) {
            // Hann-windowed correlation at one frequency.
            std::complex<double> sum = 0;
            for (int i = 0; i < n; ++i) {
                double win = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
                sum += x[i] * win * std::polar(1.0, -2 * M_PI * hz * i / kRate);
            }
            return std::abs(sum);
        };
        const double f0 = 261.6256 * 16;
        const double fundamental = level(f0);
        ASSERT_GT(fundamental, 0);
        // Harmonics 9 to 12 fold to these frequencies; a naive wave has them at -20 dB.
        for (int k = 9; k <= 12; ++k) {
            double alias = std::fabs(kRate - std::fmod(k * f0, kRate));
            double db = 20 * std::log10(level(alias) / fundamental);
            EXPECT_LT(db, -60) << "wave " << w << " harmonic " << k;
        }
        int rises = 0;
        for (int i = 1; i < n; ++i) rises += x[i - 1] < 0 && x[i] >= 0;
        EXPECT_NEAR(rises, f0, 2) << "wave " << w;
    }
}

TEST_F(Sources, StepTableRisesToExactlyOne) {
    const float* t = dsp::MinBlep::Table();
    EXPECT_EQ(t, dsp::MinBlep::Table());  // shared
    EXPECT_LT(std::fabs(t[0]), 0.01f);
    EXPECT_EQ(t[dsp::MinBlep::kLength], 1.f);
    float peak = 0;
    for (int i = 0; i < dsp::MinBlep::kPoints; ++i) peak = std::max(peak, t[i]);
    EXPECT_GT(peak, 1.f);  // a minimum-phase step overshoots once
    EXPECT_LT(peak, 1.3f);
}

TEST_F(Sources, S310OctaveTriggers) {
    auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
    auto* trig = Feed(vco->trigIn);
    auto pulse = [&](float v) {
        trig->output->out = v;
        Run(3);
        trig->output->out = 0;
        Run(3);
    };
    for (int i = 0; i < 8; ++i) pulse(1.f);
    EXPECT_EQ(vco->core.octaveShift, 6);
    trig->output->out = 1.f;
    Run(20);  // staying high does not step again
    EXPECT_EQ(vco->core.octaveShift, 6);
    trig->output->out = 0;
    Run(2);
    for (int i = 0; i < 20; ++i) pulse(-1.f);
    EXPECT_EQ(vco->core.octaveShift, -6);
    pulse(1.f);
    EXPECT_EQ(vco->core.octaveShift, -5);
    editor->Model().DisconnectAll(vco->trigIn);
    EXPECT_EQ(vco->core.octaveShift, 0);
}

TEST_F(Sources, S310PulseWidthStaysOffTheEdges) {
    struct Case {
        float knob;
        bool cvConnected;
        float cv;
        float width;  // in increments from the edge: c, 1 - c or 0.5
    } cases[] = {
        {0.f, false, 0, 0}, {1.f, false, 0, 1}, {0.f, true, 1.f, 0.5f}, {0.f, true, -1.f, 0.5f}};
    for (const auto& c : cases) {
        auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
        Feed(vco->cvIn, 0.3f);
        if (c.cvConnected) Feed(vco->pwIn, c.cv);
        Set(vco->pw, c.knob);
        auto* probe = Probe({vco->pulseOut});
        Run(4000);
        const float inc = vco->core.increment;
        float expected = c.width == 0 ? inc : c.width == 1 ? 1 - inc : 0.5f;
        EXPECT_FLOAT_EQ(vco->core.pulseWidth, expected) << c.knob << " " << c.cv;
        // Never silent: the pulse keeps swinging.
        auto& v = probe->values[0];
        auto [lo, hi] = std::minmax_element(v.end() - 1000, v.end());
        EXPECT_GT(*hi - *lo, 0.5f) << c.knob << " " << c.cv;
    }
}

TEST_F(Sources, S310HardSyncResetsBothWaves) {
    auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
    auto* sync = Feed(vco->syncIn, -1.f);
    auto* probe = Probe({vco->sawOut, vco->pulseOut});
    Run(1000);
    // A signal resting at 0 never syncs: the crossing needs a value above 0.
    sync->output->out = 0;
    Run(300);
    EXPECT_GT(vco->core.sawPhase, 0.f);
    float before = vco->core.sawPhase;
    Run(1);
    EXPECT_NE(vco->core.sawPhase, 0.f);
    EXPECT_GT(vco->core.sawPhase, before > 1 - vco->core.increment ? 0 : before);
    // Crossing from -1 to +1: the reset happened half a sample ago.
    sync->output->out = -1;
    Run(2);
    sync->output->out = 1;
    Run(2);  // one sample for the cable, one to apply
    EXPECT_FLOAT_EQ(vco->core.sawPhase, 0.5f * vco->core.increment);
    EXPECT_FLOAT_EQ(vco->core.pulsePhase, vco->core.sawPhase);
    EXPECT_EQ(vco->core.pulseLevel, -1.f);
    for (float v : probe->values[0]) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(Sources, S310BendScalesByCosine) {
    // Two oscillators fed alike, one in Bend mode: with the Sync input held at +1 after its
    // crossing, the Bend saw is cos(2) times the Hard one.
    auto* hard = static_cast<S310VCO*>(Add("S310 VCO"));
    auto* bend = static_cast<S310VCO*>(Add("S310 VCO"));
    Set(bend, bend->bendSwitch, 1.f);
    EXPECT_EQ(bend->bend, 1);
    auto* sync = Insert(new HoldModule(editor));
    sync->output->out = -1;
    editor->Model().Connect(sync->output, hard->syncIn, 1);
    editor->Model().Connect(sync->output, bend->syncIn, 1);
    auto* probe = Probe({hard->sawOut, bend->sawOut});
    Run(100);
    EXPECT_FLOAT_EQ(probe->values[1].back(), probe->values[0].back() * (float)std::cos(-2.0));
    sync->output->out = 0;  // cos(0) = 1
    Run(10);
    EXPECT_FLOAT_EQ(probe->values[1].back(), probe->values[0].back());
    sync->output->out = 1;
    Run(10);
    EXPECT_FLOAT_EQ(probe->values[1].back(), probe->values[0].back() * (float)std::cos(2.0));
}

TEST_F(Sources, S310SineRectification) {
    struct Case {
        float ra, raCv;
        float minimum, maximum;  // over a few cycles
    } cases[] = {{0.f, 0.f, -0.6f, 0.6f}, {1.f, 0.f, 0.f, 0.6f}, {1.f, 1.f, 1.f, 1.f}};
    for (const auto& c : cases) {
        auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
        Set(vco->ra, c.ra);
        Feed(vco->raIn, c.raCv);
        auto* probe = Probe({vco->sineOut});  // only the sine connected
        Run(20000);
        auto& v = probe->values[0];
        auto [lo, hi] = std::minmax_element(v.end() - 2000, v.end());
        if (c.minimum >= 0) {
            EXPECT_GE(*lo, c.minimum - 1e-6f) << c.ra << " " << c.raCv;
        } else {
            EXPECT_LT(*lo, c.minimum);
        }
        EXPECT_GE(*hi, c.maximum) << c.ra << " " << c.raCv;
        EXPECT_NE(vco->triangleOut->out, 0.f);  // the triangle ran for the sine
    }
}

TEST_F(Sources, S310BandlimitModeFollowsOversampling) {
    struct Case {
        int factor, mode, step, ring;
    } cases[] = {{1, 1, 16, 27}, {2, 0, 16, 27},  {2, 1, 8, 51},
                 {4, 1, 4, 99},  {16, 1, 1, 388}, {32, 1, 1, 388}};
    for (const auto& c : cases) {
        plugin->SetOversamplingFactor(c.factor);
        auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
        EXPECT_TRUE(vco->SetBandlimitMode(c.mode));
        EXPECT_EQ(vco->core.sawRing.Step(), c.step) << c.factor << " " << c.mode;
        EXPECT_EQ(vco->core.pulseRing.Size(), c.ring) << c.factor << " " << c.mode;
        EXPECT_EQ(vco->core.highFrequencyThreshold, 0.0454f * (float)c.factor);
        // A new factor reaches mode 1 through the rate change.
        plugin->SetOversamplingFactor(2);
        EXPECT_EQ(vco->core.sawRing.Step(), c.mode == 1 ? 8 : 16);
        plugin->SetOversamplingFactor(1);
        editor->Model().DeleteModule(vco);
    }
}

TEST_F(Sources, S310PresetKeepsPhasesAndConvertsOldFm) {
    auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
    Feed(vco->cvIn, 0.05f);
    Probe({vco->sawOut, vco->pulseOut});
    Set(vco->fm, 0.5f);
    Run(777);
    const int size = vco->GetPresetSize();
    EXPECT_EQ(size, vco->GetControlsValuesSize() + 8);
    std::vector<char> saved(size);
    vco->SavePreset(saved.data(), size);

    auto* copy = static_cast<S310VCO*>(Add("S310 VCO"));
    copy->LoadPreset(saved.data(), size, 1001);
    EXPECT_EQ(copy->core.sawPhase, vco->core.sawPhase);
    EXPECT_EQ(copy->core.pulsePhase, vco->core.pulsePhase);
    EXPECT_EQ(copy->fm->getValue(), 0.5f);

    auto* old = static_cast<S310VCO*>(Add("S310 VCO"));
    old->LoadPreset(saved.data(), size, 1000);
    EXPECT_NEAR(old->fm->getValue(), 0.7005f, 1e-4);
    EXPECT_NEAR(old->fm->smoothed, 0.7005, 1e-4);

    // Unusable phases restart at 0; a phase beyond 1 is wrapped.
    const int at = vco->GetControlsValuesSize();
    float bad[2] = {std::numeric_limits<float>::quiet_NaN(), 2.25f};
    std::memcpy(saved.data() + at, bad, 8);
    copy->LoadPreset(saved.data(), size, 1001);
    EXPECT_EQ(copy->core.sawPhase, 0.f);
    EXPECT_EQ(copy->core.pulsePhase, 0.25f);
}

// ---- S304 VCO -----------------------------------------------------------------------------------

TEST_F(Sources, TwoSawFrequencies) {
    const float cv440 = (float)(std::log2(440.0 / kF60) / 10);
    struct Case {
        float cv, tune, detune, fmKnob, fmIn;
        double hz;   // main oscillator
        float sign;  // +1, or -1 when the FM pulls the frequency below zero
    } cases[] = {
        {0, 0.5f, 0.1f, 0, 0, kF60, 1},
        {0.1f, 0.5f, 0.1f, 0, 0, 2 * kF60, 1},
        {0, 0.f, 0.1f, 0, 0, kF60 * 0.125 * 0.125 * 0.125, 1},
        {0, 1.f, 0.1f, 0, 0, kF60 * 3.625 * 3.625 * 3.625, 1},
        {0, 0.5f, 1.f, 0, 0, kF60, 1},          // the detuned one an octave up
        {cv440, 0.5f, 0.1f, 1, 0.5f, 3940, 1},  // 7000 Hz per unit at full depth
        {cv440, 0.5f, 0.1f, 1, -1, 6560, -1},   // through zero
        {1.f, 0.5f, 0.1f, 0, 0, kRate / 2, 1},  // held at Nyquist
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cv << " " << c.tune << " " << c.fmIn);
        auto* vco = static_cast<S304VCO*>(Add("S304 VCO"));
        Feed(vco->cvIn, c.cv);
        Feed(vco->linFmIn, c.fmIn);
        Set(vco, vco->tune, c.tune);
        Set(vco, vco->linFm, c.fmKnob);
        // The detune power follows the knob while it glides.
        vco->detune->setValue(c.detune);
        Probe({vco->sawOut});
        Run(15000);
        const float p1 = vco->phase1, p2 = vco->phase2;
        Run(1);
        const float d1 = dsp::SavedPhase(vco->phase1 - p1, 1.f);
        const float d2 = dsp::SavedPhase(vco->phase2 - p2, 1.f);
        EXPECT_NEAR(d1 * kRate, c.hz, c.hz * 2e-5 + 0.01);
        const double ratio = std::exp2((double)c.detune * c.detune);
        EXPECT_NEAR(d2 * kRate, std::min(c.hz * ratio, kRate / 2.0), c.hz * ratio * 2e-5 + 0.01);
        EXPECT_NEAR(
            vco->sawOut->out,
            c.sign * (dsp::PolyBlepSaw(vco->phase1, d1) + dsp::PolyBlepSaw(vco->phase2, d2)), 1e-4);
        editor->Model().DeleteAllModules();
    }
}

TEST_F(Sources, TwoSawAliasingStaysBelowTheNaiveWave) {
    auto* vco = static_cast<S304VCO*>(Add("S304 VCO"));
    Feed(vco->cvIn, 0.4f);  // 4186 Hz
    auto* probe = Probe({vco->sawOut});
    Run(48000);
    std::vector<float> x(probe->values[0].end() - 24000, probe->values[0].end());
    const double f0 = kF60 * 16;
    const double fundamental = Level(x, f0);
    // A naive saw has harmonic k at 1/k: its folded harmonics 6 to 8 sit 16 to 18 dB down.
    for (int k = 6; k <= 8; ++k) {
        const double alias = std::fabs(kRate - std::fmod(k * f0, (double)kRate));
        const double db = 20 * std::log10(Level(x, alias) / fundamental);
        EXPECT_LT(db, 20 * std::log10(1.0 / k) - 8) << "harmonic " << k;
    }
}

TEST_F(Sources, TwoSawSquareOutput) {
    auto* vco = static_cast<S304VCO*>(Add("S304 VCO"));
    const float cv = (float)(std::log2(480.0 / kF60) / 10);  // 100 samples per cycle
    Feed(vco->cvIn, cv);
    // Detune 0 and both phases at 0, as a patch holds them: both squares alike, one square of
    // height 2.
    std::vector<char> bytes = Saved(vco);
    PutFloat(bytes, 2, 0.f);
    PutFloat(bytes, 10, 0.f);
    PutFloat(bytes, 11, 0.f);
    vco->LoadPreset(bytes.data(), (int)bytes.size(), 1001);
    ASSERT_EQ(vco->detuneRatio, 1.f);
    auto* probe = Probe({vco->pulseOut});
    Run(1000);
    std::vector<float> x(probe->values[0].end() - 500, probe->values[0].end());
    double mean = 0;
    int high = 0, low = 0;
    for (float v : x) {
        mean += v / x.size();
        high += v > 1.9f;
        low += v < -1.9f;
        ASSERT_LT(std::fabs(v), 2.1f);
    }
    EXPECT_NEAR(mean, 0, 0.02);
    EXPECT_NEAR(high, 250, 12);  // 50 % duty
    EXPECT_NEAR(low, 250, 12);

    // Unplugged, the square is not updated.
    editor->Model().DisconnectAll(vco->pulseOut);
    const float held = vco->pulseOut->out;
    Run(37);
    EXPECT_EQ(vco->pulseOut->out, held);
}

TEST_F(Sources, TwoSawDetuneOutputFollowsCvAndGlide) {
    auto* vco = static_cast<S304VCO*>(Add("S304 VCO"));
    auto* cv = Feed(vco->cvIn, 0.05f);
    Run(3);
    EXPECT_FLOAT_EQ(vco->detuneOut->out, 0.05f + 0.2f * 0.01f);
    // At rest nothing rewrites it.
    vco->detuneOut->out = 123.f;
    Run(10);
    EXPECT_EQ(vco->detuneOut->out, 123.f);
    // While the knob glides it follows the smoothed value.
    vco->detune->setValue(0.5f);
    Run(10);
    const float d = (float)vco->detune->smoothed;
    EXPECT_GT(d, 0.1f);
    EXPECT_LT(d, 0.5f);
    EXPECT_FLOAT_EQ(vco->detuneOut->out, 0.05f + 0.2f * d * d);
    EXPECT_FLOAT_EQ(vco->detuneRatio, (float)std::exp2((double)(d * d)));
    Run(20000);
    EXPECT_FLOAT_EQ(vco->detuneOut->out, 0.05f + 0.2f * 0.25f);
    cv->output->out = -0.2f;
    Run(2);
    EXPECT_FLOAT_EQ(vco->detuneOut->out, -0.2f + 0.2f * 0.25f);
}

TEST_F(Sources, TwoSawSavedPhasesAndOldLinearFm) {
    auto* vco = static_cast<S304VCO*>(Add("S304 VCO"));
    Feed(vco->cvIn, 0.03f);
    Set(vco, vco->linFm, 0.5f);
    Run(333);
    std::vector<char> saved = Saved(vco);
    ASSERT_EQ(saved.size(), 4u * 10 + 8);

    auto* copy = static_cast<S304VCO*>(Add("S304 VCO"));
    copy->LoadPreset(saved.data(), (int)saved.size(), 1001);
    EXPECT_EQ(copy->phase1, vco->phase1);
    EXPECT_EQ(copy->phase2, vco->phase2);
    EXPECT_EQ(copy->linFm->getValue(), 0.5f);
    EXPECT_EQ(copy->pitchCache, -1000.f);

    // The earlier law, 18000 v^2 Hz: 0.5 becomes (2.5714 * 0.25)^(1/3), at once.
    auto* old = static_cast<S304VCO*>(Add("S304 VCO"));
    old->LoadPreset(saved.data(), (int)saved.size(), 1000);
    EXPECT_NEAR(old->linFm->getValue(), 0.8631f, 1e-4);
    EXPECT_NEAR(old->linFm->smoothed, 0.8631, 1e-4);
    PutFloat(saved, 0, 1.f);  // a full old knob is limited to 1
    old->LoadPreset(saved.data(), (int)saved.size(), 1000);
    EXPECT_EQ(old->linFm->getValue(), 1.f);

    // Unusable phases restart at 0, a phase beyond the cycle is wrapped, a short block keeps
    // what it cannot hold.
    PutFloat(saved, 10, kNaN);
    PutFloat(saved, 11, 3.25f);
    copy->LoadPreset(saved.data(), (int)saved.size(), 1001);
    EXPECT_EQ(copy->phase1, 0.f);
    EXPECT_EQ(copy->phase2, 0.25f);
    copy->LoadPreset(saved.data(), (int)saved.size() - 4, 1001);
    EXPECT_EQ(copy->phase1, 0.f);
    EXPECT_EQ(copy->phase2, 0.25f);
}

// ---- S303 Noise ---------------------------------------------------------------------------------

TEST_F(Sources, NoiseWhiteIsUniformAndShared) {
    auto* a = static_cast<S303Noise*>(Add("S303 Noise"));
    auto* probe = Probe({a->whiteOut});
    Run(48000);
    const auto& w = probe->values[0];
    double sum = 0, squares = 0;
    float lo = 1, hi = -1;
    for (size_t i = 1; i < w.size(); ++i) {
        sum += w[i];
        squares += (double)w[i] * w[i];
        lo = std::min(lo, w[i]);
        hi = std::max(hi, w[i]);
    }
    const double n = (double)w.size() - 1;
    EXPECT_NEAR(sum / n, 0, 0.01);
    EXPECT_NEAR(squares / n, 1.0 / 3, 0.01);
    EXPECT_GE(lo, -1.f);
    EXPECT_LT(hi, 1.f);
    EXPECT_LT(lo, -0.999f);
    EXPECT_GT(hi, 0.999f);

    // Two modules draw alternate values of the one shared sequence.
    auto* b = static_cast<S303Noise*>(Add("S303 Noise"));
    Probe({b->whiteOut});
    shared::seedRandom(4242);
    Run(1);
    std::vector<float> drawn = {a->whiteOut->out, b->whiteOut->out};
    shared::seedRandom(4242);
    std::vector<float> expected;
    for (int i = 0; i < 2; ++i)
        expected.push_back(
            (float)((double)shared::nextRandom() * (1.0 / 2147483648.0) * 2.0 - 1.0));
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);
}

TEST_F(Sources, NoisePinkAndRadioRecursions) {
    // Radio at 0.194 removes the difference term; at 1 its weight is -2 and the recursion
    // sits on its limits more often.
    struct Case {
        float radio;
    } cases[] = {{0.5f}, {0.194f}, {1.f}, {0.f}};
    std::vector<double> limited;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        auto* noise = static_cast<S303Noise*>(Add("S303 Noise"));
        noise->radio->setValue(c.radio);  // read unsmoothed: no glide, no notification
        auto* probe = Probe({noise->whiteOut, noise->pinkOut, noise->radioOut});
        Run(20000);
        const auto& w = probe->values[0];
        float p = 0, y1 = 0, y2 = 0;
        int atLimit = 0;
        double pinkSum = 0, whiteSum = 0;
        for (size_t i = 1; i < w.size(); ++i) {
            p = p * 0.97f + w[i] * 0.5f;
            ASSERT_FLOAT_EQ(probe->values[1][i], p * 0.3f) << i;
            float y = (w[i] - y1) * (0.48f - 2.48f * c.radio) - 0.5f * w[i] - y2 * p;
            y = std::clamp(y, -1.f, 1.f);
            ASSERT_FLOAT_EQ(probe->values[2][i], y) << i;
            atLimit += std::fabs(y) == 1.f;
            y2 = y1;
            y1 = y;
            pinkSum += probe->values[1][i];
            whiteSum += w[i];
        }
        // The pink low-pass has a DC gain of 0.5 * 0.3 / 0.03 = 5.
        EXPECT_NEAR(pinkSum, 5 * whiteSum, 60);
        limited.push_back(atLimit);
        editor->Model().DeleteAllModules();
    }
    EXPECT_GT(limited[2], 2 * limited[1]);

    // Unplugged, the Radio recursion pauses and keeps its state.
    auto* noise = static_cast<S303Noise*>(Add("S303 Noise"));
    Probe({noise->radioOut});
    Run(100);
    editor->Model().DisconnectAll(noise->radioOut);
    const float y1 = noise->y1, y2 = noise->y2, out = noise->radioOut->out;
    Run(100);
    EXPECT_EQ(noise->y1, y1);
    EXPECT_EQ(noise->y2, y2);
    EXPECT_EQ(noise->radioOut->out, out);
}

// ---- S302 Dual Sub/Sin VCO --------------------------------------------------------------------

TEST_F(Sources, DualSineFrequencies) {
    struct Case {
        float cv, octave1, octave2, tune;
        double hz1, hz2;
    } cases[] = {
        {0, 0.5f, 0.5f, 0, kF60, kF60},
        {0, 0.5f, 0.5f, 1.f, kF60, 2 * kF60},  // Tune at 1: an octave above
        {0, 0.5f, 0.5f, 0.5f, kF60, 1.5 * kF60},
        {0, 0.f, 1.f, 0, kF60 / 64, kF60 * 64},
        {0, 7.5f / 12, 5.5f / 12, 0, 2 * kF60, kF60 / 2},
        {0.3f, 0.5f, 1.f, 0, 8 * kF60, kRate / 2},  // 2^9 f60 is held at Nyquist
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cv << " " << c.octave1 << " " << c.octave2);
        auto* vco = static_cast<S302DualSubSinVCO*>(Add("S302 Dual Sub/Sin VCO"));
        Feed(vco->cvIn, c.cv);
        Set(vco, vco->octave1, c.octave1);
        Set(vco, vco->octave2, c.octave2);
        Set(vco, vco->tune, c.tune);
        Probe({vco->out1, vco->out2});
        Run(3);
        const float p1 = vco->phase1, p2 = vco->phase2;
        Run(1);
        EXPECT_NEAR(HzOfRadians(dsp::SavedPhase(vco->phase1 - p1, dsp::kTwoPi)), c.hz1,
                    c.hz1 * 2e-5);
        EXPECT_NEAR(HzOfRadians(dsp::SavedPhase(vco->phase2 - p2, dsp::kTwoPi)), c.hz2,
                    c.hz2 * 2e-5);
        EXPECT_FLOAT_EQ(vco->out1->out, std::sin(vco->phase1));
        EXPECT_FLOAT_EQ(vco->out2->out, std::sin(vco->phase2));
        if (c.hz2 == kRate / 2) {
            // Half a cycle per sample: the sine alternates in sign.
            const float last = vco->out2->out;
            Run(1);
            EXPECT_NEAR(vco->out2->out, -last, 1e-5);
        }
        editor->Model().DeleteAllModules();
    }
}

TEST_F(Sources, DualSineSecondOscillatorRunsOnlyWhenPlugged) {
    auto* vco = static_cast<S302DualSubSinVCO*>(Add("S302 Dual Sub/Sin VCO"));
    auto* cv = Feed(vco->cvIn, 0.f);
    Set(vco, vco->tune, 1.f);
    Probe({vco->out1});
    Run(50);
    EXPECT_NE(vco->phase1, 0.f);
    EXPECT_EQ(vco->phase2, 0.f);
    EXPECT_EQ(vco->out2->out, 0.f);

    // The CV moves while Out2 is unplugged; plugging it in brings its increment up to date.
    cv->output->out = 0.1f;
    Run(5);
    Probe({vco->out2});
    Run(3);
    EXPECT_NEAR(HzOfRadians(vco->increment2), 2 * kF60, 0.01);
    const float p2 = vco->phase2;
    EXPECT_NE(p2, 0.f);
    Run(1);
    EXPECT_FLOAT_EQ(vco->phase2, dsp::WrapRadians(p2 + 2 * vco->increment2));

    // Unplugged again, Out2 keeps its last value and phase 2 stands still.
    editor->Model().DisconnectAll(vco->out2);
    const float last = vco->out2->out, phase = vco->phase2;
    Run(20);
    EXPECT_EQ(vco->out2->out, last);
    EXPECT_EQ(vco->phase2, phase);
}

TEST_F(Sources, DualSineIncrementsFollowKnobsAndRateAtOnce) {
    auto* vco = static_cast<S302DualSubSinVCO*>(Add("S302 Dual Sub/Sin VCO"));
    Probe({vco->out1, vco->out2});
    Run(3);
    Set(vco, vco->octave1, 1.f);
    EXPECT_EQ(vco->ratio1, 64.f);
    EXPECT_NEAR(HzOfRadians(vco->increment1), 64 * kF60, 0.1);
    vco->octave2->setValue(0.74f);  // position 8 of 12
    vco->ValueChanged(vco->octave2);
    EXPECT_EQ(vco->ratio2, 4.f);
    plugin->setSampleRate(96000);
    EXPECT_NEAR(vco->increment1 * 96000 / (2 * M_PI), 64 * kF60, 0.1);
    EXPECT_NEAR(vco->increment2 * 96000 / (2 * M_PI), 4 * kF60, 0.01);
}

TEST_F(Sources, DualSineSavedPhases) {
    auto* vco = static_cast<S302DualSubSinVCO*>(Add("S302 Dual Sub/Sin VCO"));
    Probe({vco->out1, vco->out2});
    Set(vco, vco->tune, 0.3f);
    Run(250);
    std::vector<char> saved = Saved(vco);
    ASSERT_EQ(saved.size(), 4u * 8 + 8);
    auto* copy = static_cast<S302DualSubSinVCO*>(Add("S302 Dual Sub/Sin VCO"));
    copy->LoadPreset(saved.data(), (int)saved.size(), 1000);
    EXPECT_EQ(copy->phase1, vco->phase1);
    EXPECT_EQ(copy->phase2, vco->phase2);
    EXPECT_EQ(copy->tune->getValue(), 0.3f);
    PutFloat(saved, 8, -1.f);
    PutFloat(saved, 9, std::numeric_limits<float>::infinity());
    copy->LoadPreset(saved.data(), (int)saved.size(), 1000);
    EXPECT_FLOAT_EQ(copy->phase1, dsp::kTwoPi - 1.f);
    EXPECT_EQ(copy->phase2, 0.f);
}

// ---- S321 FM/PM VCO -----------------------------------------------------------------------------

class SourcesFmPm : public Sources {
protected:
    void SetUp() override {
        Sources::SetUp();
        vco = static_cast<S321FMPMVCO*>(Add("S321 FM/PM VCO"));
    }
    // Operator n (1 ... 6) heard at its output.
    Recorder* Listen(int n) { return Probe({vco->outs[n - 1]}); }
    S321FMPMVCO* vco = nullptr;
};

TEST_F(SourcesFmPm, NewModulePlaysOperatorOneOnMixOut) {
    auto* probe = Probe({vco->mixOut});
    Run(1000);
    EXPECT_NEAR(HzOfRadians(vco->increment[0]), kF60, 0.01);
    for (int k = 1; k < 6; ++k) EXPECT_EQ(vco->phase[k], 0.f) << k;
    EXPECT_FLOAT_EQ(probe->values[0].back(), std::sin(vco->phase[0] - vco->increment[0]));
    for (int k = 1; k < 6; ++k) EXPECT_EQ(vco->outs[k]->out, 0.f);
}

TEST_F(SourcesFmPm, PitchOctaveTuneAndFm) {
    struct Case {
        float cv, octave, tune, fmDepth, fmCv;
        double hz;
    } cases[] = {
        {0, 0.5f, 0, 0, 0, kF60},
        {0.1f, 0.5f, 0, 0, 0, 2 * kF60},
        {0, 1.f, 0, 0, 0, 64 * kF60},
        {0, 0.f, 0, 0, 0, kF60 / 64},
        {0, 0.5f, 1.f, 0, 0, 2 * kF60},
        {0, 0.5f, 0, 0.5f, 1.f, kF60 * std::exp2(0.75)},  // 6 v^3 octaves per unit
        {1.f, 0.5f, 0, 0, 0, kRate / 2},
    };
    auto* cv = Feed(vco->cvIn);
    auto* fm = Feed(vco->fmIn);
    Listen(1);
    for (const auto& c : cases) {
        cv->output->out = c.cv;
        fm->output->out = c.fmCv;
        Set(vco, vco->octaveKnob, c.octave);
        Set(vco, vco->tune, c.tune);
        Set(vco, vco->fm, c.fmDepth);
        Run(3);
        EXPECT_NEAR(HzOfRadians(vco->increment[0]), c.hz, c.hz * 2e-5) << c.cv << " " << c.octave;
    }
}

// Every cell adds w x C x (the modulating operator's previous output) to its operator's
// phase, C = CV x depth + amount, with the weight of the cell's place in the matrix.
TEST_F(SourcesFmPm, OperatorMatrixWeights) {
    struct Case {
        int row, column;  // operator row + 1 modulated by operator column + 1
        float amount, cv, depth;
        float weight;
    } cases[] = {
        {0, 0, 0.4f, 0, 0, 1.f},          // operator 1 on itself: feedback sine
        {1, 0, 0.4f, 0, 0, 0.2f},         // 2 by 1
        {1, 2, 0.4f, 0, 0, 30.f},         // 2 by 3: same knob, very different depth
        {2, 1, 0.f, 0.5f, 0.6f, 0.2f},    // 3 by 2 through the cell's CV only
        {3, 3, 0.1f, -0.5f, 0.2f, 1.f},   // 4 on itself
        {4, 1, 0.05f, 0, 0, 30.f},        // 5 by 2
        {5, 3, 0.02f, 1.f, 0.03f, 30.f},  // 6 by 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        editor->Model().DeleteAllModules();
        vco = static_cast<S321FMPMVCO*>(Add("S321 FM/PM VCO"));
        Feed(vco->cellIn[c.row][c.column], c.cv);
        Set(vco, vco->amount[c.row][c.column], c.amount);
        Set(vco, vco->depth[c.row][c.column], c.depth);
        // Different ratios so the two operators differ.
        Press(vco, vco->up[c.column]);
        Press(vco, vco->up[c.column]);
        Listen(c.row + 1);
        Run(2);
        ASSERT_GT(vco->active[c.row], 0.f);
        ASSERT_GT(vco->active[c.column], 0.f);
        const float cell = c.cv * c.depth + c.amount;
        float previous = vco->out[c.column];
        for (int n = 0; n < 200; ++n) {
            Run(1);
            ASSERT_NEAR(vco->out[c.row], std::sin(vco->phase[c.row] + c.weight * cell * previous),
                        2e-5)
                << n;
            previous = vco->out[c.column];
        }
        EXPECT_EQ(vco->outs[c.row]->out, vco->out[c.row]);
    }
}

TEST_F(SourcesFmPm, OnlyOperatorsSomethingUsesRun) {
    struct Case {
        const char* what;
        std::vector<int> outputs;                  // operators heard at their outputs
        bool mix;                                  // Mix out connected
        std::vector<int> mixerLevels;              // operators whose mixer knob is at 1
        std::vector<std::pair<int, int>> amounts;  // cells (row, column) at 0.5
        std::vector<std::pair<int, int>> cvCells;  // cells with a CV cable and depth 0.5
        std::vector<int> running;
    } cases[] = {
        {"mix only", {}, true, {}, {}, {}, {0}},
        {"an output", {2}, false, {}, {}, {}, {2}},
        {"modulator of a heard operator", {2}, false, {}, {{2, 1}}, {}, {1, 2}},
        {"a cell CV", {4}, false, {}, {}, {{4, 0}}, {0, 4}},
        {"mixer level", {}, true, {5}, {}, {}, {0, 5}},
        {"mixer level without Mix out", {}, false, {5}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        editor->Model().DeleteAllModules();
        vco = static_cast<S321FMPMVCO*>(Add("S321 FM/PM VCO"));
        for (int k : c.mixerLevels) Set(vco, vco->mixer[k], 1.f);
        for (auto [r, col] : c.amounts) Set(vco, vco->amount[r][col], 0.5f);
        for (auto [r, col] : c.cvCells) {
            Set(vco, vco->depth[r][col], 0.5f);
            Feed(vco->cellIn[r][col], 0.1f);
        }
        for (int k : c.outputs) Listen(k + 1);
        if (c.mix) Probe({vco->mixOut});
        Run(20);
        for (int k = 0; k < 6; ++k) {
            const bool runs = std::find(c.running.begin(), c.running.end(), k) != c.running.end();
            EXPECT_EQ(vco->active[k] > 0.f, runs) << "operator " << k + 1;
            EXPECT_EQ(vco->phase[k] != 0.f, runs) << "operator " << k + 1;
        }
    }
}

TEST_F(SourcesFmPm, ModulatorStaysOnWhileItsKnobGlidesDown) {
    Listen(3);
    Set(vco, vco->amount[2][1], 0.5f);  // operator 2 modulates operator 3
    Run(10);
    ASSERT_GT(vco->active[1], 0.f);
    // Turned to 0: the smoothed value is still 0.5 when the active values are re-evaluated.
    vco->amount[2][1]->setValue(0.f);
    vco->ValueChanged(vco->amount[2][1]);
    Run(30000);
    EXPECT_EQ(vco->amount[2][1]->smoothed, 0.0);
    EXPECT_GT(vco->active[1], 0.f);
    const float phase = vco->phase[1];
    Run(1);
    EXPECT_NE(vco->phase[1], phase);
    // The next cable change turns it off.
    Listen(5);
    EXPECT_EQ(vco->active[1], 0.f);
    const float stopped = vco->phase[1];
    Run(5);
    EXPECT_EQ(vco->phase[1], stopped);
}

TEST_F(SourcesFmPm, SmoothingQueueHoldsOnlyMovingKnobs) {
    Listen(1);
    ModuleKnobEx* k = vco->amount[0][0];
    k->setValue(1.f);
    vco->ValueChanged(k);
    vco->ValueChanged(k);  // queued once
    EXPECT_EQ(vco->queueTop, 0);
    EXPECT_EQ(vco->queue[0], k);
    EXPECT_EQ(k->user, 1);
    Run(1);
    EXPECT_NEAR(k->smoothed, 1.0 / 1680, 1e-7);  // 35 ms at 48 kHz
    vco->tune->setValue(0.2f);
    vco->ValueChanged(vco->tune);
    EXPECT_EQ(vco->queueTop, 1);
    Run(20000);
    EXPECT_EQ(vco->queueTop, -1);
    EXPECT_EQ(k->smoothed, 1.0);
    EXPECT_EQ(vco->tune->smoothed, (double)0.2f);
    EXPECT_EQ(k->user, 0);
    EXPECT_EQ(vco->tune->user, 0);
}

TEST_F(SourcesFmPm, RatioButtonsWrapAndDisplaysSetTheRatio) {
    struct Case {
        float start;
        bool up;
        float ratio;
    } cases[] = {{99, true, 1}, {1, false, 99}, {5, true, 6}, {5, false, 4}};
    Listen(2);
    for (const auto& c : cases) {
        Set(vco, vco->ratioDisplay[1], c.start);
        EXPECT_EQ(vco->ratio[1], c.start);
        Press(vco, c.up ? vco->up[1] : vco->down[1]);
        EXPECT_EQ(vco->ratioDisplay[1]->getValue(), c.ratio);
        EXPECT_EQ(vco->ratio[1], c.ratio);
        Run(2);
        EXPECT_FLOAT_EQ(vco->increment[1], vco->increment[0] * c.ratio);
    }
    // The ratio reaches the phase many times 2 pi per sample: the phase wraps with a
    // remainder and stays in its cycle.
    auto* cv = Feed(vco->cvIn, 0.5f);  // 8372 Hz, ratio 99: 108 radians per sample
    Set(vco, vco->ratioDisplay[1], 99);
    Run(3);
    ASSERT_GT(vco->increment[1], 100.f);
    for (int n = 0; n < 100; ++n) {
        const float p = vco->phase[1];
        Run(1);
        ASSERT_GE(vco->phase[1], 0.f);
        ASSERT_LT(vco->phase[1], dsp::kTwoPi);
        ASSERT_NEAR(std::sin(vco->phase[1]), std::sin((double)p + vco->increment[1]), 1e-4);
    }
    cv->output->out = 0;

    // Display values from a patch: clamped to the display, unusable ones show 1.
    struct Loaded {
        float stored, ratio;
    } loaded[] = {{7, 7}, {2.7f, 2}, {0, 1}, {150, 99}, {kNaN, 99}};
    for (const auto& l : loaded) {
        std::vector<char> bytes = Saved(vco);
        PutFloat(bytes, 106 + 1, l.stored);
        vco->LoadPreset(bytes.data(), (int)bytes.size(), 1001);
        EXPECT_EQ(vco->ratio[1], l.ratio) << l.stored;
        EXPECT_EQ(vco->ratioDisplay[1]->getValue(), l.ratio) << l.stored;
    }
}

TEST_F(SourcesFmPm, LinearFmThroughZeroRunsOperatorFiveBackwards) {
    Listen(5);
    Set(vco, vco->linFm[0], 1.f);
    Feed(vco->linFmIn[0], -0.1f);  // 1 + 20 x 1 x -0.1 = -1
    Run(3);
    float previousPhase = vco->phase[4], previousOut = vco->out[4];
    const float inc = vco->increment[4];
    int wraps = 0;
    for (int n = 0; n < 600; ++n) {
        Run(1);
        const float p = vco->phase[4];
        ASSERT_GT(p, -dsp::kTwoPi);
        ASSERT_LT(p, dsp::kTwoPi);
        const float step = p - previousPhase;
        if (step > 0) ++wraps;
        ASSERT_NEAR(step > 0 ? step - dsp::kTwoPi : step, -inc, 1e-5) << n;
        ASSERT_LE(std::fabs(vco->out[4] - previousOut), inc * 1.001f) << n;  // no glitch
        previousPhase = p;
        previousOut = vco->out[4];
    }
    EXPECT_EQ(wraps, 3);  // 600 samples backwards at f60: three cycles past -2 pi
}

TEST_F(SourcesFmPm, RandomAndSyncButtons) {
    shared::seedRandom(99);
    std::vector<float> expected;
    for (int k = 0; k < 6; ++k)
        expected.push_back(
            (float)((double)shared::nextRandom() * (1.0 / 2147483648.0) * 6.28318530717958));
    shared::seedRandom(99);
    Press(vco, vco->randomButton);
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(vco->phase[k], expected[k]) << k;
    Press(vco, vco->syncButton);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(vco->phase[k], 0.f) << k;
}

TEST_F(SourcesFmPm, BrokenCvsKeepTheOperatorsFinite) {
    Listen(1);
    Listen(5);
    Probe({vco->mixOut});
    Set(vco, vco->depth[0][0], 1.f);
    Set(vco, vco->linFm[0], 1.f);
    Feed(vco->cellIn[0][0], kNaN);
    auto* lin = Feed(vco->linFmIn[0], std::numeric_limits<float>::infinity());
    auto* cv = Feed(vco->cvIn, kNaN);
    Run(100);
    for (int k : {0, 4}) {
        EXPECT_TRUE(std::isfinite(vco->phase[k])) << k;
        EXPECT_TRUE(std::isfinite(vco->out[k])) << k;
    }
    EXPECT_TRUE(std::isfinite(vco->mixOut->out));
    // Operator 1 still plays, unmodulated, at the lowest pitch the bounds allow.
    EXPECT_FLOAT_EQ(vco->out[0], std::sin(vco->phase[0]));
    lin->output->out = 0;
    cv->output->out = 0;
    Run(5);
    EXPECT_NEAR(HzOfRadians(vco->increment[0]), kF60, 0.01);
    EXPECT_NE(vco->out[4], 0.f);
}

TEST_F(SourcesFmPm, SavedPhasesRatiosAndOldFm) {
    Listen(1);
    Listen(6);
    Set(vco, vco->ratioDisplay[5], 7);
    Set(vco, vco->fm, 0.5f);
    Set(vco, vco->linFm[1], 0.3f);
    Feed(vco->linFmIn[1], -0.5f);  // operator 6 runs backwards
    Run(321);
    ASSERT_LT(vco->phase[5], 0.f);
    std::vector<char> saved = Saved(vco);
    ASSERT_EQ(saved.size(), 4u * 118 + 24);

    auto* copy = static_cast<S321FMPMVCO*>(Add("S321 FM/PM VCO"));
    copy->LoadPreset(saved.data(), (int)saved.size(), 1001);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(copy->phase[k], vco->phase[k]) << k;
    EXPECT_EQ(copy->ratio[5], 7.f);
    EXPECT_EQ(copy->fm->getValue(), 0.5f);
    EXPECT_EQ(copy->pitchCache, -1000.f);

    // The earlier FM law, 10 v octaves: 0.5 becomes (1.6667 x 0.5)^(1/3), 1 is limited.
    copy->LoadPreset(saved.data(), (int)saved.size(), 1000);
    EXPECT_NEAR(copy->fm->getValue(), 0.94104f, 1e-5);
    EXPECT_NEAR(copy->fm->smoothed, 0.94104, 1e-5);
    PutFloat(saved, 1, 1.f);
    copy->LoadPreset(saved.data(), (int)saved.size(), 999);
    EXPECT_EQ(copy->fm->getValue(), 1.f);

    // Phases beyond a cycle are wrapped, keeping their direction; unusable ones restart.
    const int at = 118;
    PutFloat(saved, at + 0, 3 * dsp::kTwoPi + 1.f);
    PutFloat(saved, at + 1, -dsp::kTwoPi - 1.f);
    PutFloat(saved, at + 2, kNaN);
    copy->LoadPreset(saved.data(), (int)saved.size(), 1001);
    EXPECT_NEAR(copy->phase[0], 1.f, 1e-5);
    EXPECT_NEAR(copy->phase[1], -1.f, 1e-5);
    EXPECT_EQ(copy->phase[2], 0.f);
}

// ---- broken inputs never latch ----------------------------------------------------------------

TEST_F(Sources, BrokenInputsNeverLatch) {
    ExpectRecoversFromBrokenInputs(Add("S310 VCO"), 2000);
}

}  // namespace
