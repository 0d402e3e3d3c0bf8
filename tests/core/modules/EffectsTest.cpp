// The effects: S605 RM/AM, S606 VC Ring Modulator, S607 Aliasing Waveshaper and S609 VC Bit
// Crusher; S602 VC Delay and S612 Octet Chorus.
#include <cmath>
#include <vector>

#include "TestRack.h"
#include "modules/effects/S602VCDel.h"
#include "modules/effects/S605RMAM.h"
#include "modules/effects/S606VCRingMod.h"
#include "modules/effects/S607AliasingWaveshaper.h"
#include "modules/effects/S609VCBitCrusher.h"
#include "modules/effects/S612OctetChorus.h"

using namespace testrack;

namespace {

class Effects : public ControlRack {};

TEST_F(Effects, PanelArtStaysOnThePanel) {
    ExpectArtOnPanel(S605RMAM::PanelArt(), 48, 0, 0);
    ExpectArtOnPanel(S606VCRingMod::PanelArt(), 96, 0, 0);
    ExpectArtOnPanel(S607AliasingWaveshaper::PanelArt(), 96, 0, 0);
    ExpectArtOnPanel(S609VCBitCrusher::PanelArt(), 96, 0, 0);
    ExpectArtOnPanel(S602VCDel::PanelArt(), 96, 0, 0);
    ExpectArtOnPanel(S612OctetChorus::PanelArt(), 144, 7, 0);
}

// ---- S605 RM/AM -------------------------------------------------------------------------------

TEST_F(Effects, RingAndAmplitudeModulation) {
    auto* m = static_cast<S605RMAM*>(Add("S605 RM/AM"));
    Plug(m->carrier);
    Plug(m->modulator);
    // AM Out is only computed while cabled.
    m->carrier->in = 0.5f;
    m->modulator->in = 0.5f;
    m->ProcessSample();
    EXPECT_EQ(m->rmOut->out, 0.25f);
    EXPECT_EQ(m->amOut->out, 0.f);
    Probe({m->amOut});
    struct Case {
        float c, mod, rm, am;
        bool lit;
    } cases[] = {
        {1, -1, -1, 0, false},
        {0.5f, 0.5f, 0.25f, 0.75f, false},
        {3, 2, 4, 4, true},  // both limited to the clip level 4
        {-3, 2, -4, -4, true},
    };
    for (const auto& c : cases) {
        m->clip.counter = 0;
        m->clip.led->setValue(0);
        m->carrier->in = c.c;
        m->modulator->in = c.mod;
        m->ProcessSample();
        EXPECT_EQ(m->rmOut->out, c.rm) << c.c << " " << c.mod;
        EXPECT_EQ(m->amOut->out, c.am) << c.c << " " << c.mod;
        EXPECT_EQ(m->clip.led->getValue(), c.lit ? 1.f : 0.f) << c.c << " " << c.mod;
    }
}

// ---- S606 VC Ring Modulator -------------------------------------------------------------------

TEST_F(Effects, RingModulatorLevelsFadeTowardsOne) {
    auto* m = static_cast<S606VCRingMod*>(Add("S606 VC Ring Modulator"));
    Probe({m->plusCarrierOut});
    struct Case {
        float a0, b0, ka, carCv, car, mod, rm;
    } cases[] = {
        {1, 1, 0, 0, 0.5f, -0.6f, -0.3f},     // both at 1: the plain product
        {1, 0, 0, 0, 0.7f, -0.6f, 0.7f},      // modulator level 0: the carrier passes
        {0, 1, 0, 0, 0.7f, -0.6f, -0.6f},     // carrier level 0: the modulator passes
        {0, 0, 0, 0, 0.7f, -0.6f, 0},         // both 0: silence
        {0, 1, 1, 1, 0.5f, -0.6f, -0.3f},     // the carrier CV opens the carrier level to 1
        {0.5f, 1, 0, 0, 0.5f, 0.5f, 0.375f},  // (0.5) * (0.25 + 0.5) - 1 + 1
    };
    for (const auto& c : cases) {
        Set(m->carrierLevel, c.a0);
        Set(m->modulatorLevel, c.b0);
        Set(m->carrierAmount, c.ka);
        m->carrierCv->in = c.carCv;
        m->carrierIn->in = c.car;
        m->modulatorIn->in = c.mod;
        m->ProcessSample();
        EXPECT_FLOAT_EQ(m->rmOut->out, c.rm) << c.a0 << " " << c.b0;
        EXPECT_FLOAT_EQ(m->plusCarrierOut->out, c.rm + c.car) << c.a0 << " " << c.b0;
    }
    // The ring output takes the limit before the carrier is added.
    Set(m->carrierLevel, 1);
    Set(m->modulatorLevel, 1);
    Set(m->carrierAmount, 0);
    m->carrierIn->in = 3;
    m->modulatorIn->in = 3;
    m->ProcessSample();
    EXPECT_EQ(m->rmOut->out, 4.f);
    EXPECT_EQ(m->plusCarrierOut->out, 4.f);
    EXPECT_EQ(m->clip.led->getValue(), 1.f);
}

// ---- S607 Aliasing Waveshaper -----------------------------------------------------------------

TEST_F(Effects, WaveshaperScalesBeyondTheThreshold) {
    auto* m = static_cast<S607AliasingWaveshaper*>(Add("S607 Aliasing Waveshaper"));
    const float unity = 0.25f * 3.9999f;  // Amp at the centre
    struct Case {
        float hard, plus, minus, in, out;
    } cases[] = {
        {0, 1, 1, 0.8f, 0.8f * unity},         // factors of 1: unchanged
        {0, 0.5f, 1, 0.9f, 0.5f},              // Soft, factor 0: flat at Div
        {1, 0.5f, 1, 0.9f, 0},                 // Hard, factor 0: silent above Div
        {0, 1, 0, -0.9f, 0.9f * unity - 1.f},  // Soft, factor -1 below: mirrored
        {1, 1, 0, -0.9f, 0.9f * unity},        // Hard, factor -1: inverted
        {1, 0.75f, 1, 0.4f, 0.4f * unity},     // inside the threshold: passes
        {0, 0.75f, 1, 0.7f, 0.5f * (0.7f * unity - 0.5f) + 0.5f},
    };
    for (const auto& c : cases) {
        Set(m, m->mode, c.hard);
        Set(m->plusA, c.plus);
        Set(m->minusA, c.minus);
        m->input->in = c.in;
        m->ProcessSample();
        EXPECT_NEAR(m->output->out, c.out, 1e-6) << c.hard << " " << c.plus << " " << c.in;
    }
    // Amp: silence at 0, +12 dB (then the clip level) at 1.
    Set(m, m->mode, 0);
    Set(m->plusA, 1);
    Set(m->amp, 1);
    m->input->in = 0.25f;
    m->ProcessSample();
    EXPECT_NEAR(m->output->out, 0.25f * 3.9999f, 1e-6);
    m->input->in = 2;
    m->ProcessSample();
    EXPECT_EQ(m->output->out, 4.f);
    Set(m->amp, 0);
    m->ProcessSample();
    EXPECT_EQ(m->output->out, 0.f);
}

// A cable on +A CV makes the knob a scaler of the CV; one on Div CV scales the threshold.
TEST_F(Effects, WaveshaperCvsReplaceTheKnobLaws) {
    auto* m = static_cast<S607AliasingWaveshaper*>(Add("S607 Aliasing Waveshaper"));
    const float unity = 0.25f * 3.9999f;
    m->input->in = 0.9f;
    Set(m->plusA, 0.5f);
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->output->out, 0.5f);  // the knob law: factor 0
    Plug(m->plusCv);
    m->plusCv->in = 3;
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->output->out, 1.5f * (0.9f * unity - 0.5f) + 0.5f);  // factor 3 * 0.5
    Plug(m->divCv);
    m->divCv->in = 0.5f;  // threshold 0.25
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->output->out, 1.5f * (0.9f * unity - 0.25f) + 0.25f);
    editor->Model().DisconnectAll(m->plusCv);
    editor->Model().DisconnectAll(m->divCv);
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->output->out, 0.5f);
}

