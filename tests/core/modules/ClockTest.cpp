// The clock and gate tools: S702 Reset Clock Divider, S703 Clock Divider (its counters also
// driven as a plain struct), S704 gate to trigger, S705 gate length, S709 manual trigger / gate,
// S713 swing / rotate divider-multiplier (its channels also driven as a plain struct).
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "TestRack.h"
#include "framework/LittleEndian.h"
#include "modules/clock/S702ResetClockDiv.h"
#include "modules/clock/S703ClockDiv.h"
#include "modules/clock/S703Dsp.h"
#include "modules/clock/S704DualGatetoTrigger.h"
#include "modules/clock/S705GateLengthProcessor.h"
#include "modules/clock/S709ManualTriggerGate.h"
#include "modules/clock/S713Dsp.h"
#include "modules/clock/S713SRClockDivMult.h"

using namespace testrack;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Output k of a divider with factor n, right after edge e counted from a reset: low for the
// first n * 2^(k+1) - 1 edges, then toggling every n * 2^k edges.
float ExpectedLevel(int e, int n, int k) {
    const int half = n << k;
    return e >= 2 * half && (e / half) % 2 == 0 ? 1.f : 0.f;
}

// ---- S703 counters ------------------------------------------------------------------------

TEST(S703Counters, EveryOutputFollowsItsPeriodForEveryFactor) {
    for (int n = 1; n <= S703Dsp::kMaxFactor; ++n) {
        SCOPED_TRACE(n);
        S703Dsp d;
        d.Reset(n);
        float level[S703Dsp::kOutputs] = {};
        for (int e = 1; e <= 2 * (n << S703Dsp::kOutputs) + 5; ++e) {
            d.Process(0.f);
            const S703Dsp::Changes c = d.Process(1.f);
            for (int k = 0; k < S703Dsp::kOutputs; ++k) {
                if (c.changed & (1u << k)) level[k] = (c.high & (1u << k)) ? 1.f : 0.f;
                ASSERT_EQ(level[k], ExpectedLevel(e, n, k)) << "edge " << e << " output " << k;
            }
        }
    }
}

