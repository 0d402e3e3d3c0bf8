// The clock and gate tools: S702 Reset Clock Divider, S703 Clock Divider (its counters also
// driven as a plain struct), S704 gate to trigger, S705 gate length, S709 manual trigger / gate.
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

}  // namespace