// ---- S609 VC Bit Crusher ----------------------------------------------------------------------

// Drives the struct with a steady input until the envelope settles; returns the last output.
float Crush(S609Dsp& d, double x, double bias, double step, int samples) {
    float y = 0;
    for (int i = 0; i < samples; ++i) d.Process({x, 1.0, bias, step}, y);
    return y;
}

TEST(BitCrusher, QuantisesWithAStepThatFollowsTheEnvelope) {
    struct Case {
        double x, bias, step, out;
    } cases[] = {
        {0.7, 0, 0, 0.7},       // step 0: unquantised
        {0.7, 0, 0.4, 0.56},    // step 0.28: trunc(2.5) * 0.28
        {0.7, 0, 0.3, 0.63},    // step 0.21: trunc(3.33) * 0.21
        {-0.7, 0, 0.3, -0.63},  // truncation towards zero
        {0.7, 0.1, 0.3, 0.56},  // offset 0.07: trunc(3.67) * 0.21 - 0.07
    };
    for (const auto& c : cases) {
        S609Dsp d;
        d.SetRate(48000, 48000);
        d.SetSpeed(1);
        EXPECT_NEAR(Crush(d, c.x, c.bias, c.step, 48000), c.out, 1e-4) << c.x << " " << c.step;
    }
}

