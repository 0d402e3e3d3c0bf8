// The modulators: S500 ADSR, S515 VCLFO, S516 R-S&H and S525 VC Envelope Generator/LFO (its
// envelope also driven as a plain struct for the numbers).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "TestRack.h"
#include "modules/modulators/S500ADSR.h"
#include "modules/modulators/S515VCLFO.h"
#include "modules/modulators/S516RSH.h"
#include "modules/modulators/S525Dsp.h"
#include "modules/modulators/S525VCEnvelopeGeneratorLFO.h"

using namespace testrack;

namespace {

class Modulators : public ControlRack {};

// Which named control sits at a saved-control index where the order is unusual (outputs among
// inputs, lights after the screws), and the labels of named controls.
TEST_F(Modulators, SavedControlOrder) {
    auto* lfo = static_cast<S515VCLFO*>(Add("S515 VCLFO"));
    auto* rsh = static_cast<S516RSH*>(Add("S516 R-S&H"));
    auto* env = static_cast<S525VCEnvelopeGeneratorLFO*>(Add("S525 VC Envelope Generator/LFO"));
    ExpectSavedPlaces({
        {lfo, lfo->waveKnob, 3, -1},
        {lfo, lfo->clockIn, 4, 0},
        {lfo, lfo->output, 8, 4},
        {lfo, lfo->range, 9, -1},
        {lfo, lfo->light, 10, -1},
        {rsh, rsh->gateOut, 2, 0},
        {rsh, rsh->randOut, 7, 5},
        {rsh, rsh->minusLight, 11, -1},
        {env, env->releaseShape, 11, -1},
        {env, env->lights[3], 15, -1},
        {env, env->gateIn, 20, 4},
        {env, env->output, 26, 10},
        {env, env->rtzSwitch, 32, -1},
    });
    EXPECT_STREQ(lfo->PanelLabel(lfo->restartIn), "Restart In");
    EXPECT_EQ(lfo->PanelLabel(lfo->waveKnob), nullptr);  // drawn as waveform symbols
}

// The art generator's marks: present where the panels have them, inside the panel.
TEST_F(Modulators, PanelArtStaysOnThePanel) {
    ExpectArtOnPanel(S515VCLFO::PanelArt(), 96, 0, 7);
    ExpectArtOnPanel(S516RSH::PanelArt(), 96, 0, 2);
    ExpectArtOnPanel(S525VCEnvelopeGeneratorLFO::PanelArt(), 276, 24, 0);
}

// The ADSR's R knob takes its tag with the other knobs although it comes after the button.
TEST_F(Modulators, S500ReleaseKnobTagFollowsTheOtherKnobs) {
    auto* env = static_cast<S500ADSR*>(Add("S500 ADSR"));
    const int t = env->time->getTag();
    EXPECT_EQ(env->sustain->getTag(), t + 3);
    EXPECT_EQ(env->release->getTag(), t + 4);
    EXPECT_EQ(env->shape->getTag(), t + 5);
    EXPECT_EQ(env->trigButton->getTag(), t + 6);
}

TEST_F(Modulators, BrokenInputsNeverLatch) {
    ExpectRecoversFromBrokenInputs(Add("S500 ADSR"), 2000);
}

namespace adsr {

constexpr float kRate = 48000.f;

// ---- S500 ADSR --------------------------------------------------------------------------------

class ModulatorsAdsr : public ControlRack {
protected:
    void SetUp() override {
        ControlRack::SetUp();
        env = static_cast<S500ADSR*>(Add("S500 ADSR"));
        gate = Feed(env->gateIn);
        probe = Probe({env->output, env->eodOut});
    }
    // Runs and returns the output from the next sample on (as the envelope wrote it).
    std::vector<float> Gate(float v, int frames) {
        size_t from = probe->values[0].size();
        gate->output->out = v;
        Run(frames);
        Run(1);  // the probe is a sample late
        return std::vector<float>(probe->values[0].begin() + from + 1, probe->values[0].end());
    }
    S500ADSR* env;
    HoldModule* gate;
    Recorder* probe;
};

// Samples from the first to the last of a run of values that satisfy pred.
template <class P>
int FirstIndex(const std::vector<float>& v, P pred, int from = 0) {
    for (int i = from; i < (int)v.size(); ++i)
        if (pred(v[i])) return i;
    return -1;
}

TEST_F(ModulatorsAdsr, SegmentTimes) {
    struct Case {
        float a, d, s, r;
        bool curved;
    } cases[] = {
        {0, 0, 0, 0, false}, {0.3f, 0.2f, 0.5f, 0.25f, false}, {0.3f, 0.2f, 0.5f, 0.25f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        Set(env->attack, c.a);
        Set(env->decay, c.d);
        Set(env->sustain, c.s);
        Set(env->release, c.r);
        Set(env, env->shape, c.curved ? 1.f : 0.f);
        auto seg = [](float k, float minimum) {
            return k * k * k * (22 * kRate - minimum) + minimum;
        };
        const float at = seg(c.a, kRate / 882), dt = seg(c.d, kRate / 490),
                    rt = seg(c.r, kRate / 490);
        auto up = Gate(1.f, (int)(at + dt) + 100);
        // The gate arrives a cable later and its edge sample changes nothing; then the k-th
        // sample of the attack reads k / A_t (curved: 1 - (1 - k / A_t)^2).
        EXPECT_EQ(up[1], 0.f);
        const int k = (int)(at / 2);
        const float u = (float)k / at;
        EXPECT_NEAR(up[1 + k], c.curved ? 1 - (1 - u) * (1 - u) : u, 1e-4);
        EXPECT_GT(*std::max_element(up.begin(), up.end()), 0.99f);
        const int peak = (int)(std::max_element(up.begin(), up.end()) - up.begin());
        int sustain = FirstIndex(
            up, [&](float v) { return v == c.s; }, peak);
        EXPECT_NEAR(sustain, at + dt + 1, 1.5);   // a curved tail rounds to S early
        EXPECT_EQ(probe->values[1].back(), 1.f);  // EOD while sustaining
        auto down = Gate(0.f, (int)rt + 50);
        EXPECT_EQ(down[0], c.s);  // the falling edge changes nothing
        if (c.s > 0) {
            EXPECT_NEAR(FirstIndex(down, [](float v) { return v == 0.f; }), rt + 2, 1.0);
        }
        EXPECT_EQ(down.back(), 0.f);
        EXPECT_EQ(probe->values[1].back(), 0.f);
    }
}

TEST_F(ModulatorsAdsr, RestartsFromThePresentLevel) {
    for (bool curved : {false, true}) {
        SCOPED_TRACE(curved);
        Set(env, env->shape, curved ? 1.f : 0.f);
        Set(env->attack, 0.2f);
        Set(env->release, 0.3f);
        Set(env->sustain, 1.f);
        Gate(1.f, 20000);
        auto release = Gate(0.f, 3000);
        const float level = release.back();
        ASSERT_GT(level, 0.3f);
        ASSERT_LT(level, 0.99f);
        auto again = Gate(1.f, 200);
        float biggest = std::fabs(again[0] - level);
        for (size_t i = 1; i < again.size(); ++i)
            biggest = std::max(biggest, std::fabs(again[i] - again[i - 1]));
        EXPECT_LT(biggest, 0.002f);  // no jump
        EXPECT_GT(again.back(), level);
        Gate(0.f, 40000);
    }
}

TEST_F(ModulatorsAdsr, RetriggerAndEndOfDecay) {
    auto* retrig = Feed(env->retrigIn);
    Set(env->attack, 0.1f);
    Set(env->decay, 0.1f);
    Set(env->sustain, 0.5f);
    Gate(1.f, 3000);
    ASSERT_EQ(env->output->out, 0.5f);
    ASSERT_EQ(env->eodOut->out, 1.f);
    retrig->output->out = 1.f;
    Run(2);
    EXPECT_EQ(env->eodOut->out, 0.f);  // the edge sample clears EOD
    EXPECT_EQ(env->output->out, 0.5f);
    Run(100);
    EXPECT_GT(env->output->out, 0.5f);  // attacking again from 0.5
    Run(3000);
    EXPECT_EQ(env->eodOut->out, 1.f);
    // The gate falls: EOD keeps its value on that sample and drops on the next.
    gate->output->out = 0;
    Run(2);
    EXPECT_EQ(env->eodOut->out, 1.f);
    Run(1);
    EXPECT_EQ(env->eodOut->out, 0.f);
}

TEST_F(ModulatorsAdsr, TimeCvAndTriggerButton) {
    auto* time = Feed(env->timeIn, -1.f);
    Set(env->time, 1.f);  // tau = 0
    Set(env->sustain, 0.5f);
    Gate(1.f, 500);
    EXPECT_EQ(env->output->out, 0.f);
    time->output->out = 0;
    Gate(1.f, 500);
    EXPECT_EQ(env->output->out, 0.5f);
    time->output->out = -1;
    Gate(0.f, 500);
    EXPECT_EQ(env->output->out, 0.5f);  // the release holds its level
    time->output->out = 0;
    Run(500);
    EXPECT_EQ(env->output->out, 0.f);

    // The button is a gate of 1.25.
    env->trigButton->setValue(1.f);
    Run(500);
    EXPECT_EQ(env->output->out, 0.5f);
    EXPECT_EQ(env->previousGate, 1.25f);
    env->trigButton->setValue(0.f);
    Run(500);
    EXPECT_EQ(env->output->out, 0.f);
}

}  // namespace adsr

// ---- S525 VC Envelope Generator/LFO -----------------------------------------------------------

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

class ModulatorsEnvelope : public Rack {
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

TEST(ModulatorsEnvelopeCurve, ShapeKnobBendsTheSegment) {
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

TEST(ModulatorsEnvelopeDsp, StagesLastTheirLengthsAndSetGatesAndLights) {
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

TEST(ModulatorsEnvelopeDsp, ReportsOnlyWhatAStageSets) {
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

TEST_F(ModulatorsEnvelope, StartsInReleaseThenRunsTheDefaultEnvelope) {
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

TEST_F(ModulatorsEnvelope, AttackTimePerRangeKnobAndCv) {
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

TEST_F(ModulatorsEnvelope, ShapeKnobAtMiddleGivesStraightSegments) {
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

TEST_F(ModulatorsEnvelope, RetriggerContinuesFromThePresentLevel) {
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

TEST_F(ModulatorsEnvelope, ReturnToZeroRampsBeforeTheAttack) {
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

TEST_F(ModulatorsEnvelope, RtzSwitchLetsARunningAttackContinueFromZero) {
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

TEST_F(ModulatorsEnvelope, GateFallStartsTheRelease) {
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

TEST_F(ModulatorsEnvelope, GatelessRunsTheWholeEnvelopeFromOneSample) {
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

TEST_F(ModulatorsEnvelope, LfoModeRepeatsWithTheLearnedGateLength) {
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

TEST_F(ModulatorsEnvelope, LfoModeIdlesWithoutAGateAndWhileTheGateIsHeld) {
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
TEST_F(ModulatorsEnvelope, LongStagesEndAtHighRates) {
    env->SetSampleRate(48000.f * 16);
    Set(env->rangeSwitch[S525Dsp::kAttack], kLong);
    Set(env->attack, 1);
    Step(1);
    env->core.counter = 46079990;  // as if the attack had run for nearly 60 s
    EXPECT_EQ(StepsUntil(
                  1, [](const Frame& f) { return f.eoa == 1; }, 100),
              11);
}

TEST_F(ModulatorsEnvelope, LearnedGateLengthSaturates) {
    Set(env->lfoSwitch, kOn);
    Step(1);
    env->core.gateLength = INT_MAX - 1;
    for (int i = 0; i < 3; ++i) Step(1);
    EXPECT_EQ(env->core.gateLength, INT_MAX);
}

TEST_F(ModulatorsEnvelope, BrokenInputsDoNotLatch) {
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
TEST_F(ModulatorsEnvelope, SmoothingQueue) {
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

TEST_F(ModulatorsEnvelope, RangesFollowTheSampleRate) {
    Set(env->rangeSwitch[S525Dsp::kRelease], kShort);
    env->SetSampleRate(96000);
    EXPECT_FLOAT_EQ(env->core.ranges[S525Dsp::kRelease].max, 96000 * 0.2f);
    EXPECT_FLOAT_EQ(env->core.ranges[S525Dsp::kAttack].min, 96000 * 0.15f);
    EXPECT_FLOAT_EQ(env->core.rtzMax, 9600);
    EXPECT_FLOAT_EQ(env->core.rtzMin, 96000 / 44100.0f);
}

// ---- S515 VCLFO -------------------------------------------------------------------------------

constexpr double kRate = 48000;

// Sets a control as the editor does: the value (a knob without gliding), then the reaction.
void Set(Module* m, CControl* c, float v) {
    c->setValue(v);
    if (c->isTypeOf("ModuleKnob")) static_cast<ModuleKnob*>(c)->Settle();
    m->ValueChanged(c);
}

// The knob value that selects waveform i.
float WaveValue(int i) {
    return ((float)i + 0.5f) / 6.f;
}

class ModulatorsLfo : public Rack {
protected:
    void SetUp() override {
        Rack::SetUp();
        lfo = static_cast<S515VCLFO*>(Add("S515 VCLFO"));
        ASSERT_NE(lfo, nullptr);
        ASSERT_EQ(lfo->sampleRate, (float)kRate);
    }
    // A cable on the jack, so the module sees it connected; the test writes its value.
    void Plug(PatchPoint* jack) {
        editor->Model().Connect(Insert(new HoldModule(editor))->output, jack, 1);
    }
    float Step() {
        lfo->ProcessSample();
        return lfo->output->out;
    }
    // Frequency of the rising saw from its upward zero crossings, one per cycle, counted once
    // a clock (of `clockPeriod` samples on Clock In, when not 0) has been measured.
    double MeasuredHz(int samples, int clockPeriod = 0) {
        int first = -1, last = -1, crossings = 0;
        float previous = 0;
        for (int i = 0; i < samples; ++i) {
            if (clockPeriod) lfo->clockIn->in = i % clockPeriod == 0 ? 1.f : 0.f;
            float w = Step();
            if (i > 2 * clockPeriod && previous < 0 && w >= 0) {
                if (first < 0) first = i;
                last = i;
                ++crossings;
            }
            previous = w;
        }
        return crossings > 1 ? (crossings - 1) * kRate / (last - first) : 0;
    }
    S515VCLFO* lfo = nullptr;
};

TEST_F(ModulatorsLfo, RatesInBothRangesWithCvAndClock) {
    struct Case {
        float range;  // switch: 0 High, 1 Low
        float rate, cvDepth, cv;
        int clockPeriod;
        double hz;
    } cases[] = {
        {1, 0.5f, 0, 0, 0, 3.125},  // 0.5^3 x 25
        {1, 1, 0, 0, 0, 25},         {0, 0, 0, 0, 0, 14},
        {0, 1, 0, 0, 0, 1700},       {1, 0, 1, 0.5f, 0, 12.5},  // the CV adds to the cubed rate
        {1, 0, 0, 0, 480, 100},                                 // Low: the clock's frequency
        {0, 0, 0, 0, 480, 200},  // High with a clock: twice the clock, no 14 Hz floor
        {0, 0.5f, 0, 0, 480, 412.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << " " << c.rate << " " << c.clockPeriod);
        editor->Model().DeleteModule(lfo);
        lfo = static_cast<S515VCLFO*>(Add("S515 VCLFO"));
        if (c.clockPeriod) Plug(lfo->clockIn);
        Set(lfo, lfo->range, c.range);
        Set(lfo, lfo->rate, c.rate);
        Set(lfo, lfo->cv, c.cvDepth);
        lfo->rateCvIn->in = c.cv;
        EXPECT_NEAR(MeasuredHz(4 * 48000, c.clockPeriod), c.hz, c.hz * 1e-3);
    }
}

TEST_F(ModulatorsLfo, WaveformValues) {
    // Low range at Rate 0: no increment, so the phase stays where the test puts it.
    Set(lfo, lfo->rate, 0);
    struct Case {
        int wave;
        double phase, value;
    } cases[] = {
        {0, 0.25, -0.5}, {1, 0.25, 0.5},   {2, 0.125, 0.75}, {2, 0.25, 1},
        {2, 0.75, -1},   {3, 0.25, 1},     {3, 0.75, -1},    {4, 0.25, 0},
        {4, 0.5, 1},     {4, 0.875, -0.5}, {5, 0.6, -0.2},   {5, 0.75, 0},
        {5, 0.9, 0.2},   {6, 1.0 / 6, 0},  {6, 0.5, -1},     {6, 0.8, 1},
    };
    for (const auto& c : cases) {
        Set(lfo, lfo->waveKnob, WaveValue(c.wave));
        ASSERT_EQ(lfo->waveform, c.wave);
        lfo->phase = c.phase;
        EXPECT_NEAR(Step(), c.value, 1e-5) << c.wave << " at " << c.phase;
        EXPECT_EQ(lfo->phase, c.phase);
    }
}

// Where a wave jumps, the first increment of the new segment ramps across the jump.
TEST_F(ModulatorsLfo, JumpsBecomeOneSampleRamps) {
    Set(lfo, lfo->range, 0);  // High at Rate 0: 14 Hz
    Set(lfo, lfo->rate, 0);
    const double d = 14.0 / kRate;
    struct Case {
        int wave;
        double phase, value;
    } cases[] = {
        {0, 0, 1},
        {0, d / 2, 0},
        {1, d / 4, -0.5},
        {3, d / 2, 0},
        {3, 0.5 + d / 4, 0.5},
        {6, 1.0 / 3 + d / 2, 0},
        {6, 2.0 / 3 + d / 2, 0},
    };
    for (const auto& c : cases) {
        Set(lfo, lfo->waveKnob, WaveValue(c.wave));
        lfo->phase = c.phase;
        EXPECT_NEAR(Step(), c.value, 1e-4) << c.wave << " at " << c.phase;
    }
}

TEST_F(ModulatorsLfo, RestartSetsThePhaseToOneIncrement) {
    Set(lfo, lfo->range, 0);
    Set(lfo, lfo->rate, 0);
    const double d = 14.0 / kRate;
    lfo->phase = 0.7;
    lfo->restartIn->in = 1;
    EXPECT_NEAR(Step(), 2 * d - 1, 1e-6);
    EXPECT_NEAR(lfo->phase, 2 * d, 1e-12);
    // Held high: no second restart.
    EXPECT_NEAR(Step(), 4 * d - 1, 1e-6);
}

TEST_F(ModulatorsLfo, NegativeCvStopsTheLfo) {
    Set(lfo, lfo->rate, 0);
    Set(lfo, lfo->cv, 1);
    lfo->rateCvIn->in = -0.5f;
    lfo->phase = 0.3;
    for (int i = 0; i < 1000; ++i) Step();
    EXPECT_EQ(lfo->phase, 0.3);
}

TEST_F(ModulatorsLfo, ClockMeasurement) {
    Plug(lfo->clockIn);
    auto pulse = [&](int quiet) {
        for (int i = 0; i < quiet; ++i) {
            lfo->clockIn->in = 0;
            Step();
        }
        lfo->clockIn->in = 1;
        Step();
    };
    // The first edge measures from construction: practically no frequency.
    pulse(10);
    EXPECT_NEAR(lfo->clock.frequency, 1.0 / (2147483646.0 + 10), 1e-15);
    pulse(479);
    EXPECT_FLOAT_EQ(lfo->clock.frequency, 1.f / 480);
    // A clock silent for longer than the counter's range: the counter stops at its top
    // instead of wrapping to a negative or zero period.
    lfo->clock.counter = UINT32_MAX - 2;
    pulse(5);
    EXPECT_GT(lfo->clock.frequency, 0.f);
    EXPECT_LT(lfo->clock.frequency, 2.4e-10f);
    // Pulling the cable forgets the clock.
    editor->Model().DisconnectAll(lfo->clockIn);
    EXPECT_EQ(lfo->clock.frequency, 0.f);
}

TEST_F(ModulatorsLfo, QuantiserRoundsTowardZero) {
    Set(lfo, lfo->rate, 0);
    Set(lfo, lfo->waveKnob, WaveValue(S515VCLFO::kTriangle));
    Set(lfo, lfo->step, 0.5f);
    struct Case {
        double phase;
        float value;
    } cases[] = {{0, -1}, {0.1, -0.5}, {0.2, 0}, {0.35, 0}, {0.4, 0.5}, {0.5, 1}, {0.7, 0}};
    for (const auto& c : cases) {
        lfo->phase = c.phase;
        EXPECT_NEAR(Step(), c.value, 1e-6) << c.phase;
    }

    // With Stp. CV connected the step is CV x Stp.: a silent CV turns the quantiser off ...
    Plug(lfo->stepCvIn);
    lfo->stepCvIn->in = 0;
    lfo->phase = 0.1;
    EXPECT_NEAR(Step(), -0.6, 1e-6);
    // ... and the tiniest step neither overflows nor leaves the wave.
    Set(lfo, lfo->step, 1);
    lfo->stepCvIn->in = std::numeric_limits<float>::denorm_min();
    lfo->phase = 0.1;
    float out = Step();
    EXPECT_TRUE(std::isfinite(out));
    EXPECT_NEAR(out, -0.6, 1e-6);
}

TEST_F(ModulatorsLfo, LightFollowsTheOutputWithinItsRange) {
    Set(lfo, lfo->rate, 0);
    Set(lfo, lfo->waveKnob, WaveValue(S515VCLFO::kTriangle));
    lfo->phase = 0.375;  // 0.5
    Step();
    EXPECT_FLOAT_EQ(lfo->light->getValue(), 0.5f);
    lfo->phase = 0.125;  // -0.5
    Step();
    EXPECT_EQ(lfo->light->getValue(), 0.f);
}

// ---- S516 R-S&H -------------------------------------------------------------------------------

class ModulatorsRandomSource : public Rack {
protected:
    void SetUp() override {
        Rack::SetUp();
        rsh = static_cast<S516RSH*>(Add("S516 R-S&H"));
        ASSERT_NE(rsh, nullptr);
    }
    void Plug(PatchPoint* jack) {
        editor->Model().Connect(Insert(new HoldModule(editor))->output, jack, 1);
    }
    // Random cycles per second over `samples`, from the phase's wraps and its final position.
    double CyclesPerSecond(int samples) {
        double start = rsh->phase, previous = start;
        int wraps = 0;
        for (int i = 0; i < samples; ++i) {
            rsh->ProcessSample();
            if (rsh->phase < previous) ++wraps;
            previous = rsh->phase;
        }
        return (wraps + rsh->phase - start) * rsh->sampleRate / samples;
    }
    S516RSH* rsh = nullptr;
};

TEST_F(ModulatorsRandomSource, FreeRunningRates) {
    struct Case {
        float rate;
        double hz;
    } cases[] = {{0.5f, 0.015625 * 7999.99 + 0.01}, {1, 8000}, {0, 0.01}};
    for (const auto& c : cases) {
        Set(rsh, rsh->rate, c.rate);
        EXPECT_NEAR(CyclesPerSecond(48000), c.hz, c.hz * 1e-6) << c.rate;
    }
}

// Kept in double, the phase still moves at the slowest rate with 256-fold oversampling, where
// the increment is far below a float's resolution at 0.5.
TEST_F(ModulatorsRandomSource, SlowestRateAdvancesAtHighOversampling) {
    rsh->SetSampleRate(48000.f * 256);
    Set(rsh, rsh->rate, 0);
    rsh->phase = 0.5;
    EXPECT_NEAR(CyclesPerSecond(100000), 0.01, 1e-6);
}

TEST_F(ModulatorsRandomSource, InterpolatesAndGatesFreeRunning) {
    Set(rsh, rsh->rate, 0);  // 0.01 Hz: the phase barely moves
    rsh->previousRandom = -0.5f;
    rsh->currentRandom = 0.5f;
    rsh->phase = 0.25;
    rsh->ProcessSample();
    EXPECT_NEAR(rsh->randOut->out, -0.25f, 1e-6);

    // End a cycle with r as given, the gate as it was, Smp. In as given.
    auto endCycle = [&](float r, float sample) {
        rsh->previousRandom = r;
        rsh->currentRandom = r;
        rsh->phase = 1 - 1e-9;
        rsh->sampleIn->in = sample;
        rsh->ProcessSample();
    };
    struct Case {
        float r, sample;
        float gate, held;
    } cases[] = {
        {0.8f, 0.3f, 1, 0.3f},    // gate rises: a sample is taken
        {0.9f, 0.7f, 1, 0.3f},    // gate already high: no new sample
        {0.6f, 0.4f, 0, 0.3f},    // 0.6 is not above 0.6
        {-0.7f, 0.2f, -1, 0.3f},  // low gate: no sample
        {0.7f, -0.4f, 1, -0.4f},  // rises again: sampled
    };
    for (const auto& c : cases) {
        endCycle(c.r, c.sample);
        EXPECT_EQ(rsh->gateOut->out, c.gate) << c.r;
        EXPECT_EQ(rsh->holdOut->out, c.held) << c.r;
    }
    // The last sample event collapsed both extremes; the LEDs show the held value's sign.
    EXPECT_EQ(rsh->maxOut->out, -0.4f);
    EXPECT_EQ(rsh->minOut->out, -0.4f);
    EXPECT_EQ(rsh->plusLight->getValue(), 0.f);
    EXPECT_FLOAT_EQ(rsh->minusLight->getValue(), 0.4f);
}

TEST_F(ModulatorsRandomSource, ClockedSamplesEveryEdgeAndTracksExtremes) {
    Plug(rsh->clockIn);
    Plug(rsh->sampleIn);
    const int period = 100;
    // Smp. In at each sample of the third clock period, from its edge on.
    auto step = [&](int i, float sample) {
        rsh->clockIn->in = i % period == 0 ? 1.f : 0.f;
        rsh->sampleIn->in = sample;
        rsh->ProcessSample();
    };
    for (int i = 0; i < 2 * period; ++i) step(i, 0);
    step(2 * period, 0.2f);
    EXPECT_EQ(rsh->holdOut->out, 0.2f);
    step(2 * period + 1, 0.5f);
    step(2 * period + 2, 0.1f);
    step(2 * period + 3, 0.3f);
    EXPECT_EQ(rsh->holdOut->out, 0.2f);
    EXPECT_EQ(rsh->maxOut->out, 0.5f);
    EXPECT_EQ(rsh->minOut->out, 0.1f);
    for (int i = 2 * period + 4; i < 3 * period; ++i) step(i, 0.25f);
    step(3 * period, 0.4f);
    EXPECT_EQ(rsh->holdOut->out, 0.4f);
    EXPECT_EQ(rsh->maxOut->out, 0.4f);
    EXPECT_EQ(rsh->minOut->out, 0.4f);

    // Rand Out moves to a new value once per clock period.
    int changes = 0;
    float current = rsh->currentRandom;
    for (int i = 3 * period + 1; i < 13 * period + 1; ++i) {
        step(i, 0);
        if (rsh->currentRandom != current) ++changes;
        current = rsh->currentRandom;
    }
    EXPECT_NEAR(changes, 10, 1);
}

TEST_F(ModulatorsRandomSource, NewCableRestartsTheCycleAtTheNextEdge) {
    Plug(rsh->clockIn);
    EXPECT_TRUE(rsh->restart);
    rsh->restart = false;
    rsh->clockIn->in = 1;
    rsh->ProcessSample();
    rsh->clockIn->in = 0;
    rsh->ProcessSample();
    rsh->phase = 0.5;
    Plug(rsh->sampleIn);
    ASSERT_TRUE(rsh->restart);
    const float before = rsh->currentRandom;
    rsh->clockIn->in = 1;
    rsh->ProcessSample();
    EXPECT_FALSE(rsh->restart);
    EXPECT_EQ(rsh->previousRandom, before);
    EXPECT_NE(rsh->currentRandom, before);
    EXPECT_EQ(rsh->phase, rsh->clock.frequency);  // restarted at 0, then one increment
}

// ---- saved clock frequency (both modules) -----------------------------------------------------

class ModulatorsClockState : public Rack {};

TEST_F(ModulatorsClockState, SavedAcrossPatches) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        int version;
        bool withField;
        float stored, expected;
    } cases[] = {
        {"S515 VCLFO", 1000, true, 0.01f, 0.01f}, {"S515 VCLFO", 1000, true, nan, 0},
        {"S515 VCLFO", 1000, true, 1.5f, 0},      {"S515 VCLFO", 1000, true, -0.25f, 0},
        {"S515 VCLFO", 1000, false, 0.01f, 0.3f},  // a short block leaves the field alone
        {"S516 R-S&H", 1001, true, 0.01f, 0.01f}, {"S516 R-S&H", 1001, true, inf, 0},
        {"S516 R-S&H", 1000, true, 0.01f, 0.3f},  // version 1000 kept none
    };
    auto clockOf = [](Module* m) -> ClockMeter& {
        if (auto* l = dynamic_cast<S515VCLFO*>(m)) return l->clock;
        return static_cast<S516RSH*>(m)->clock;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.stored << " " << c.version);
        Module* from = Add(c.name);
        Module* to = Add(c.name);
        const int size = from->GetPresetSize();
        ASSERT_EQ(size, from->GetControlsValuesSize() + 4);
        std::vector<uint8_t> block(size);
        clockOf(from).frequency = c.stored;
        from->SavePreset(block.data(), size);
        clockOf(to).frequency = 0.3f;
        to->LoadPreset(block.data(), c.withField ? size : size - 4, c.version);
        EXPECT_EQ(clockOf(to).frequency, c.expected);
        editor->Model().DeleteModule(from);
        editor->Model().DeleteModule(to);
    }
}

}  // namespace