// With n = 1 output /2n reports a change at every edge, so it counts the edges.
TEST(S703Counters, EdgesAreCountedAtAQuarterAndNaNIsLow) {
    struct Case {
        const char* name;
        std::vector<float> clock;
        int edges;
    } cases[] = {
        {"held high", {0, 1, 1, 1, 1}, 1},
        {"one sample low", {0, 1, 0.2f, 1}, 2},
        {"exactly a quarter", {0, 0.25f, 0, 0.25f}, 2},
        {"just below", {0, 0.2499f, 0}, 0},
        {"NaN between highs", {0, 1, kNaN, 1}, 2},
        {"NaN first", {kNaN, 1}, 1},
        {"infinities", {0, kInf, -kInf, kInf}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S703Dsp d;
        d.Reset(1);
        int edges = 0;
        for (float v : c.clock) edges += d.Process(v).changed & 1u;
        EXPECT_EQ(edges, c.edges);
    }
}

// ---- S703 module --------------------------------------------------------------------------

class ClockBare : public BareRack {
protected:
    S703ClockDiv* AddDivider() { return static_cast<S703ClockDiv*>(Add("S703 Clock Divider")); }
    static void Edge(S703ClockDiv* m) {
        m->clockIn->in = 1.f;
        m->ProcessSample();
        m->clockIn->in = 0.f;
        m->ProcessSample();
    }
    static void SetFactor(S703ClockDiv* m, int n) {
        m->factorKnob->setValue((float)(n - 1) / 4.f);
        m->ValueChanged(m->factorKnob);
    }
    // After `edges` more edges each output and its LED follow a divider reset just before.
    static void ExpectFromReset(S703ClockDiv* m, int n, int edges) {
        for (int e = 1; e <= edges; ++e) {
            Edge(m);
            for (int k = 0; k < S703Dsp::kOutputs; ++k) {
                ASSERT_EQ(m->outputs[k]->out, ExpectedLevel(e, n, k)) << e << " " << k;
                ASSERT_EQ(m->lights[k]->getValue(), ExpectedLevel(e, n, k)) << e << " " << k;
            }
        }
    }
};

TEST_F(ClockBare, PanelAndSavedOrder) {
    auto* m = AddDivider();
    ExpectSavedPlaces({
        {m, m->clockIn, 0, 0},
        {m, m->factorKnob, 1, -1},
        {m, m->outputs[0], 2, 1},
        {m, m->outputs[5], 7, 6},
        {m, m->lights[0], 8, -1},
        {m, m->lights[5], 13, -1},
    });
    EXPECT_EQ(m->GetVersion(), 1001);
    EXPECT_EQ(m->clipLevel, -1.f);
    ExpectArtOnPanel(S703ClockDiv::PanelArt(), 48, 5, 0);
}

// Turning n resets every divider and darkens every LED at once; the same n again changes
// nothing.
TEST_F(ClockBare, TurningTheFactorRestartsTheDividers) {
    auto* m = AddDivider();
    ExpectFromReset(m, 1, 6);
    ASSERT_EQ(m->outputs[0]->out, 1.f);
    SetFactor(m, 2);
    for (int k = 0; k < S703Dsp::kOutputs; ++k) {
        EXPECT_EQ(m->outputs[k]->out, 0.f);
        EXPECT_EQ(m->lights[k]->getValue(), 0.f);
    }
    ExpectFromReset(m, 2, 5);
    SetFactor(m, 2);
    // Still counting from the reset above: edges 6 .. 9 of the same run.
    for (int e = 6; e <= 9; ++e) {
        Edge(m);
        EXPECT_EQ(m->outputs[1]->out, ExpectedLevel(e, 2, 1)) << e;
    }
}

// Saved mid-pattern and loaded into another rack: both continue in the same phase.
TEST_F(ClockBare, PatchKeepsEveryDividerInPhase) {
    auto* m = AddDivider();
    SetFactor(m, 3);
    for (int e = 0; e < 101; ++e) Edge(m);
    const std::vector<uint8_t> saved = SavedPatch(bare);

    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, saved));
    ASSERT_EQ(other.model.NumModules(), 1);
    auto* copy = static_cast<S703ClockDiv*>(other.model.modules[0]);
    EXPECT_TRUE(SameBytes(SavedPatch(other), saved));
    for (int k = 0; k < S703Dsp::kOutputs; ++k)
        EXPECT_EQ(copy->lights[k]->getValue(), m->lights[k]->getValue());
    // The loaded outputs stay low until they change; from each output's next change on the
    // copy matches.
    bool changed[S703Dsp::kOutputs] = {};
    for (int e = 0; e < 400; ++e) {
        float before[S703Dsp::kOutputs];
        for (int k = 0; k < S703Dsp::kOutputs; ++k) before[k] = m->outputs[k]->out;
        Edge(m);
        Edge(copy);
        for (int k = 0; k < S703Dsp::kOutputs; ++k) {
            changed[k] = changed[k] || m->outputs[k]->out != before[k];
            if (changed[k]) {
                ASSERT_EQ(copy->outputs[k]->out, m->outputs[k]->out) << e << " " << k;
            }
        }
    }
    for (bool c : changed) EXPECT_TRUE(c);
}

// An old patch, a block without its counters and counters no divider can reach all restart
// the dividers; none of them may leave an output stuck.
TEST_F(ClockBare, OldShortAndHostileCountersRestart) {
    struct Case {
        const char* name;
        int version;
        int cut;  // bytes taken off the end
        int32_t counter;
    } cases[] = {
        {"version 1000", 1000, 0, 0},
        {"no counters", 1001, 24, 0},
        {"zero", 1001, 0, 0},
        {"negative", 1001, 0, -7},
        {"too large", 1001, 0, 100000},
        {"smallest int", 1001, 0, INT_MIN},
        {"largest int", 1001, 0, INT_MAX},
    };
    auto* m = AddDivider();
    SetFactor(m, 2);
    for (int e = 0; e < 77; ++e) Edge(m);
    const int size = m->GetPresetSize();
    ASSERT_EQ(size, m->GetControlsValuesSize() + 24);
    auto* copy = AddDivider();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block(size);
        m->SavePreset(block.data(), size);
        if (c.version == 1001 && c.cut == 0)
            for (int k = 0; k < S703Dsp::kOutputs; ++k)
                le::StoreU32(block.data() + m->GetControlsValuesSize() + 4 * k,
                             (uint32_t)c.counter);
        copy->LoadPreset(block.data(), size - c.cut, c.version);
        // The LEDs come back lit as saved and the outputs keep their last values until their
        // next change: start both dark to compare with a fresh divider.
        for (int k = 0; k < S703Dsp::kOutputs; ++k) {
            copy->outputs[k]->out = 0.f;
            copy->lights[k]->setValue(0.f);
        }
        ExpectFromReset(copy, 2, 300);
    }
}

class Clock : public ControlRack {};