// At SR 0 a value is held for 100 host samples, whatever the oversampling.
TEST(BitCrusher, HoldFollowsTheHostRate) {
    for (int factor : {1, 4}) {
        S609Dsp d;
        d.SetRate(48000.f * factor, 48000);
        d.SetSpeed(1);
        int updates = 0, first = -1, second = -1;
        float y = 0;
        for (int i = 0; i < 1000 * factor; ++i) {
            if (d.Process({0.5, 0, 0, 0}, y)) {
                if (updates == 0) first = i;
                if (updates == 1) second = i;
                ++updates;
            }
        }
        EXPECT_NEAR(second - first, 100 * factor, 1) << factor;
        EXPECT_NEAR(updates, 10, 1) << factor;
    }
}

TEST(BitCrusher, BrokenInputResetsTheEnvelope) {
    S609Dsp d;
    d.SetRate(48000, 48000);
    d.SetSpeed(1);
    float y = 0;
    d.Process({NAN, 1, 0, 0.4}, y);
    d.Process({INFINITY, 1, 0, 0.4}, y);
    EXPECT_NEAR(Crush(d, 0.7, 0, 0.4, 48000), 0.56f, 1e-4);
}

TEST_F(Effects, BitCrusherBiasCvReplacesTheBiasLaw) {
    auto* m = static_cast<S609VCBitCrusher*>(Add("S609 VC Bit Crusher"));
    Set(m, m->speed, 1);
    Set(m->step, 0.3f);
    auto settle = [&] {
        for (int i = 0; i < 48000; ++i) {
            m->audioIn->in = 0.7f;
            m->ProcessSample();
        }
        return m->output->out;
    };
    EXPECT_NEAR(settle(), 0.63f, 1e-4);  // Bias 0.5: no offset
    Set(m->bias, 0.55f);
    EXPECT_NEAR(settle(), 0.56f, 1e-4);  // offset 0.07: trunc(3.67) * 0.21 - 0.07
    Plug(m->biasCv);
    m->biasCv->in = 0;
    EXPECT_NEAR(settle(), 0.63f, 1e-4);  // the CV times the knob: no offset
    EXPECT_EQ(m->clipLevel, -1.f);
}

// ---- all of them ------------------------------------------------------------------------------

const char* const kNames[] = {"S605 RM/AM", "S606 VC Ring Modulator", "S607 Aliasing Waveshaper",
                              "S609 VC Bit Crusher"};

TEST_F(Effects, BrokenInputsNeverLatch) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        ExpectRecoversFromBrokenInputs(Add(name), 2000);
    }
}

class BareEffects : public BareRack {};

// Controls away from their defaults come back from a patch and reach the cached mode.
TEST_F(BareEffects, SavedAndLoaded) {
    for (const char* name : kNames) ASSERT_TRUE(Add(name)) << name;
    auto* shaper = Find<S607AliasingWaveshaper>(bare, kNames[2]);
    shaper->mode->setValue(1);
    shaper->ValueChanged(shaper->mode);
    shaper->plusA->setValue(0.5f);
    auto* crusher = Find<S609VCBitCrusher>(bare, kNames[3]);
    crusher->step->setValue(0.25f);
    const std::vector<uint8_t> first = SavedPatch(bare);

    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, first));
    EXPECT_TRUE(SameBytes(SavedPatch(other), first));
    for (const char* name : kNames) EXPECT_TRUE(Find<Module>(other, name)) << name;
    auto* shaper2 = Find<S607AliasingWaveshaper>(other, kNames[2]);
    ASSERT_TRUE(shaper2);
    // Hard with factor 0: silent above Div.
    shaper2->input->in = 0.9f;
    shaper2->ProcessSample();
    EXPECT_EQ(shaper2->output->out, 0.f);
    EXPECT_EQ(Find<S609VCBitCrusher>(other, kNames[3])->step->getValue(), 0.25f);
}

