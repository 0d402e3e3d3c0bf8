// The LFO (S515) and the random source / sample-and-hold (S516).
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "TestRack.h"
#include "modules/modulators/S515VCLFO.h"
#include "modules/modulators/S516RSH.h"

using namespace testrack;

namespace {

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

class Lfo : public Rack {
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

TEST_F(Lfo, RatesInBothRangesWithCvAndClock) {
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

TEST_F(Lfo, WaveformValues) {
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
TEST_F(Lfo, JumpsBecomeOneSampleRamps) {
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

TEST_F(Lfo, RestartSetsThePhaseToOneIncrement) {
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

TEST_F(Lfo, NegativeCvStopsTheLfo) {
    Set(lfo, lfo->rate, 0);
    Set(lfo, lfo->cv, 1);
    lfo->rateCvIn->in = -0.5f;
    lfo->phase = 0.3;
    for (int i = 0; i < 1000; ++i) Step();
    EXPECT_EQ(lfo->phase, 0.3);
}

TEST_F(Lfo, ClockMeasurement) {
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

TEST_F(Lfo, QuantiserRoundsTowardZero) {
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

TEST_F(Lfo, LightFollowsTheOutputWithinItsRange) {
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

class RandomSource : public Rack {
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

TEST_F(RandomSource, FreeRunningRates) {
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
TEST_F(RandomSource, SlowestRateAdvancesAtHighOversampling) {
    rsh->SetSampleRate(48000.f * 256);
    Set(rsh, rsh->rate, 0);
    rsh->phase = 0.5;
    EXPECT_NEAR(CyclesPerSecond(100000), 0.01, 1e-6);
}

TEST_F(RandomSource, InterpolatesAndGatesFreeRunning) {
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

TEST_F(RandomSource, ClockedSamplesEveryEdgeAndTracksExtremes) {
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

TEST_F(RandomSource, NewCableRestartsTheCycleAtTheNextEdge) {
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

class ClockState : public Rack {};

TEST_F(ClockState, SavedAcrossPatches) {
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