// Through cables: the engine runs it while a cable is on it, a sample behind its feed.
TEST_F(Clock, S703DividesACabledClock) {
    auto* m = static_cast<S703ClockDiv*>(Add("S703 Clock Divider"));
    auto* clock = Feed(m->clockIn);
    auto* probe = Probe({m->outputs[0], m->outputs[1]});
    for (int e = 1; e <= 12; ++e) {
        clock->output->out = 1.f;
        Run(3);
        clock->output->out = 0.f;
        Run(3);
        EXPECT_EQ(probe->values[0].back(), ExpectedLevel(e, 1, 0)) << e;
        EXPECT_EQ(probe->values[1].back(), ExpectedLevel(e, 1, 1)) << e;
    }
}

TEST_F(Clock, BrokenInputsNeverLatch) {
    ExpectRecoversFromBrokenInputs(Add("S703 Clock Divider"), 10);
}

// ---- S702 ---------------------------------------------------------------------------------

// Output k after edge e from a reset: low, high from edge d, toggling every d edges.
float S702Level(int e, int k) {
    const int d = k + 2;
    return (e / d) % 2 == 1 ? 1.f : 0.f;
}

class S702Bare : public BareRack {
protected:
    S702ResetClockDiv* AddS702() {
        return static_cast<S702ResetClockDiv*>(Add("S702 Reset Clock Divider"));
    }
    static void Edge(S702ResetClockDiv* m, float reset = 0.f) {
        m->resetIn->in = reset;
        m->clockIn->in = 1.f;
        m->ProcessSample();
        m->clockIn->in = 0.f;
        m->ProcessSample();
    }
    static void ExpectFromReset(S702ResetClockDiv* m, int first, int last) {
        for (int e = first; e <= last; ++e) {
            Edge(m);
            for (int k = 0; k < S702ResetClockDiv::kOutputs; ++k) {
                ASSERT_EQ(m->outputs[k]->out, S702Level(e, k)) << e << " " << k;
                ASSERT_EQ(m->lights[k]->getValue(), S702Level(e, k)) << e << " " << k;
            }
        }
    }
};

TEST_F(S702Bare, PanelAndSavedOrder) {
    auto* m = AddS702();
    ExpectSavedPlaces({
        {m, m->clockIn, 0, 0},
        {m, m->resetIn, 1, 1},
        {m, m->outputs[0], 2, 2},
        {m, m->outputs[5], 7, 7},
        {m, m->lights[0], 8, -1},
        {m, m->lights[5], 13, -1},
    });
    EXPECT_EQ(m->GetVersion(), 1001);
    EXPECT_EQ(m->clipLevel, -1.f);
    EXPECT_FALSE(m->GetAlwaysOnDefault());
}

// /2 is high 2 edges and low 2, /7 high 7 and low 7; a reset pulse darkens everything and
// the count starts again; edges while the reset is above 0.15 are ignored.
TEST_F(S702Bare, DividesAndResets) {
    auto* m = AddS702();
    ExpectFromReset(m, 1, 50);
    m->resetIn->in = 1.f;
    m->ProcessSample();
    for (int k = 0; k < S702ResetClockDiv::kOutputs; ++k) {
        EXPECT_EQ(m->outputs[k]->out, 0.f);
        EXPECT_EQ(m->lights[k]->getValue(), 0.f);
    }
    Edge(m, 1.f);   // reset held: nothing counts
    Edge(m, 0.2f);  // falling through the band: still ignored
    ExpectFromReset(m, 1, 30);
}

TEST_F(S702Bare, PatchKeepsPhaseAndRefusesHostileCounters) {
    auto* m = AddS702();
    for (int e = 0; e < 23; ++e) Edge(m);
    const std::vector<uint8_t> saved = SavedPatch(bare);
    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, saved));
    auto* copy = static_cast<S702ResetClockDiv*>(other.model.modules[0]);
    EXPECT_TRUE(SameBytes(SavedPatch(other), saved));
    for (int e = 0; e < 100; ++e) {
        Edge(m);
        Edge(copy);
        for (int k = 0; k < S702ResetClockDiv::kOutputs; ++k)
            ASSERT_EQ(copy->Counter(k), m->Counter(k)) << e << " " << k;
    }

    const int size = m->GetPresetSize();
    ASSERT_EQ(size, m->GetControlsValuesSize() + 24);
    for (int32_t hostile : {0, -1, 15, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(hostile);
        std::vector<uint8_t> block(size);
        m->SavePreset(block.data(), size);
        for (int k = 0; k < S702ResetClockDiv::kOutputs; ++k)
            le::StoreU32(block.data() + m->GetControlsValuesSize() + 4 * k, (uint32_t)hostile);
        copy->LoadPreset(block.data(), size, 1001);
        for (int k = 0; k < S702ResetClockDiv::kOutputs; ++k) {
            EXPECT_EQ(copy->Counter(k), S702ResetClockDiv::Divisor(k));
            copy->outputs[k]->out = 0.f;
            copy->lights[k]->setValue(0.f);
        }
        ExpectFromReset(copy, 1, 20);
    }
    // A short block keeps the counters it had.
    const int32_t before = copy->Counter(3);
    copy->LoadPreset(std::vector<uint8_t>(size).data(), m->GetControlsValuesSize(), 1001);
    EXPECT_EQ(copy->Counter(3), before);
}