// ---- delays: shared measuring --------------------------------------------------------------

// The mix before the DC blocker, recovered from the blocked output: c[n] = c[n-1] + y[n] -
// 0.999 y[n-1]. An impulse's response then shows each repeat at its delay and gain.
std::vector<double> Unblocked(const std::vector<float>& y) {
    std::vector<double> c(y.size());
    double previous = 0, last = 0;
    for (size_t n = 0; n < y.size(); ++n) {
        previous = c[n] = previous + y[n] - 0.999 * last;
        last = y[n];
    }
    return c;
}

// The centroid of c over [from, to): where an interpolated repeat sits, in samples. The
// rounding left by undoing the blocker stays out.
double Centroid(const std::vector<double>& c, int from, int to) {
    double sum = 0, moment = 0;
    for (int n = from; n < to && n < (int)c.size(); ++n) {
        if (std::fabs(c[n]) < 1e-4) continue;
        sum += std::fabs(c[n]);
        moment += n * std::fabs(c[n]);
    }
    return sum > 0 ? moment / sum : -1;
}

// ---- S602 VC Delay ----------------------------------------------------------------------------

// At 1 kHz: a line of N = 2001 samples, delays 1 .. 2000.
struct DelayRig {
    explicit DelayRig(float character, double rate = 1000) {
        EXPECT_TRUE(core.SetRate(rate));
        core.SetCharacter(character);
        in = {0.5f, 0.f, 0.5f, 1.f, 0.f, 0.f, 0.f, 0.f, false, false};
    }
    // One sample; returns the mix before the blocker, undone over the rig's whole run.
    double Step(float audio, float clock = 0) {
        in.audio = audio;
        in.clock = clock;
        const float y = core.Process(in);
        mixed += y - 0.999 * last;
        last = y;
        return mixed;
    }
    // The response to an impulse; `clockPeriod` keeps a clock running meanwhile, its edges
    // one period after the last one of Clock.
    std::vector<double> Impulse(int samples, int clockPeriod = 0) {
        std::vector<double> c;
        for (int n = 0; n < samples; ++n) {
            const float clock = clockPeriod && n % clockPeriod == 0 ? 1.f : 0.f;
            c.push_back(Step(n == 0 ? 1.f : 0.f, clock));
        }
        return c;
    }
    // Silence with a clock of `period`, for `edges` edges from the first sample on.
    void Clock(int period, int edges) {
        for (int n = 0; n < period * edges; ++n) Step(0, n % period == 0 ? 1.f : 0.f);
    }
    S602Dsp core;
    S602Dsp::Inputs in;
    double mixed = 0, last = 0;
};

// The knob and CV laws: quadratic in Time, a cubic CV depth (mirrored below 0) in Tame and
// +1st, the square of Time plus CV in Wild; 1 .. N - 1 samples.
TEST(VcDelay, TimeFollowsTheKnobLaws) {
    struct Case {
        float character, time, depth, cv;
        double delay;
    } cases[] = {
        {0.5f, 0, 0, 0, 1},              // shortest: one sample
        {0.5f, 1, 0, 0, 2000},           // longest: N - 1
        {0.5f, 0.5f, 0, 0, 500.75},      // 1999 * 0.25 + 1
        {0.5f, 0, 0.5f, 1, 250.875},     // cubic depth: 1999 * 0.125 + 1
        {0.5f, 0.5f, 1, -0.5f, 500.75},  // -0.25 mirrored
        {0.5f, 0, 1, 5, 1992},           // 9996 samples: four whole rings of 2001 less
        {1, 0.5f, 0, 0, 500.75},         // Wild: 0.5^2
        {1, 0.3f, 0.5f, -1, 80.96},      // Wild: (-0.2)^2, squared past zero
    };
    for (const auto& c : cases) {
        DelayRig r(c.character);
        r.in.time = c.time;
        r.in.depth = c.depth;
        r.in.timeCv = c.cv;
        // +1st sends the first repeat at full level; Wild's is scaled by the feedback, which
        // also brings later repeats, outside the window.
        r.in.feedback = c.character >= 1 ? 0.5f : 0.f;
        const auto response = r.Impulse((int)(c.delay * 1.5) + 4);
        EXPECT_NEAR(Centroid(response, 0, (int)(c.delay * 1.5) + 4), c.delay, 1e-3)
            << c.character << " " << c.time << " " << c.depth << " " << c.cv;
    }
}

