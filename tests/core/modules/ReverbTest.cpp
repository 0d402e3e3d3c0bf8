// S616 Stereo Reverb: the seeded comb delays, the decay, the width and cross-feed, the mix law,
// its line counts and modes, and running without its memory.
#include <algorithm>
#include <cmath>
#include <vector>

#include "TestRack.h"
#include "modules/effects/S616StereoReverb.h"

using namespace testrack;

namespace {

class Reverb : public ControlRack {};

// A bare reverb core at 44.1 kHz with 4 combs, no modulation and no size: an impulse comes
// back from comb j after exactly combDelay[j] samples, spread over neighbouring samples.
struct Core {
    explicit Core(int mode = S616Dsp::kEcho, double sr = 44100) {
        EXPECT_TRUE(dsp.SetRate(sr));
        dsp.SetLines(4);
        dsp.SetMode(mode);
        c = {1.f, 1.f, 0.5f, 0.f, 0.f, 0.f, 1.f};
    }
    // Runs `n` samples with an impulse of 1 on the first; returns both channels.
    void Impulse(int n, float left = 1, float right = 0) {
        L.assign(n, 0);
        R.assign(n, 0);
        for (int t = 0; t < n; ++t) dsp.Process(c, t ? 0 : left, t ? 0 : right, 0, L[t], R[t]);
    }
    // The sum of a channel over the five samples around `at`.
    static double Around(const std::vector<float>& v, double at) {
        double s = 0;
        for (int t = (int)at - 2; t <= (int)at + 2; ++t) s += v[t];
        return s;
    }
    S616Dsp dsp;
    S616Dsp::Controls c;
    std::vector<float> L, R;
};

TEST_F(Reverb, PanelArtStaysOnThePanel) {
    ExpectArtOnPanel(S616StereoReverb::PanelArt(), 144, 11, 0);
}

TEST(ReverbCore, CombDelaysAreSeededTheSameAtEveryRate) {
    const double ms[S616Dsp::kCombs] = {30.765, 40.094, 30.014, 29.626, 29.373, 19.552, 49.838,
                                        28.725, 48.561, 23.834, 23.180, 22.467, 23.945, 40.955,
                                        32.002, 39.615, 32.221, 18.009, 16.934, 42.861};
    for (double sr : {44100.0, 48000.0, 192000.0}) {
        S616Dsp d;
        ASSERT_TRUE(d.SetRate(sr));
        for (int j = 0; j < S616Dsp::kCombs; ++j)
            EXPECT_NEAR(d.combDelay[j] * 1000.0 / sr, ms[j], 0.0006) << sr << " comb " << j;
        EXPECT_EQ(d.combLength, (int)(sr * 0.1518594104308 + 2));
    }
}

// Each pass round a comb multiplies by fb = 1 - (1 - Decay)^6 (LP fully open).
TEST(ReverbCore, DecayIsTheCombFeedback) {
    for (float decay : {0.f, 0.2f, 0.5f, 1.f}) {
        Core r;
        r.c.decay = decay;
        const double d0 = r.dsp.combDelay[0];
        r.Impulse(4 * (int)d0);
        const double fb = 1.0 - std::pow(1.0 - decay, 6.0);
        // Only comb 0 has its first two echoes near d0 and 2 d0; the gain is 2 / 4.
        EXPECT_NEAR(Core::Around(r.L, d0), 0.5, 1e-5) << decay;
        EXPECT_NEAR(Core::Around(r.L, 2 * d0), 0.5 * fb, 1e-5) << decay;
        EXPECT_NEAR(Core::Around(r.L, 3 * d0), 0.5 * fb * fb, 1e-5) << decay;
    }
}

// Even combs take the left input, odd ones the right; cross = 1 - w mixes the other side in.
TEST(ReverbCore, WidthSetsTheCrossFeed) {
    for (float w : {1.f, 0.7f, 0.f, 2.f}) {
        Core r;
        r.c.width = w;
        const double d0 = r.dsp.combDelay[0];
        r.Impulse((int)d0 + 10);
        const double cross = 1.0 - std::min(w, 1.f);
        EXPECT_NEAR(Core::Around(r.L, d0), 0.5, 1e-5) << w;
        EXPECT_NEAR(Core::Around(r.R, d0), 0.5 * cross, 1e-5) << w;
    }
    // Width 0 in a diffusing mode: both sides identical, and the divisor 1 + cross stays 2;
    // a width above 1 is limited to 1 instead of dividing by 1 + (1 - 2) = 0.
    for (int mode : {S616Dsp::kLong, S616Dsp::kShort}) {
        Core mono(mode);
        mono.c.width = 0;
        mono.Impulse(8000, 1, 0.25f);
        EXPECT_EQ(mono.L, mono.R) << mode;
        Core wide(mode), limited(mode);
        wide.c.width = 1;
        limited.c.width = 2;
        wide.Impulse(8000, 1, 0.25f);
        limited.Impulse(8000, 1, 0.25f);
        EXPECT_EQ(wide.L, limited.L) << mode;
        EXPECT_EQ(wide.R, limited.R) << mode;
    }
}

// wet = comb sum * 2 / N * mix + (1 - mix) * dry.
TEST(ReverbCore, MixIsLinear) {
    for (float mix : {0.f, 0.3225f, 1.f}) {
        Core r;
        r.c.mix = mix;
        const double d0 = r.dsp.combDelay[0];
        r.Impulse((int)d0 + 10, 0.8f, 0.4f);
        EXPECT_FLOAT_EQ(r.L[0], (1 - mix) * 0.8f) << mix;
        EXPECT_FLOAT_EQ(r.R[0], (1 - mix) * 0.4f) << mix;
        EXPECT_NEAR(Core::Around(r.L, d0), 0.5 * 0.8 * mix, 1e-5) << mix;
    }
}

// Size (plus its CV, limited to 1) delays every comb by up to 100 ms.
TEST(ReverbCore, SizeAddsUpTo100Ms) {
    for (float s : {0.25f, 1.f, 1.5f}) {
        Core r;
        r.c.size = s;
        const double at = r.dsp.combDelay[0] + std::min(s, 1.f) * 4410.0;
        r.Impulse((int)at + 10);
        EXPECT_NEAR(Core::Around(r.L, at), 0.5, 1e-4) << s;
    }
}

TEST(ReverbCore, LowpassScaleFollowsTheRate) {
    struct Case {
        double sr;
        float scale;
    } cases[] = {{44100, 1}, {88200, 0.75f}, {33075, 8.f / 9.f}, {22050, 0}, {16000, 0}};
    for (const auto& c : cases) EXPECT_NEAR(S616Dsp::LowpassScale(c.sr), c.scale, 1e-6) << c.sr;
}

TEST(ReverbCore, EchoModeKeepsTheLastAllpassDelays) {
    S616Dsp d;
    ASSERT_TRUE(d.SetRate(44100));
    d.SetMode(S616Dsp::kShort);
    EXPECT_EQ(d.allpassDelay[0], 132);   // 3 ms
    EXPECT_EQ(d.allpassDelay[7], 1014);  // 23 ms
    d.SetMode(S616Dsp::kEcho);
    EXPECT_EQ(d.allpassDelay[0], 132);
    d.SetMode(S616Dsp::kLong);
    EXPECT_EQ(d.allpassDelay[0], 1014);  // 23 ms
    EXPECT_EQ(d.allpassDelay[7], 2337);  // 53 ms
}

// ---- the module -------------------------------------------------------------------------------

TEST_F(Reverb, LinesKnobSetsCountGainAndSpread) {
    auto* m = static_cast<S616StereoReverb*>(Add("S616 Stereo Reverb"));
    EXPECT_EQ(m->core.lines, 12);
    struct Case {
        float v;
        int n;
        float gain;
    } cases[] = {{0, 4, 0.5f}, {0.2f, 6, 2.f / 6}, {0.9f, 16, 0.125f}, {1, 20, 0.1f}};
    for (const auto& c : cases) {
        Set(m, m->lines, c.v);
        EXPECT_EQ(m->core.lines, c.n) << c.v;
        EXPECT_FLOAT_EQ(m->core.gain, c.gain) << c.v;
        for (int i = 1; i < c.n; ++i) {
            const float step = std::fmod(m->core.phase[i] - m->core.phase[i - 1] + 4.f, 4.f);
            EXPECT_NEAR(step, 4.f / c.n, 1e-5) << c.v << " " << i;
        }
    }
    struct ModeCase {
        float v;
        int mode;
    } modes[] = {{0, S616Dsp::kLong}, {0.5f, S616Dsp::kShort}, {1, S616Dsp::kEcho}};
    for (const auto& c : modes) {
        Set(m, m->modeSwitch, c.v);
        EXPECT_EQ(m->core.mode, c.mode) << c.v;
    }
}

// Without In R both comb groups hear In L/Mono, as if In R carried the same signal.
TEST_F(Reverb, MonoInputFeedsBothSides) {
    auto* mono = static_cast<S616StereoReverb*>(Add("S616 Stereo Reverb"));
    auto* both = static_cast<S616StereoReverb*>(Add("S616 Stereo Reverb"));
    auto* left = static_cast<S616StereoReverb*>(Add("S616 Stereo Reverb"));
    Feed(mono->inL, 0.5f);
    Feed(both->inL, 0.5f);
    Feed(both->inR, 0.5f);
    Feed(left->inL, 0.5f);
    Feed(left->inR, 0.f);
    auto* probe = Probe({mono->outR, both->outR, left->outR});
    Run(6000);
    double apart = 0, differs = 0;
    for (size_t t = 0; t < probe->values[0].size(); ++t) {
        apart = std::max(apart, (double)std::fabs(probe->values[0][t] - probe->values[1][t]));
        differs = std::max(differs, (double)std::fabs(probe->values[0][t] - probe->values[2][t]));
    }
    EXPECT_LT(apart, 1e-6);
    EXPECT_GT(differs, 0.1);
}

TEST_F(Reverb, RecoversFromBrokenInputs) {
    auto* m = static_cast<S616StereoReverb*>(Add("S616 Stereo Reverb"));
    ExpectRecoversFromBrokenInputs(m, 200);
}

// Lines beyond the memory limit: the input passes dry until a normal rate brings them back.
TEST_F(Reverb, WithoutMemoryTheInputPassesDry) {
    auto* m = static_cast<S616StereoReverb*>(Add("S616 Stereo Reverb"));
    m->SetSampleRate(1e8f);
    EXPECT_TRUE(m->LacksMemory());
    Plug(m->inL);
    Plug(m->inR);
    m->inL->in = 0.3f;
    m->inR->in = -0.2f;
    for (int t = 0; t < 100; ++t) m->ProcessSample();
    EXPECT_EQ(m->outL->out, 0.3f);
    EXPECT_EQ(m->outR->out, -0.2f);
    m->SetSampleRate(48000);
    EXPECT_FALSE(m->LacksMemory());
    Set(m, m->mix, 1);
    for (int t = 0; t < 4000; ++t) m->ProcessSample();
    EXPECT_TRUE(std::isfinite(m->outL->out));
    EXPECT_NE(m->outL->out, 0.3f);
}

}  // namespace