// ---- S704 ---------------------------------------------------------------------------------

TEST_F(ClockBare, S704TurnsEachRisingEdgeIntoOneSample) {
    auto* m = static_cast<S704DualGatetoTrigger*>(Add("S704 Dual Gate to Trigger Converter"));
    EXPECT_EQ(m->GetVersion(), 1000);
    EXPECT_EQ(m->clipLevel, -1.f);
    struct Case {
        const char* name;
        std::vector<float> gate, trig;
    } cases[] = {
        {"held gate", {0, 1, 1, 1, 0}, {0, 1, 0, 0, 0}},
        {"two quick rises", {0, 1, 0, 1, 0}, {0, 1, 0, 1, 0}},
        {"threshold", {0.2f, 0.25f, 0.1f, 0.24f}, {0, 1, 0, 0}},
        {"NaN is low", {1, kNaN, 1, kInf}, {1, 0, 1, 0}},
    };
    for (int ch = 0; ch < S704DualGatetoTrigger::kChannels; ++ch)
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            for (auto* in : m->gateIn) in->in = 0.f;
            m->ProcessSample();
            for (size_t i = 0; i < c.gate.size(); ++i) {
                m->gateIn[ch]->in = c.gate[i];
                m->ProcessSample();
                EXPECT_EQ(m->trigOut[ch]->out, c.trig[i]) << ch << " " << i;
                EXPECT_EQ(m->trigOut[1 - ch]->out, 0.f);
            }
        }
}

// ---- S705 ---------------------------------------------------------------------------------

class S705Bare : public BareRack {
protected:
    S705GateLengthProcessor* AddS705(float rate) {
        auto* m = static_cast<S705GateLengthProcessor*>(Add("S705 Gate Length Processor"));
        m->SetSampleRate(rate);
        return m;
    }
    static void SetMode(S705GateLengthProcessor* m, bool clock) {
        m->mode->setValue(clock ? 1.f : 0.f);
        m->ValueChanged(m->mode);
    }
    // The output for each input sample.
    static std::vector<float> Run(S705GateLengthProcessor* m, const std::vector<float>& in) {
        std::vector<float> out;
        for (float v : in) {
            m->input->in = v;
            m->ProcessSample();
            out.push_back(m->output->out);
        }
        return out;
    }
    // Lengths of the high runs in `out`.
    static std::vector<int> Gates(const std::vector<float>& out) {
        std::vector<int> g;
        int run = 0;
        for (float v : out) {
            if (v >= 1.f) {
                ++run;
            } else if (run > 0) {
                g.push_back(run);
                run = 0;
            }
        }
        if (run > 0) g.push_back(run);
        return g;
    }
    static std::vector<float> Pulses(int period, int count, int total) {
        std::vector<float> in(total, 0.f);
        for (int i = 0; i < count; ++i) in[(size_t)(1 + i * period)] = 1.f;
        return in;
    }
};