// A broken CV holds the delay of the sample before.
TEST(VcDelay, BrokenTimeCvHoldsTheDelay) {
    for (float bad : {NAN, INFINITY, -INFINITY, 1e30f}) {
        DelayRig r(1.f);
        r.in.time = 0;
        r.in.depth = 1;
        r.in.timeCv = 0.1f;  // 1999 * 0.01 + 1
        r.Step(0);
        r.in.timeCv = bad;
        EXPECT_NEAR(Centroid(r.Impulse(30), 0, 30), 20.99, 1e-3) << bad;
    }
}

// The clock's period becomes the delay; jitter of 2 samples is ignored, 3 is followed; a clock
// slower than the line gives N - 1; no edges keep the delay learned last.
TEST(VcDelay, ClockLocksTheDelay) {
    DelayRig r(0.5f);
    r.in.feedback = 0;  // one repeat of each impulse
    r.in.clockOn = true;
    EXPECT_NEAR(Centroid(r.Impulse(800), 0, 800), 500.25, 1e-6);  // a quarter of the line
    r.Clock(300, 3);
    EXPECT_NEAR(Centroid(r.Impulse(600, 300), 0, 450), 300, 1e-6);
    r.Clock(302, 3);
    EXPECT_NEAR(Centroid(r.Impulse(604, 302), 0, 450), 300, 1e-6);
    r.Clock(303, 3);
    EXPECT_NEAR(Centroid(r.Impulse(606, 303), 0, 450), 303, 1e-6);
    r.Clock(2500, 3);
    EXPECT_NEAR(Centroid(r.Impulse(2400), 0, 2400), 2000, 1e-6);
    // Saved in seconds, as patches keep it: a new rate keeps the time.
    EXPECT_FLOAT_EQ(r.core.ClockDelaySeconds(), 2.5f);
    r.core.SetRate(2000);
    EXPECT_FLOAT_EQ(r.core.ClockDelaySeconds(), 2.5f);
    for (float bad : {NAN, -1.f, 0.f, INFINITY}) {
        r.core.SetClockDelaySeconds(bad);
        EXPECT_FLOAT_EQ(r.core.ClockDelaySeconds(), 4001 * 0.25f / 2000) << bad;
    }
}

// Feedback: the knob, or the knob times its CV, limited below 1 in magnitude. Mix: dry only at
// 0, dry and wet at full level at 0.5, wet only at 1, gain-compensated between.
TEST(VcDelay, FeedbackAndMixLaws) {
    struct Case {
        float feedback, cv;
        bool cvOn;
        float mix;
        double dry, first, second;
    } cases[] = {
        {0.5f, 0, false, 1, 0, 1, 0.5},    {0.5f, -1, true, 1, 0, 1, -0.5},
        {1, 10, true, 1, 0, 1, 0.9999999}, {0, 0, false, 0, 1, 0, 0},
        {0, 0, false, 0.5f, 1, 1, 0},      {0, 0, false, 0.25f, 1.125, 0.375, 0},
    };
    for (const auto& c : cases) {
        DelayRig r(0.5f);  // +1st: the first repeat leaves at full level
        r.in.depth = 0;
        r.in.feedback = c.feedback;
        r.in.feedbackCv = c.cv;
        r.in.feedbackCvOn = c.cvOn;
        r.in.mix = c.mix;
        r.in.time = 0;  // one sample: the repeats at 1 and 2
        const auto y = r.Impulse(8);
        EXPECT_NEAR(y[0], c.dry, 1e-6) << c.feedback << " " << c.cv << " " << c.mix;
        EXPECT_NEAR(y[1], c.first, 1e-6) << c.feedback << " " << c.cv << " " << c.mix;
        EXPECT_NEAR(y[2], c.second * c.first, 1e-6) << c.feedback << " " << c.cv << " " << c.mix;
    }
    // Tame scales the wet path by the feedback as well.
    DelayRig tame(0.f);
    tame.in.time = 0;
    const auto y = tame.Impulse(4);
    EXPECT_NEAR(y[1], 0.5, 1e-6);
    EXPECT_NEAR(y[2], 0.25, 1e-6);
}

