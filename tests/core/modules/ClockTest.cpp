// The clock tools: S703 Clock Divider (its counters also driven as a plain struct).
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "TestRack.h"
#include "framework/LittleEndian.h"
#include "modules/clock/S703ClockDiv.h"
#include "modules/clock/S703Dsp.h"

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

}  // namespace