// At 100 Hz a ramp of 1 is 400 samples: Length 1 gives a four-second gate, and the CV adds
// k1 squared times the CV. The edge's own sample comes on top (Length 0: one sample), and the
// float ramp may take a step more.
TEST_F(S705Bare, TimeModeLengths) {
    struct Case {
        float length, amount, cv;
        int samples;
    } cases[] = {{1.f, 0.f, 0.f, 401},  {0.f, 0.f, 0.f, 1},   {0.5f, 0.f, 0.f, 101},
                 {0.f, 0.5f, 1.f, 101}, {0.f, 1.f, 5.f, 401}, {0.5f, 1.f, kNaN, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        auto* m = AddS705(100.f);
        m->length->setValue(c.length);
        m->cvAmount->setValue(c.amount);
        m->cvIn->in = c.cv;
        // Its ramp starts at 0, so it opens with a gate of its own: let that pass.
        Run(m, std::vector<float>(500, 0.f));
        const std::vector<int> g = Gates(Run(m, Pulses(1000, 1, 1000)));
        ASSERT_EQ(g.size(), 1u);
        EXPECT_NEAR(g[0], c.samples, 1);
    }
}

// An edge while the gate is still high: one low sample, then a new gate.
TEST_F(S705Bare, RetriggerLeavesOneLowSample) {
    auto* m = AddS705(100.f);
    m->length->setValue(1.f);
    std::vector<float> in(300, 0.f);
    in[1] = in[51] = 1.f;
    const std::vector<float> out = Run(m, in);
    EXPECT_EQ(out[50], 1.f);
    EXPECT_EQ(out[51], 0.f);
    EXPECT_EQ(out[52], 1.f);
}

// Clk mode: after the start-up gate (cut by the first edge) the first gate lasts until the
// second edge (nothing measured yet); then each gate is the set fraction of the period.
TEST_F(S705Bare, ClockModeFollowsThePeriod) {
    auto* m = AddS705(48000.f);
    SetMode(m, true);
    m->length->setValue(0.5f);
    m->length->smoothed = 0.5;
    const std::vector<int> g = Gates(Run(m, Pulses(100, 5, 600)));
    ASSERT_EQ(g.size(), 6u) << ::testing::PrintToString(g);
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[1], 99);
    for (size_t i = 2; i < g.size(); ++i) EXPECT_NEAR(g[i], 50, 1) << i;
    EXPECT_EQ(m->Period(), 100);
}

TEST_F(S705Bare, PatchKeepsThePeriodAndRefusesHostileOnes) {
    auto* m = AddS705(48000.f);
    SetMode(m, true);
    m->length->setValue(0.5f);
    m->length->smoothed = 0.5;
    Run(m, Pulses(80, 3, 200));
    ASSERT_EQ(m->Period(), 80);
    const std::vector<uint8_t> saved = SavedPatch(bare);
    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, saved));
    auto* copy = static_cast<S705GateLengthProcessor*>(other.model.modules[0]);
    EXPECT_EQ(copy->Period(), 80);
    EXPECT_TRUE(SameBytes(SavedPatch(other), saved));
    copy->length->smoothed = 0.5;
    // The restored period times the first gate after loading (after the start-up gate).
    const std::vector<int> g = Gates(Run(copy, Pulses(80, 2, 100)));
    ASSERT_GE(g.size(), 2u);
    EXPECT_NEAR(g[1], 40, 1) << ::testing::PrintToString(g);

    const int size = m->GetPresetSize();
    ASSERT_EQ(size, m->GetControlsValuesSize() + 4);
    for (int32_t hostile : {0, -5, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(hostile);
        std::vector<uint8_t> block(size);
        m->SavePreset(block.data(), size);
        le::StoreU32(block.data() + m->GetControlsValuesSize(), (uint32_t)hostile);
        copy->LoadPreset(block.data(), size, 1000);
        EXPECT_EQ(copy->Period(), S705GateLengthProcessor::kUnmeasured);
        // Still measures and gates.
        const std::vector<int> gates = Gates(Run(copy, Pulses(80, 5, 420)));
        EXPECT_EQ(copy->Period(), 80);
        ASSERT_FALSE(gates.empty());
        EXPECT_NEAR(gates.back(), 40, 1) << ::testing::PrintToString(gates);
    }
}

// ---- S709 ---------------------------------------------------------------------------------

class S709 : public ControlRack {
protected:
    // A press and release with the mouse, as on the panel.
    static void Press(CKickButtonEx* b) {
        const CRect r = b->getViewSize();
        CPoint p(r.left + r.width() / 2, r.top + r.height() / 2);
        b->onMouseDown(p, kLButton);
    }
    static void Release(CKickButtonEx* b) {
        const CRect r = b->getViewSize();
        CPoint p(r.left + r.width() / 2, r.top + r.height() / 2);
        b->onMouseUp(p, 0);
    }
};