// Data versions 1001 and before always sounded Wild; 1002 knew Tame and Wild only.
TEST_F(Effects, DelayConvertsOlderSwitchValues) {
    auto* m = static_cast<S602VCDel*>(Add("S602 VC Delay"));
    struct Case {
        float stored;
        int version;
        float loaded;
    } cases[] = {{0, 1001, 1},    {0.5f, 1000, 1},    {0, 1002, 0},
                 {0.5f, 1002, 1}, {0.5f, 1003, 0.5f}, {0, 1003, 0}};
    for (const auto& c : cases) {
        Set(m, m->character, c.stored);
        std::vector<uint8_t> block((size_t)m->GetPresetSize());
        m->SavePreset(block.data(), (int)block.size());
        m->LoadPreset(block.data(), (int)block.size(), c.version);
        EXPECT_EQ(m->character->getValue(), c.loaded) << c.stored << " " << c.version;
    }
    // What the switch shows is what plays: Wild takes the feedback into the first repeat.
    Set(m, m->character, 0.5f);
    std::vector<uint8_t> block((size_t)m->GetPresetSize());
    m->SavePreset(block.data(), (int)block.size());
    m->LoadPreset(block.data(), (int)block.size(), 1001);
    Set(m->time, 0);
    Set(m->mix, 1);
    Plug(m->audioIn);
    std::vector<float> y;
    for (int n = 0; n < 4; ++n) {
        m->audioIn->in = n == 0 ? 1.f : 0.f;
        m->ProcessSample();
        y.push_back(m->output->out);
    }
    EXPECT_NEAR(Unblocked(y)[1], 0.5, 1e-6);
}

// ---- S612 Octet Chorus ------------------------------------------------------------------------

struct ChorusRig {
    ChorusRig(int lines, double rate) {
        EXPECT_TRUE(core.SetRate(rate));
        core.SetLines(lines);
        // Mix fully wet, no feedback, no depth; Stereo at 1.
        in = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    }
    // Impulses on the left (and right) input; the unblocked outputs.
    void Impulse(int samples, float left, float right) {
        std::vector<float> l, r;
        for (int n = 0; n < samples; ++n) {
            in.left = n == 0 ? left : 0.f;
            in.right = n == 0 ? right : 0.f;
            float a, b;
            core.Process(in, a, b);
            l.push_back(a);
            r.push_back(b);
        }
        outL = Unblocked(l);
        outR = Unblocked(r);
    }
    S612Dsp core;
    S612Dsp::Inputs in;
    std::vector<double> outL, outR;
};

// Depth 0: every line at 1 ms. Even lines go left, odd ones right, and the width brings the
// other side in; with one input feeding all lines, Stereo 0 gives both the sum of all lines.
TEST(OctetChorus, LinesSumIntoTheTwoSides) {
    struct Case {
        int lines;
        float width, right;
        double left, rightOut;
    } cases[] = {
        {2, 1, 1, 1, 1},    {2, 0, 1, 2, 2}, {8, 1, 1, 4, 4},
        {8, 0.5f, 1, 6, 6}, {8, 1, 0, 4, 0}, {8, 0.5f, 0, 4, 2},
    };
    for (const auto& c : cases) {
        ChorusRig r(c.lines, 8000);  // 1 ms = 8 samples
        r.in.width = c.width;
        r.Impulse(12, 1, c.right);
        for (int n = 0; n < 12; ++n) {
            EXPECT_NEAR(r.outL[n], n == 8 ? c.left : 0, 1e-6) << c.lines << " " << c.width;
            EXPECT_NEAR(r.outR[n], n == 8 ? c.rightOut : 0, 1e-6) << c.lines << " " << c.width;
        }
    }
    // Fb at 1: each line feeds back 0.95.
    ChorusRig r(2, 8000);
    r.in.feedback = 1;
    r.Impulse(20, 1, 1);
    EXPECT_NEAR(r.outL[16] / r.outL[8], 0.95, 1e-6);
}

