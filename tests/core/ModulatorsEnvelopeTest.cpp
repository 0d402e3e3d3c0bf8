// The voltage-controlled envelope generator / LFO (S525): its envelope driven as a plain struct
// for the numbers, and the module for panel, switches, smoothing and saved state.
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "TestRack.h"
#include "modules/modulators/S525Dsp.h"
#include "modules/modulators/S525VCEnvelopeGeneratorLFO.h"

using namespace testrack;

namespace {

using Env = S525VCEnvelopeGeneratorLFO;

// Switch values.
constexpr float kLong = 0, kMedium = 0.5f, kShort = 1;
constexpr float kOn = 0, kOff = 1;

// Stage lengths at 48 kHz as the module keeps them (single precision).
const float kMediumMin = 48000.f * 0.15f;          // 7200.0005
const float kShortMin = 48000.f * 2.2675737e-05f;  // 1.088

struct Frame {
    float out, eoa, eod, eos, eor;
    float a, d, s, r;  // lights
};

class Envelope : public Rack {
protected:
    void SetUp() override {
        Rack::SetUp();
        env = static_cast<Env*>(Add("S525 VC Envelope Generator/LFO"));
        ASSERT_NE(env, nullptr);
        ASSERT_EQ(env->sampleRate, 48000.f);
    }
    void Set(CControl* c, float v) {
        c->setValue(v);
        if (c->isTypeOf("ModuleKnob")) static_cast<ModuleKnob*>(c)->Settle();
        env->ValueChanged(c);
    }
    Frame Step(float gate, float retrig = 0) {
        env->gateIn->in = gate;
        env->retrigIn->in = retrig;
        env->ProcessSample();
        return {env->output->out,
                env->eoa->out,
                env->eod->out,
                env->eos->out,
                env->eor->out,
                env->lights[S525Dsp::kLightA]->getValue(),
                env->lights[S525Dsp::kLightD]->getValue(),
                env->lights[S525Dsp::kLightS]->getValue(),
                env->lights[S525Dsp::kLightR]->getValue()};
    }
    // Steps with the gate as given until `done` holds; the number of steps before it did.
    template <class F>
    int StepsUntil(float gate, F done, int limit = 10000000) {
        for (int i = 0; i < limit; ++i)
            if (done(Step(gate))) return i;
        return -1;
    }
    // Holds the gate until the sustain stage is reached.
    void ToSustain() {
        ASSERT_GE(StepsUntil(1, [](const Frame& f) { return f.eod == 1; }), 0);
    }
    Env* env = nullptr;
};

double Attack(double x, double shape) {
    return 1 - S525Dsp::Fall(x, shape);
}

TEST(EnvelopeCurve, ShapeKnobBendsTheSegment) {
    struct Case {
        double x, s, fall;
    } cases[] = {
        {0.5, 0, 0.0625},     {0.5, 0.5, 0.5},      {0.5, 1, 0.9375}, {0.25, 0.5, 0.75},
        {0.5, 0.25, 0.28125}, {0.5, 0.75, 0.71875}, {0, 0.3, 1},      {1, 0.8, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(S525Dsp::Fall(c.x, c.s), c.fall, 1e-12) << c.x << " " << c.s;
}

// A new module sits in its release: EOS and the release light for R_t + 1 samples, then EOR.
// A gate then runs the default envelope: 0.15 s attack and decay on the fourth-power curves.
// ---- the envelope as a struct ----------------------------------------------------------------

// A struct at 48 kHz with every range at Medium, gate low and rested.
struct DspRig {
    DspRig() {
        dsp.SetRate(48000.f);
        for (int stage = 0; stage < S525Dsp::kNumTimedStages; ++stage)
            dsp.SetRange(stage, S525Dsp::kMedium);
        dsp.SetGateless(false);
        dsp.SetLfo(false);
        dsp.SetRtz(false);
    }
    // Samples until `done` holds (the sample where it first holds counts), -1 past `limit`.
    template <class Done>
    int Until(Done done, int limit = 400000) {
        for (int i = 1; i <= limit; ++i) {
            dsp.Process(in, out);
            if (done(out)) return i;
        }
        return -1;
    }
    S525Dsp dsp;
    S525Dsp::Inputs in;
    S525Dsp::Outputs out;
};

TEST(EnvelopeDsp, StagesLastTheirLengthsAndSetGatesAndLights) {
    // Medium: 7200.0005 samples at control 0, 77400 at control 0.5 (a quarter of the span).
    struct Case {
        float cv;
        double depth, knob;
        int attackSamples;
    } cases[] = {
        {0, 0, 0, 7201},
        {0, 0, 0.5, 77401},
        {0.5f, 0.6, 0.2, 77401},  // CV times depth adds to the knob
        {-0.5f, 1, 0.5, 7201},    // and can take it down to the bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cv << " " << c.depth << " " << c.knob);
        DspRig rig;
        rig.in.cvA = c.cv;
        rig.in.depthA = c.depth;
        rig.in.attack = c.knob;
        rig.in.decay = 0.5;
        rig.in.sustain = 0.25;
        rig.in.gate = 1;
        // The attack ends when End of Attack rises.
        EXPECT_EQ(
            rig.Until([](const S525Dsp::Outputs& o) { return o.gates[S525Dsp::kEoa] == 1.f; }) - 1,
            c.attackSamples);
        EXPECT_EQ(rig.out.lights[S525Dsp::kLightD], 1.f);
        EXPECT_EQ(rig.out.lights[S525Dsp::kLightA], 0.f);
        // The decay began on that sample.
        EXPECT_EQ(
            rig.Until([](const S525Dsp::Outputs& o) { return o.gates[S525Dsp::kEod] == 1.f; }),
            77400);
        EXPECT_EQ(rig.out.level, 0.25f);
        EXPECT_EQ(rig.out.lights[S525Dsp::kLightS], 1.f);
        rig.in.gate = 0;
        rig.in.release = 0;
        rig.dsp.Process(rig.in, rig.out);
        EXPECT_EQ(rig.out.lights[S525Dsp::kLightR], 1.f);
        EXPECT_EQ(rig.out.lights[S525Dsp::kLightS], 0.f);
        EXPECT_EQ(
            rig.Until([](const S525Dsp::Outputs& o) { return o.gates[S525Dsp::kEor] == 1.f; }),
            7201);
        EXPECT_EQ(rig.out.level, 0.f);
        EXPECT_EQ(rig.out.lights[S525Dsp::kLightR], 0.f);
    }
}

TEST(EnvelopeDsp, ReportsOnlyWhatAStageSets) {
    DspRig rig;
    rig.out.level = 0.7f;
    rig.dsp.Process(rig.in, rig.out);
    // In release from rest: only the release's gates, light and level move; the other lights
    // stay unreported (a light loaded from a patch keeps its value).
    EXPECT_FALSE(rig.out.LightSet(S525Dsp::kLightA));
    EXPECT_FALSE(rig.out.LightSet(S525Dsp::kLightS));
    EXPECT_FALSE(rig.out.GateSet(S525Dsp::kEoa));
    ASSERT_TRUE(rig.out.LightSet(S525Dsp::kLightR));
    EXPECT_EQ(rig.out.lights[S525Dsp::kLightR], 1.f);
    ASSERT_TRUE(rig.out.GateSet(S525Dsp::kEos));
    EXPECT_EQ(rig.out.gates[S525Dsp::kEos], 1.f);
    EXPECT_EQ(rig.out.level, 0.f);
    // A gate continues the attack from the level it finds.
    rig.out = S525Dsp::Outputs{};
    rig.out.level = 0.5f;
    rig.in.gate = 1;
    rig.dsp.Process(rig.in, rig.out);
    EXPECT_EQ(rig.dsp.attackStart, 0.5f);
    EXPECT_EQ(rig.out.level, 0.5f);
    EXPECT_TRUE(rig.out.LightSet(S525Dsp::kLightA));
    EXPECT_EQ(rig.out.lights[S525Dsp::kLightA], 1.f);
}

TEST_F(Envelope, StartsInReleaseThenRunsTheDefaultEnvelope) {
    const int stage = (int)kMediumMin + 1;
    for (int i = 0; i < stage; ++i) {
        Frame f = Step(0);
        ASSERT_EQ(f.eos, 1) << i;
        ASSERT_EQ(f.eor, 0) << i;
        ASSERT_EQ(f.r, 1) << i;
        ASSERT_EQ(f.out, 0) << i;
    }
    Frame idle = Step(0);
    EXPECT_EQ(idle.eos, 0);
    EXPECT_EQ(idle.eor, 1);
    EXPECT_EQ(idle.r, 0);

    std::vector<Frame> frames;
    for (int i = 0; i < 2 * stage + 2; ++i) frames.push_back(Step(1));
    EXPECT_EQ(frames[0].out, 0);
    EXPECT_EQ(frames[0].eor, 0);
    EXPECT_NEAR(frames[3600].out, 0.9375, 1e-5);
    for (int k : {0, 1800, stage - 1}) {
        EXPECT_NEAR(frames[k].out, Attack(k / (double)kMediumMin, 0), 1e-6) << k;
        EXPECT_EQ(frames[k].eoa, 0);
        EXPECT_EQ(frames[k].a, 1);
    }
    // Decay from 1 to S = 0.
    EXPECT_EQ(frames[stage].eoa, 1);
    EXPECT_EQ(frames[stage].d, 1);
    EXPECT_EQ(frames[stage].a, 0);
    EXPECT_NEAR(frames[stage + 3599].out, 0.0625, 1e-5);
    // Decay counters run on from the attack's: the sustain comes one sample sooner.
    EXPECT_EQ(frames[2 * stage - 2].eod, 0);
    const Frame& sustain = frames[2 * stage - 1];
    EXPECT_EQ(sustain.eod, 1);
    EXPECT_EQ(sustain.eoa, 0);
    EXPECT_EQ(sustain.s, 1);
    EXPECT_EQ(sustain.d, 0);
    EXPECT_EQ(sustain.out, 0);
}

TEST_F(Envelope, AttackTimePerRangeKnobAndCv) {
    struct Case {
        float range, knob, depth, cv;
        int samples;  // attack samples: the whole part of A_t, plus one
    } cases[] = {
        {kLong, 1, 0, 0, 2880001},    {kMedium, 1, 0, 0, 288001},    {kShort, 1, 0, 0, 9601},
        {kLong, 0, 0, 0, 240001},     {kMedium, 0, 0, 0, 7201},      {kShort, 0, 0, 0, 2},
        {kMedium, 0.5f, 0, 0, 77401}, {kMedium, 0, 1, -0.5f, 77401},  // the control sum is squared:
                                                                      // -0.5 is as long as 0.5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << " " << c.knob << " " << c.cv);
        editor->Model().DeleteModule(env);
        env = static_cast<Env*>(Add("S525 VC Envelope Generator/LFO"));
        Set(env->rangeSwitch[S525Dsp::kAttack], c.range);
        Set(env->attack, c.knob);
        Set(env->depthA, c.depth);
        env->cvA->in = c.cv;
        EXPECT_EQ(StepsUntil(1, [](const Frame& f) { return f.eoa == 1; }), c.samples);
    }
}

TEST_F(Envelope, ShapeKnobAtMiddleGivesStraightSegments) {
    Set(env->attackShape, 0.5f);
    Set(env->decayShape, 0.5f);
    Set(env->releaseShape, 0.5f);
    Set(env->sustain, 0.5f);
    std::vector<float> out;
    for (int i = 0; i < 3 * 7201; ++i) out.push_back(Step(1).out);
    EXPECT_NEAR(out[1800], 0.25, 1e-4);
    EXPECT_NEAR(out[3600], 0.5, 1e-4);
    EXPECT_NEAR(out[7201 + 3600], 0.75, 1e-4);  // halfway from 1 down to 0.5
    EXPECT_EQ(out[3 * 7201 - 1], 0.5f);
    Step(0);  // the falling gate keeps the level
    std::vector<float> rel;
    for (int i = 0; i < 7201; ++i) rel.push_back(Step(0).out);
    EXPECT_NEAR(rel[3599], 0.25, 1e-4);  // counter 3600 of 7200
}

TEST_F(Envelope, RetriggerContinuesFromThePresentLevel) {
    Set(env->sustain, 0.5f);
    ToSustain();
    Frame first = Step(1, 1);
    EXPECT_EQ(first.out, 0.5f);
    EXPECT_EQ(first.eod, 0);
    EXPECT_EQ(first.a, 1);
    float previous = first.out, biggestStep = 0;
    int steps = 1;
    for (;; ++steps) {
        Frame f = Step(1, 1);
        if (f.eoa == 1) break;
        biggestStep = std::max(biggestStep, f.out - previous);
        ASSERT_GE(f.out, previous);
        previous = f.out;
    }
    EXPECT_EQ(steps, (int)kMediumMin + 1);  // the full attack time
    EXPECT_EQ(previous, 1.f);
    EXPECT_LT(biggestStep, 1e-3f);
}

TEST_F(Envelope, ReturnToZeroRampsBeforeTheAttack) {
    Set(env->rtzSwitch, kOn);
    Set(env->rtzTime, 1);  // 0.1 s: 4800 samples
    Set(env->sustain, 0.8f);
    // From level 0 there is no ramp: the attack starts at once.
    EXPECT_EQ(Step(1).a, 1);
    EXPECT_GT(Step(1).out, 0.f);
    ToSustain();
    std::vector<Frame> frames;
    frames.push_back(Step(1, 1));
    for (int i = 0; i < 4802; ++i) frames.push_back(Step(1));
    EXPECT_FLOAT_EQ(frames[0].out, 0.8f);
    EXPECT_NEAR(frames[2400].out, 0.4, 1e-6);
    EXPECT_NEAR(frames[4799].out, 0.8 / 4800, 1e-6);
    EXPECT_EQ(frames[4800].out, 0.f);
    // The ramp's end is the attack's first sample, from 0.
    EXPECT_EQ(frames[4801].out, 0.f);
    EXPECT_EQ(frames[4801].a, 1);
    EXPECT_GT(frames[4802].out, 0.f);

    // Turning the switch drops the ramp and the attack's start level.
    Set(env->rtzSwitch, kOff);
    EXPECT_EQ(env->core.rtzLevel, 0.f);
    EXPECT_EQ(env->core.attackStart, 0.f);
}

TEST_F(Envelope, RtzSwitchLetsARunningAttackContinueFromZero) {
    Set(env->sustain, 0.5f);
    ToSustain();
    for (int i = 0; i < 100; ++i) Step(0);
    const float level = Step(1).out;  // retriggered from the release
    EXPECT_GT(level, 0.4f);
    for (int i = 0; i < 99; ++i) Step(1);
    Set(env->rtzSwitch, kOn);
    const double x = 100 / (double)kMediumMin;
    EXPECT_NEAR(Step(1).out, Attack(x, 0), 1e-6);
}

TEST_F(Envelope, GateFallStartsTheRelease) {
    Set(env->sustain, 0.5f);
    ToSustain();
    Frame fall = Step(0);
    EXPECT_EQ(fall.out, 0.5f);
    EXPECT_EQ(fall.eod, 0);
    EXPECT_EQ(fall.eoa, 0);
    EXPECT_EQ(fall.eos, 0);
    EXPECT_EQ(fall.r, 1);
    EXPECT_EQ(fall.s, 0);
    Frame next = Step(0);
    EXPECT_EQ(next.eos, 1);
    EXPECT_NEAR(next.out, 0.5 * S525Dsp::Fall(1 / (double)kMediumMin, 0), 1e-7);
}

TEST_F(Envelope, GatelessRunsTheWholeEnvelopeFromOneSample) {
    Set(env->gatelessSwitch, kOn);
    Set(env->sustain, 0.5f);
    std::vector<Frame> frames;
    frames.push_back(Step(1));
    for (int i = 0; i < 3 * 7201 + 10; ++i) frames.push_back(Step(0));
    const int sustain = 2 * 7201 - 1;
    EXPECT_EQ(frames[sustain - 1].eod, 0);
    EXPECT_EQ(frames[sustain].eod, 1);
    EXPECT_EQ(frames[sustain].out, 0.5f);
    EXPECT_EQ(frames[sustain + 1].eod, 0);
    EXPECT_EQ(frames[sustain + 1].out, 0.5f);
    EXPECT_EQ(frames[sustain + 1].r, 1);
    EXPECT_EQ(frames[sustain + 2].eos, 1);
    EXPECT_LT(frames[sustain + 2].out, 0.5f);
    EXPECT_EQ(frames[sustain + 2 + 7200].eor, 1);
}

// The samples on which an attack starts (its light comes on).
std::vector<int> AttackStarts(const std::vector<Frame>& frames) {
    std::vector<int> starts;
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i].a == 1 && frames[i - 1].a == 0) starts.push_back((int)i);
    return starts;
}

TEST_F(Envelope, LfoModeRepeatsWithTheLearnedGateLength) {
    struct Case {
        float gateless;
        int gate;
        int period;
    } cases[] = {
        // Gated: N samples of self-made gate, the falling sample, one release step, its end.
        {kOff, 10, 13},
        // Gateless: the envelope is shorter than its gate; a new self-made gate comes only
        // once the last has run out: N samples of gate and the sample on which it ended.
        {kOn, 50, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gateless);
        editor->Model().DeleteModule(env);
        env = static_cast<Env*>(Add("S525 VC Envelope Generator/LFO"));
        for (auto* sw : env->rangeSwitch) Set(sw, kShort);
        Set(env->sustain, 0.5f);
        Set(env->lfoSwitch, kOn);
        Set(env->gatelessSwitch, c.gateless);
        std::vector<Frame> frames;
        for (int i = 0; i < 3; ++i) frames.push_back(Step(0));
        for (int i = 0; i < c.gate; ++i) frames.push_back(Step(1));
        for (int i = 0; i < 20 * c.period; ++i) frames.push_back(Step(0));
        EXPECT_EQ(env->core.gateLength, c.gate);
        std::vector<int> starts = AttackStarts(frames);
        ASSERT_GE(starts.size(), 10u);
        for (size_t i = 2; i < starts.size(); ++i)
            EXPECT_EQ(starts[i] - starts[i - 1], c.period) << i;
    }
}

TEST_F(Envelope, LfoModeIdlesWithoutAGateAndWhileTheGateIsHeld) {
    for (auto* sw : env->rangeSwitch) Set(sw, kShort);
    Set(env->lfoSwitch, kOn);
    std::vector<Frame> frames;
    for (int i = 0; i < 1000; ++i) frames.push_back(Step(0));
    EXPECT_TRUE(AttackStarts(frames).empty());
    EXPECT_EQ(frames.back().eor, 1);
    frames.clear();
    for (int i = 0; i < 1000; ++i) frames.push_back(Step(1));
    EXPECT_EQ(frames[0].a, 1);
    EXPECT_TRUE(AttackStarts(frames).empty());
}

// Long stages at high rates: 60 s at 16 x 48 kHz is 46 million samples, far beyond the 2^24
// steps a float counter can take.
TEST_F(Envelope, LongStagesEndAtHighRates) {
    env->SetSampleRate(48000.f * 16);
    Set(env->rangeSwitch[S525Dsp::kAttack], kLong);
    Set(env->attack, 1);
    Step(1);
    env->core.counter = 46079990;  // as if the attack had run for nearly 60 s
    EXPECT_EQ(StepsUntil(
                  1, [](const Frame& f) { return f.eoa == 1; }, 100),
              11);
}

TEST_F(Envelope, LearnedGateLengthSaturates) {
    Set(env->lfoSwitch, kOn);
    Step(1);
    env->core.gateLength = INT_MAX - 1;
    for (int i = 0; i < 3; ++i) Step(1);
    EXPECT_EQ(env->core.gateLength, INT_MAX);
}

TEST_F(Envelope, BrokenInputsDoNotLatch) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Set(env->depthS, 1);
    env->cvS->in = nan;
    ToSustain();
    EXPECT_EQ(env->output->out, 0.f);
    env->cvS->in = 0.5f;
    EXPECT_EQ(Step(1).out, 0.5f);
    // A NaN gate counts as low: the release runs and the next gate triggers.
    EXPECT_EQ(Step(nan).r, 1);
    for (int i = 0; i < 10; ++i) Step(nan);
    EXPECT_EQ(Step(1).a, 1);
}