// One high sample per press of Trigger, its LED lit for 100 ms; the gate is high exactly while
// Gate is held.
TEST_F(S709, ButtonsWithTheMouse) {
    auto* m = static_cast<S709ManualTriggerGate*>(Add("S709 Manual Trigger/Gate"));
    EXPECT_TRUE(m->GetAlwaysOnDefault());
    m->SetSampleRate(1000.f);
    Press(m->trigButton);
    Release(m->trigButton);
    std::vector<float> trig, light;
    for (int i = 0; i < 150; ++i) {
        m->ProcessSample();
        trig.push_back(m->trigOut->out);
        light.push_back(m->trigLight->getValue());
    }
    EXPECT_EQ(std::count(trig.begin(), trig.end(), 1.f), 1);
    EXPECT_EQ(trig[0], 1.f);
    EXPECT_EQ(std::count(light.begin(), light.end(), 1.f), 100);

    EXPECT_EQ(m->gateOut->out, 0.f);
    Press(m->gateButton);
    for (int i = 0; i < 10; ++i) m->ProcessSample();
    EXPECT_EQ(m->gateOut->out, 1.f);
    EXPECT_EQ(m->gateLight->getValue(), 1.f);
    Release(m->gateButton);
    EXPECT_EQ(m->gateOut->out, 0.f);
    EXPECT_EQ(m->gateLight->getValue(), 0.f);
    EXPECT_EQ(m->trigOut->out, 0.f);
}

TEST_F(Clock, GateToolsRecoverFromBrokenInputs) {
    for (const char* name : {"S702 Reset Clock Divider", "S704 Dual Gate to Trigger Converter",
                             "S705 Gate Length Processor"}) {
        SCOPED_TRACE(name);
        ExpectRecoversFromBrokenInputs(Add(name), 10);
    }
}

// ---- S713 channels ------------------------------------------------------------------------

// The pulses of one channel fed a clock of `period` samples (one high sample each), after three
// edges have measured the period: rising-edge gaps and high lengths, whole pulses only.
struct Pulses {
    std::vector<int> gaps, lengths;
};
Pulses RunS713(S713Dsp& d, int channel, int period, int samples) {
    Pulses p;
    int start = -1, last = -1;
    float before = 1.f;  // a pulse already high when recording starts is not whole
    for (int s = 0; s < 3 * period + samples; ++s) {
        d.Process(s % period == 0 ? 1.f : 0.f, 0.f);
        const float v = d.channels[channel].value;
        if (s >= 3 * period) {
            if (v == 1.f && before == 0.f) {
                if (last >= 0) p.gaps.push_back(s - last);
                last = start = s;
            } else if (v == 0.f && before == 1.f && start >= 0) {
                p.lengths.push_back(s - start);
            }
            before = v;
        }
    }
    return p;
}