// Lines' LFOs spread evenly over a cycle from the first one's phase.
TEST(OctetChorus, VoicesSpreadOverOneCycle) {
    for (int lines = 2; lines <= 8; ++lines) {
        S612Dsp d;
        d.SetRate(1000);
        d.SetLines(lines);
        EXPECT_EQ(d.Lines(), lines);
        for (int i = 0; i < lines; ++i)
            EXPECT_NEAR(d.Phase(i), (double)i / lines, 1e-12) << lines << " " << i;
    }
}

// Each LFO runs at (0.2 + 39.8 r) / N Hz with r = Rate^2 + CV * Rat^2, no lower than 0; any CV
// keeps the phases in 0 .. 1.
TEST(OctetChorus, LfoRateLaw) {
    struct Case {
        int lines;
        float rate, cv, amount;
        double hz;
    } cases[] = {
        {2, 1, 0, 0, 20},  {8, 1, 0, 0, 5},        {2, 0.5f, 0, 0, 5.075},
        {2, 0, 0, 0, 0.1}, {2, 0.5f, -10, 1, 0.1},  // limited to the slowest
        {4, 0, 1, 1, 10},
    };
    for (const auto& c : cases) {
        ChorusRig r(c.lines, 1000);
        r.in.rate = c.rate;
        r.in.rateCv = c.cv;
        r.in.rateAmount = c.amount;
        const int seconds = 20;
        int cycles = 0;
        double last = r.core.Phase(0);
        float a, b;
        for (int n = 0; n < seconds * 1000; ++n) {
            r.core.Process(r.in, a, b);
            cycles += r.core.Phase(0) < last;
            last = r.core.Phase(0);
        }
        EXPECT_NEAR(cycles + last, c.hz * seconds, 0.01) << c.lines << " " << c.rate << " " << c.cv;
    }
    for (float cv : {1e30f, INFINITY, NAN, -INFINITY}) {
        ChorusRig r(8, 1000);
        r.in.rateAmount = 1;
        r.in.rateCv = cv;
        float a, b;
        for (int n = 0; n < 100; ++n) r.core.Process(r.in, a, b);
        for (int i = 0; i < 8; ++i) {
            EXPECT_GE(r.core.Phase(i), 0.0) << cv;
            EXPECT_LT(r.core.Phase(i), 1.0) << cv;
        }
        EXPECT_TRUE(std::isfinite(a) && std::isfinite(b)) << cv;
    }
}

// At the slowest rate the sweep reaches (Lm - 1 - 1 ms) * Depth / 8 * N above the 1 ms floor
// at the top of the parabola.
TEST(OctetChorus, DepthSweepsTheDelay) {
    ChorusRig r(2, 1000);  // Lm = 1601, 1 ms = 1 sample, phase step 1e-4
    r.in.depth = 1;
    float a, b;
    // Line 0 reaches phase 0.25, the top, when the impulse comes out of it.
    for (int n = 0; n < 2100; ++n) r.core.Process(r.in, a, b);
    r.Impulse(600, 1, 0);
    EXPECT_NEAR(Centroid(r.outL, 0, 600), 1599 * 0.125 * 2 + 1, 0.2);
}

// ---- memory, broken inputs and patches for the delays -----------------------------------------