// Only moving knobs are smoothed; each leaves the queue once it has arrived.
TEST_F(Envelope, SmoothingQueue) {
    EXPECT_EQ(env->queueTop, -1);
    env->attack->setValue(1);
    env->ValueChanged(env->attack);
    env->ValueChanged(env->attack);  // queued once
    env->release->setValue(0.5f);
    env->ValueChanged(env->release);
    EXPECT_EQ(env->queueTop, 1);
    Step(0);
    EXPECT_NEAR(env->attack->smoothed, 1 / 1680.0, 1e-9);  // 35 ms at 48 kHz
    EXPECT_EQ(env->decay->smoothed, 0);
    for (int i = 0; i < 48000 && env->queueTop >= 0; ++i) Step(0);
    EXPECT_EQ(env->queueTop, -1);
    EXPECT_EQ(env->attack->smoothed, 1);
    EXPECT_EQ(env->attack->user, 0);
    EXPECT_EQ(env->release->smoothed, 0.5f);
}

TEST_F(Envelope, RangesFollowTheSampleRate) {
    Set(env->rangeSwitch[S525Dsp::kRelease], kShort);
    env->SetSampleRate(96000);
    EXPECT_FLOAT_EQ(env->core.ranges[S525Dsp::kRelease].max, 96000 * 0.2f);
    EXPECT_FLOAT_EQ(env->core.ranges[S525Dsp::kAttack].min, 96000 * 0.15f);
    EXPECT_FLOAT_EQ(env->core.rtzMax, 9600);
    EXPECT_FLOAT_EQ(env->core.rtzMin, 96000 / 44100.0f);
}

}  // namespace