// `got` repeats `cycle` from some point of it.
::testing::AssertionResult Repeats(const std::vector<int>& got, const std::vector<int>& cycle) {
    if (got.size() < 2 * cycle.size())
        return ::testing::AssertionFailure() << got.size() << " pulses";
    for (size_t off = 0; off < cycle.size(); ++off) {
        bool all = true;
        for (size_t i = 0; i < got.size() && all; ++i)
            all = got[i] == cycle[(i + off) % cycle.size()];
        if (all) return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    for (int g : got) r << g << " ";
    return r;
}

// Clock periods chosen so each multiplied phase step is a power of two (exact in float).
TEST(S713Channels, DivideMultiplySwingAndUnswing) {
    struct Case {
        const char* name;
        uint32_t n;
        bool multiply;
        float swing;
        bool unswing;
        int period;
        std::vector<int> gaps, lengths;
    } cases[] = {
        {"divide by 2", 2, false, 0.f, true, 48, {96}, {48}},
        {"divide by 2, swing 0.25: every second pulse a quarter later",
         2,
         false,
         0.25f,
         true,
         48,
         {120, 72},
         {48}},
        {"divide by 3, swing 0.6 ends the late pulse at 0.98",
         3,
         false,
         0.6f,
         true,
         48,
         {231, 57},
         {72, 55}},
        {"multiply by 3: three equal pulses", 3, true, 0.f, true, 48, {16}, {8}},
        {"multiply by 3, swing 0.25", 3, true, 0.25f, true, 48, {20, 12, 16}, {8}},
        {"multiply by 2, swing 0.25, unswing: each edge starts unswung",
         2,
         true,
         0.25f,
         true,
         64,
         {40, 24},
         {16}},
        {"multiply by 2, swing 0.25, no unswing: the pattern runs over edges",
         2,
         true,
         0.25f,
         false,
         64,
         {40, 32, 24, 32},
         {16}},
        {"multiply by 28", 28, true, 0.f, true, 28 * 4, {4}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S713Dsp d;
        d.SetRatio(1, c.n, c.multiply);
        d.swing[1] = c.swing;
        d.unswing = c.unswing;
        d.ResetChannels();
        const Pulses p = RunS713(d, 1, c.period, 8 * (int)c.n * c.period);
        EXPECT_TRUE(Repeats(p.gaps, c.gaps));
        EXPECT_TRUE(Repeats(p.lengths, c.lengths));
    }
}

// r = knob * 3.999, or knob * 2 * CV * 3.999 with a cable; limited to +-7.999 (NaN to the low
// end) and folded onto the four outputs.
TEST(S713Channels, RotationTable) {
    struct Case {
        float knob, cv;
        bool patched;
        int k;
    } cases[] = {
        {0.f, 0.f, false, 0}, {0.5f, 0.f, false, 1}, {0.75f, 0.f, false, 2},
        {1.f, 0.f, false, 3}, {1.f, 9.f, false, 3},  {1.f, 0.6f, true, 0},
        {1.f, 1.f, true, 3},  {1.f, -0.1f, true, 3}, {0.5f, -0.5f, true, 2},
        {1.f, -1.f, true, 0}, {1.f, kNaN, true, 0},  {1.f, kInf, true, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S713Dsp::Rotation(c.knob, c.cv, c.patched), c.k)
            << c.knob << " " << c.cv << " " << c.patched;
}

// ---- S713 module --------------------------------------------------------------------------

class S713Bare : public BareRack {
protected:
    S713SRClockDivMult* AddS713() {
        return static_cast<S713SRClockDivMult*>(Add("S713 Swing/Rotate Clock Divider/Multiplier"));
    }
    static void Set(S713SRClockDivMult* m, CControl* c, float v) {
        c->setValue(v);
        m->ValueChanged(c);
    }
    // `samples` of a clock with the given period; the four outputs after each sample.
    static std::vector<std::array<float, 4>> Clocked(S713SRClockDivMult* m, int period, int samples,
                                                     int& t) {
        std::vector<std::array<float, 4>> out;
        for (int s = 0; s < samples; ++s, ++t) {
            m->clockIn->in = t % period == 0 ? 1.f : 0.f;
            m->ProcessSample();
            out.push_back(
                {m->outputs[0]->out, m->outputs[1]->out, m->outputs[2]->out, m->outputs[3]->out});
        }
        return out;
    }
};

TEST_F(S713Bare, PanelAndSavedOrder) {
    auto* m = AddS713();
    ExpectSavedPlaces({
        {m, m->rotateKnob, 0, -1},
        {m, m->ratioKnobs[0], 1, -1},
        {m, m->swingKnobs[3], 8, -1},
        {m, m->clockIn, 9, 0},
        {m, m->rotateIn, 11, 2},
        {m, m->outputs[3], 15, 6},
        {m, m->modeSwitches[0], 16, -1},
        {m, m->unswingSwitch, 20, -1},
        {m, m->levelLights[0], 21, -1},
        {m, m->rotateLights[3][3], 40, -1},
    });
    EXPECT_EQ(m->GetVersion(), 1000);
    EXPECT_EQ(m->clipLevel, -1.f);
    EXPECT_EQ(m->GetPresetSize(), m->GetControlsValuesSize() + 76);
    // Each row's lowest and highest step: 1 .. 7 times the row number.
    for (int i = 0; i < 4; ++i) {
        Set(m, m->ratioKnobs[i], 0.f);
        EXPECT_EQ(m->core.channels[i].n, (uint32_t)(i + 1));
        Set(m, m->ratioKnobs[i], 1.f);
        EXPECT_EQ(m->core.channels[i].n, (uint32_t)(7 * (i + 1)));
    }
    Set(m, m->modeSwitches[3], 1.f);
    EXPECT_TRUE(m->core.channels[3].multiply);
    EXPECT_EQ(m->core.channels[3].ratio, 28.f);
}

// Rotate at 0.5 moves every channel one output on, and the red LEDs show where it went.
TEST_F(S713Bare, RotateSendsChannelsToOtherOutputs) {
    auto* m = AddS713();
    for (int i = 0; i < 4; ++i) Set(m, m->modeSwitches[i], 1.f);  // all multiply by i + 1
    Set(m, m->ratioKnobs[3], 1.f);                                // channel 3 by 28
    int t = 0;
    Clocked(m, 56, 56 * 3, t);
    const auto plain = Clocked(m, 56, 56, t);
    Set(m, m->rotateKnob, 0.5f);
    t = 56 * 3;  // the same stretch again, rotated
    S713SRClockDivMult* twin = AddS713();
    for (int i = 0; i < 4; ++i) Set(twin, twin->modeSwitches[i], 1.f);
    Set(twin, twin->ratioKnobs[3], 1.f);
    Set(twin, twin->rotateKnob, 0.5f);
    int t2 = 0;
    Clocked(twin, 56, 56 * 3, t2);
    const auto rotated = Clocked(twin, 56, 56, t2);
    for (size_t s = 0; s < plain.size(); ++s)
        for (int c = 0; c < 4; ++c) ASSERT_EQ(rotated[s][(c + 1) & 3], plain[s][c]) << s << c;
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(twin->rotateLights[c][j]->getValue(), j == ((c + 1) & 3) ? 1.f : 0.f);
}

// A reset edge restarts every channel; while reset is above 0.15 nothing moves; losing the
// clock cable forgets the period, so multiplied pulses need two new edges.
TEST_F(S713Bare, ResetHoldAndUnpluggedClock) {
    auto* m = AddS713();
    Set(m, m->modeSwitches[0], 1.f);
    Set(m, m->ratioKnobs[0], 0.5f);  // multiply by 4
    int t = 0;
    Clocked(m, 40, 130, t);
    m->resetIn->in = 0.2f;
    const auto held = Clocked(m, 40, 200, t);
    for (const auto& o : held) ASSERT_EQ(o, held.front());
    m->resetIn->in = 1.f;
    m->ProcessSample();
    for (PatchPoint* o : m->outputs) EXPECT_EQ(o->out, 0.f);
    EXPECT_EQ(m->core.channels[0].count, 0u);
    m->resetIn->in = 0.f;

    m->CableDisconnected(m->clockIn);
    EXPECT_EQ(m->core.period, S713Dsp::kIdle);
    // After the first edge the period is still unknown: the output stays as that edge left it
    // until the second edge, then runs four pulses per clock.
    t = 0;
    const auto first = Clocked(m, 40, 40, t);
    for (const auto& o : first) ASSERT_EQ(o[0], first.front()[0]);
    Clocked(m, 40, 39, t);
    const auto steady = Clocked(m, 40, 40, t);
    int rises = 0;
    for (size_t s = 1; s < steady.size(); ++s)
        rises += steady[s][0] == 1.f && steady[s - 1][0] == 0.f;
    EXPECT_EQ(rises, 4);
}

// Saved mid-pattern, loaded elsewhere: both go on sample for sample. Hostile counters and
// fields come back in range and the channels run again.
TEST_F(S713Bare, PatchContinuesThePatternAndRefusesHostileState) {
    auto* m = AddS713();
    for (int i = 0; i < 4; ++i) {
        Set(m, m->modeSwitches[i], i % 2 ? 1.f : 0.f);
        Set(m, m->ratioKnobs[i], 0.5f);
        Set(m, m->swingKnobs[i], 0.2f);
    }
    int t = 0;
    Clocked(m, 30, 517, t);
    const std::vector<uint8_t> saved = SavedPatch(bare);
    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, saved));
    auto* copy = static_cast<S713SRClockDivMult*>(other.model.modules[0]);
    EXPECT_TRUE(SameBytes(SavedPatch(other), saved));
    int t2 = t;
    const auto a = Clocked(m, 30, 2000, t);
    const auto b = Clocked(copy, 30, 2000, t2);
    EXPECT_EQ(a, b);

    const int size = m->GetPresetSize();
    const int base = m->GetControlsValuesSize();
    std::vector<uint8_t> block(size);
    m->SavePreset(block.data(), size);
    le::StoreU32(block.data() + base, 0);                      // period
    le::StoreU32(block.data() + base + 4, (uint32_t)INT_MIN);  // counter
    for (int c = 0; c < 4; ++c) {
        le::StoreF32(block.data() + base + 8 + 17 * c, kNaN);          // phase
        le::StoreF32(block.data() + base + 12 + 17 * c, -kInf);        // increment
        le::StoreU32(block.data() + base + 20 + 17 * c, 0xffffffffu);  // count
    }
    copy->LoadPreset(block.data(), size, 1000);
    EXPECT_GE(copy->core.period, 1);
    EXPECT_GE(copy->core.counter, 1);
    for (const auto& ch : copy->core.channels) {
        EXPECT_EQ(ch.phase, 0.f);
        EXPECT_EQ(ch.increment, 0.f);
        EXPECT_LE(ch.count, ch.n);
    }
    const auto again = Clocked(copy, 30, 2000, t2);
    for (int c = 0; c < 4; ++c) {
        int rises = 0;
        for (size_t s = 1; s < again.size(); ++s)
            rises += again[s][c] == 1.f && again[s - 1][c] == 0.f;
        EXPECT_GE(rises, 4) << c;  // at most a divide by 12 of 66 edges
    }
}

TEST_F(Clock, S713RecoversFromBrokenInputs) {
    ExpectRecoversFromBrokenInputs(Add("S713 Swing/Rotate Clock Divider/Multiplier"), 10);
}

}  // namespace