// Lines the rate makes too long: the module passes its input dry and says so once; a usable
// rate brings the lines back.
TEST_F(Effects, DelaysRunDryWithoutTheirMemory) {
    auto* delay = static_cast<S602VCDel*>(Add("S602 VC Delay"));
    auto* chorus = static_cast<S612OctetChorus*>(Add("S612 Octet Chorus"));
    Plug(delay->audioIn);
    Plug(chorus->inL);
    Set(delay->mix, 1);
    Set(chorus->mix, 1);
    editor->messages.clear();
    editor->Model().ApplyModuleRates(2e8f, 1);
    EXPECT_TRUE(delay->LacksMemory());
    EXPECT_TRUE(chorus->LacksMemory());
    ASSERT_EQ(editor->messages.size(), 1u);
    EXPECT_EQ(editor->messages[0].text,
              "S602 VC Delay could not get the memory it needs at this rate!\n"
              "S612 Octet Chorus could not get the memory it needs at this rate!");
    editor->Model().ApplyModuleRates(2e8f, 1);  // told once
    EXPECT_EQ(editor->messages.size(), 1u);
    for (int n = 0; n < 10; ++n) {
        delay->audioIn->in = chorus->inL->in = 0.3f;
        delay->ProcessSample();
        chorus->ProcessSample();
        EXPECT_EQ(delay->output->out, 0.3f);
        EXPECT_EQ(chorus->outL->out, 0.3f);
        EXPECT_EQ(chorus->outR->out, 0.3f);
    }
    editor->Model().ApplyModuleRates(48000, 1);
    EXPECT_FALSE(delay->LacksMemory());
    EXPECT_FALSE(chorus->LacksMemory());
    EXPECT_EQ(delay->core.Length(), 96001);
    EXPECT_EQ(chorus->core.Length(), 76801);
    // Wet only again: the input has not come round yet.
    delay->ProcessSample();
    chorus->ProcessSample();
    EXPECT_NEAR(delay->output->out, 0.f, 1e-6);
    EXPECT_NEAR(chorus->outL->out, 0.f, 1e-6);
}

// A rack of more long lines than the process allows itself: the first ones get their memory, the
// others run dry and are named, and a deleted delay's memory serves the next one.
TEST_F(Effects, DelaysShareTheProcessBudget) {
    const size_t budget = dsp::DelayMemory::BudgetValues();
    editor->Model().ApplyModuleRates(48000, 1);
    dsp::DelayMemory::SetBudget(dsp::DelayMemory::ValuesInUse() + 2 * 96001 + 50000);
    editor->messages.clear();
    std::vector<S602VCDel*> delays;
    for (int i = 0; i < 4; ++i) delays.push_back(static_cast<S602VCDel*>(Add("S602 VC Delay")));
    EXPECT_FALSE(delays[0]->LacksMemory());
    EXPECT_FALSE(delays[1]->LacksMemory());
    EXPECT_TRUE(delays[2]->LacksMemory());
    EXPECT_TRUE(delays[3]->LacksMemory());
    ASSERT_EQ(editor->messages.size(), 2u);
    EXPECT_EQ(editor->messages[1].text,
              "S602 VC Delay could not get the memory it needs at this rate!");
    editor->Model().DeleteModule(delays[0]);
    editor->Model().ApplyModuleRates(48000, 1);
    EXPECT_NE(delays[2]->LacksMemory(), delays[3]->LacksMemory());
    dsp::DelayMemory::SetBudget(budget);
}

TEST_F(Effects, DelaysRecoverFromBrokenInputs) {
    for (const char* name : {"S602 VC Delay", "S612 Octet Chorus"}) {
        SCOPED_TRACE(name);
        Module* m = Add(name);
        // Feedback at its most, so that a broken value in a line would keep coming round.
        Set(static_cast<ModuleKnob*>(Control(m, "Fb")), 1);
        ExpectRecoversFromBrokenInputs(m, 2000);
    }
}

// The learned clock delay and the Lines knob come back from a patch.
TEST_F(BareEffects, DelaysSavedAndLoaded) {
    ASSERT_TRUE(Add("S602 VC Delay"));
    ASSERT_TRUE(Add("S612 Octet Chorus"));
    auto* delay = Find<S602VCDel>(bare, "S602 VC Delay");
    delay->core.SetClockDelaySeconds(0.375f);
    delay->character->setValue(1);
    auto* chorus = Find<S612OctetChorus>(bare, "S612 Octet Chorus");
    chorus->lines->setValue(1);
    chorus->ValueChanged(chorus->lines);
    const std::vector<uint8_t> first = SavedPatch(bare);

    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, first));
    EXPECT_TRUE(SameBytes(SavedPatch(other), first));
    auto* delay2 = Find<S602VCDel>(other, "S602 VC Delay");
    auto* chorus2 = Find<S612OctetChorus>(other, "S612 Octet Chorus");
    ASSERT_TRUE(delay2 && chorus2);
    EXPECT_FLOAT_EQ(delay2->core.ClockDelaySeconds(), 0.375f);
    EXPECT_EQ(delay2->character->getValue(), 1.f);
    EXPECT_EQ(chorus2->core.Lines(), 8);
    EXPECT_NEAR(chorus2->core.Phase(7), 7 / 8.0, 1e-12);
}

}  // namespace
