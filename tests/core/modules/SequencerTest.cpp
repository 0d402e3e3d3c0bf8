// The sequencers: the playheads shared by both (driven as a plain struct), SB11 CV Sequencer
// and SB12 Ratcheting Trigger Sequencer, and their step controls with the mouse.
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "TestRack.h"
#include "framework/LittleEndian.h"
#include "modules/sequencers/SB11CVSeq.h"
#include "modules/sequencers/SB12RachetTrigSeq.h"
#include "modules/sequencers/StepHeads.h"

using namespace testrack;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- playheads ----------------------------------------------------------------------------

// Each row: the steps of every head after each edge from a reset, heads 0 .. 3 as
// "h0/h1/h2/h3".
TEST(StepHeads, LayoutsAndDirectionsFromAReset) {
    using H = StepHeads;
    struct Case {
        const char* name;
        int layout, direction;
        std::vector<std::string> steps;
    } cases[] = {
        {"16x1 forward: outs 1 .. 3 follow their quarter",
         H::k16x1,
         H::kForward,
         {"0/7/11/0", "1/7/11/1", "3/4/11/4", "3/7/8/8", "3/7/11/12", "3/7/11/15", "0/7/11/0"}},
        {"16x1 reverse", H::k16x1, H::kReverse, {"3/7/11/14", "3/7/11/13", "3/7/11/12"}},
        {"16x1 ping-pong turns at the ends without repeating them",
         H::k16x1,
         H::kPingPong,
         {"3/7/11/14", "3/7/11/13", "1/7/11/1", "0/7/11/0", "1/7/11/1", "3/7/11/15", "3/7/11/14"}},
        {"8x2 forward",
         H::k8x2,
         H::kForward,
         {"0/0/8/8", "1/1/9/9", "3/4/11/12", "3/7/11/15", "0/0/8/8"}},
        {"8x2 reverse", H::k8x2, H::kReverse, {"3/6/11/14", "3/5/11/13"}},
        {"8x2 ping-pong",
         H::k8x2,
         H::kPingPong,
         {"3/6/11/14", "0/0/8/8", "1/1/9/9", "3/7/11/15", "3/6/11/14"}},
        {"4x4 forward", H::k4x4, H::kForward, {"0/4/8/12", "1/5/9/13", "3/7/11/15", "0/4/8/12"}},
        {"4x4 reverse", H::k4x4, H::kReverse, {"2/6/10/14", "1/5/9/13", "0/4/8/12", "3/7/11/15"}},
        {"4x4 ping-pong",
         H::k4x4,
         H::kPingPong,
         {"2/6/10/14", "1/5/9/13", "0/4/8/12", "1/5/9/13", "3/7/11/15", "2/6/10/14"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StepHeads h;
        h.SetDirection(c.direction);
        // Every edge, but only the listed states are checked, in order, as they come round.
        size_t next = 0;
        for (int e = 0; e < 64 && next < c.steps.size(); ++e) {
            h.Advance(c.layout);
            const std::string s = std::to_string(h.head[0]) + "/" + std::to_string(h.head[1]) +
                                  "/" + std::to_string(h.head[2]) + "/" + std::to_string(h.head[3]);
            if (s == c.steps[next]) ++next;
        }
        EXPECT_EQ(next, c.steps.size())
            << "missing " << c.steps[std::min(next, c.steps.size() - 1)];
    }
}

// The exact order of one 16x1 ping-pong round and of the first 4x4 forward edges.
TEST(StepHeads, ExactOrders) {
    StepHeads h;
    h.SetDirection(StepHeads::kPingPong);
    std::string order;
    for (int e = 0; e < 32; ++e) {
        h.Advance(StepHeads::k16x1);
        order += std::to_string(h.head[3]) + " ";
    }
    EXPECT_EQ(order,
              "14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 14 13 ");
    StepHeads f;
    f.Advance(StepHeads::k16x1);
    EXPECT_EQ(f.Lit(StepHeads::k16x1), 1u << 0);
    f.Reset();
    EXPECT_EQ(f.Lit(StepHeads::k8x2), (1u << 7) | (1u << 15));
    EXPECT_EQ(f.Lit(StepHeads::k4x4), 0x8888u);
}

// Whatever the heads hold, an edge in any layout and direction leaves them on steps 0 .. 15.
TEST(StepHeads, HeadsStayOnTheSixteenSteps) {
    for (int layout = 0; layout < 3; ++layout)
        for (int d = 1; d <= 3; ++d)
            for (int junk : {-1, -17, 16, 99, INT_MIN, INT_MAX}) {
                StepHeads h;
                h.SetDirection(d);
                for (int32_t& head : h.head) head = junk;
                for (int e = 0; e < 40; ++e) {
                    h.Advance(layout);
                    for (int32_t head : h.head) {
                        ASSERT_GE(head, 0) << layout << d << junk;
                        ASSERT_LE(head, 15) << layout << d << junk;
                    }
                }
            }
}

// ---- SB11 ---------------------------------------------------------------------------------

class SB11 : public ControlRack {
protected:
    SB11CVSeq* AddSeq() { return static_cast<SB11CVSeq*>(Add("SB11 CV Sequencer")); }
    // One edge (high for one sample), then `low` samples low.
    static void Edge(SB11CVSeq* m, int low = 3) {
        m->clockIn->in = 1.f;
        m->ProcessSample();
        m->clockIn->in = 0.f;
        for (int i = 0; i < low; ++i) m->ProcessSample();
    }
    static float Unquantised(float x) { return 0.1f * x; }
    // Steps i / 16, unquantised, so each step's CV tells which step plays.
    void Ramp(SB11CVSeq* m) {
        Set(m, m->quantiseSwitch, 1.f);
        for (int i = 0; i < 16; ++i) Set(m->stepKnobs[i], (float)i / 16.f);
    }
    static int StepOf(float cv) { return (int)std::lround(cv / 0.1f * 16.f); }
    std::string Playing(SB11CVSeq* m) {
        std::string s;
        for (int k = 0; k < 4; ++k)
            s += std::to_string(StepOf(m->outputs[k]->out)) + (k < 3 ? "/" : "");
        return s;
    }
};

TEST_F(SB11, PanelAndSavedOrder) {
    auto* m = AddSeq();
    ExpectSavedPlaces({
        {m, m->stepKnobs[0], 0, -1},
        {m, m->lengthKnob, 16, -1},
        {m, m->transposeKnob, 17, -1},
        {m, m->stepLights[15], 33, -1},
        {m, m->outputs[0], 34, 0},
        {m, m->gateOut, 38, 4},
        {m, m->clockIn, 39, 5},
        {m, m->lengthIn, 41, 7},
        {m, m->rangeSwitch, 42, -1},
        {m, m->quantiseSwitch, 45, -1},
    });
    EXPECT_EQ(m->GetVersion(), 1001);
    EXPECT_EQ(m->clipLevel, -1.f);
    EXPECT_EQ(m->GetPresetSize(), m->GetControlsValuesSize() + 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m->stepLights[i]->getValue(), i == 15 ? 1.f : 0.f);
}

// The first edge in 16x1 forward plays step 0 on Outs 1 and 4, 7 on Out 2, 11 on Out 3; a
// Layout change resets the heads and shows the new layout's LEDs.
TEST_F(SB11, FirstEdgeAndLayoutChange) {
    auto* m = AddSeq();
    Plug(m->clockIn);
    Ramp(m);
    Edge(m);
    EXPECT_EQ(Playing(m), "0/7/11/0");
    EXPECT_EQ(m->stepLights[0]->getValue(), 1.f);
    EXPECT_EQ(m->stepLights[15]->getValue(), 0.f);
    Set(m, m->layoutSwitch, 0.5f);  // 8x2
    EXPECT_EQ(m->heads.head[3], 15);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m->stepLights[i]->getValue(), i == 7 || i == 15 ? 1.f : 0.f) << i;
    Edge(m);
    EXPECT_EQ(Playing(m), "0/0/8/8");
    Edge(m);
    Edge(m);
    Edge(m);
    Edge(m);
    EXPECT_EQ(Playing(m), "3/4/11/12");
}

// CV = trunc(x * 12 * octaves) / 120 + transpose quantised, octaves / 10 * x + transpose not;
// stopped, each change shows the selected step on every output.
TEST_F(SB11, StepToCvTable) {
    struct Case {
        float x, range, quantise, transpose, cv;
    } cases[] = {
        {1.f, 0.f, 0.f, 0.5f, 0.1f},           {0.999f, 0.f, 0.f, 0.5f, 11.f / 120.f},
        {0.5f, 0.5f, 0.f, 0.5f, 18.f / 120.f}, {0.5f, 1.f, 0.f, 0.5f, 30.f / 120.f},
        {0.3f, 1.f, 1.f, 0.5f, 0.15f},         {0.5f, 0.f, 0.f, 1.f, 12.f / 120.f},
        {0.f, 0.f, 0.f, 0.f, -6.f / 120.f},    {0.25f, 0.5f, 1.f, 1.f / 12.f, 0.075f - 5.f / 120.f},
    };
    auto* m = AddSeq();
    for (const auto& c : cases) {
        Set(m->stepKnobs[0], c.x);
        Set(m, m->transposeKnob, c.transpose);
        Set(m, m->quantiseSwitch, c.quantise);
        Set(m, m->rangeSwitch, c.range);
        for (PatchPoint* o : m->outputs) EXPECT_FLOAT_EQ(o->out, c.cv) << c.x << " " << c.range;
    }
}

// Stopped (no clock), turning step 6 lights only its LED and glides all four outputs to it.
TEST_F(SB11, StoppedKnobPreviewsItsStep) {
    auto* m = AddSeq();
    m->SetSampleRate(1000.f);
    Set(m, m->quantiseSwitch, 1.f);
    m->stepKnobs[6]->SetSmoothing(1000.f, 35);
    m->stepKnobs[6]->setValue(1.f);
    m->ValueChanged(m->stepKnobs[6]);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m->stepLights[i]->getValue(), i == 6 ? 1.f : 0.f) << i;
    m->ProcessSample();
    const float early = m->outputs[0]->out;
    EXPECT_GT(early, 0.f);
    EXPECT_LT(early, 0.1f);
    for (int i = 0; i < 500; ++i) m->ProcessSample();
    for (PatchPoint* o : m->outputs) EXPECT_FLOAT_EQ(o->out, 0.1f);
}

// The gate: held until the second edge at first, then 95 % of the period at Length 1, one
// sample at length 0, and a one-sample gap when it is still high at an edge.
TEST_F(SB11, GateLengths) {
    struct Case {
        const char* name;
        float length, cv;
        int high;
    } cases[] = {
        {"length 1", 1.f, 0.f, 96},
        {"length 0.5", 0.5f, 0.f, 48},
        {"CV -1 at 0.5: one sample", 0.5f, -1.f, 1},
        {"CV NaN counts as 0", 0.5f, kNaN, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* m = AddSeq();
        Plug(m->clockIn);
        Set(m->lengthKnob, c.length);
        m->lengthIn->in = c.cv;
        Edge(m, 99);
        // No period yet: a gate longer than its edge sample holds until the next edge.
        if (c.high > 1) {
            EXPECT_EQ(m->gateOut->out, 1.f);
        }
        Edge(m, 99);
        std::vector<float> gate;
        for (int e = 0; e < 3; ++e) {
            m->clockIn->in = 1.f;
            m->ProcessSample();
            gate.push_back(m->gateOut->out);
            m->clockIn->in = 0.f;
            for (int i = 0; i < 99; ++i) {
                m->ProcessSample();
                gate.push_back(m->gateOut->out);
            }
        }
        const int high = (int)std::count(gate.begin(), gate.end(), 1.f);
        EXPECT_NEAR(high, 3 * c.high, 3);
        EXPECT_EQ(gate[0], 1.f);
    }
}

// Reset above 0.15 freezes the sequence; reaching 0.25 resets the heads; after release the
// next edge plays every track's first step.
TEST_F(SB11, ResetFreezesThenRestarts) {
    auto* m = AddSeq();
    Plug(m->clockIn);
    Ramp(m);
    Set(m, m->layoutSwitch, 1.f);  // 4x4
    m->ProcessSample();
    for (int e = 0; e < 2; ++e) Edge(m);
    EXPECT_EQ(Playing(m), "1/5/9/13");
    m->resetIn->in = 0.2f;
    Edge(m);
    EXPECT_EQ(Playing(m), "1/5/9/13");
    m->resetIn->in = 0.3f;
    m->ProcessSample();
    EXPECT_EQ(Playing(m), "3/7/11/15");
    Edge(m);
    EXPECT_EQ(Playing(m), "3/7/11/15");
    m->resetIn->in = kNaN;  // low
    Edge(m);
    EXPECT_EQ(Playing(m), "0/4/8/12");
}

// A patch keeps the measured period: the reloaded sequencer starts from the first steps with
// gates as long as before. Hostile periods come back within 1 .. the idle count.
TEST_F(SB11, PatchKeepsThePeriodAndRefusesHostileOnes) {
    auto* m = AddSeq();
    Plug(m->clockIn);
    Ramp(m);
    for (int e = 0; e < 5; ++e) Edge(m, 39);
    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, SavedPatch(*editor)));
    auto* loaded = Find<SB11CVSeq>(other, "SB11 CV Sequencer");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->period, 40);
    EXPECT_EQ(loaded->stepKnobs[9]->getValue(), m->stepKnobs[9]->getValue());

    const int size = m->GetPresetSize();
    std::vector<uint8_t> block(size);
    m->SavePreset(block.data(), size);
    auto* copy = AddSeq();
    Plug(copy->clockIn);
    copy->LoadPreset(block.data(), size, 1001);
    EXPECT_EQ(copy->period, 40);
    EXPECT_EQ(copy->counter, 40);
    EXPECT_FLOAT_EQ(copy->rampIncrement, 1.f / 40.f);
    Edge(copy, 0);
    EXPECT_EQ(Playing(copy), "0/7/11/0");
    int high = copy->gateOut->out == 1.f;
    for (int i = 0; i < 39; ++i) {
        copy->ProcessSample();
        high += copy->gateOut->out == 1.f;
    }
    EXPECT_EQ(high, 20);  // the edge, then 95 % of half of 40 samples

    for (int32_t bad : {0, -5, INT_MIN, INT_MAX}) {
        le::StoreU32(block.data() + m->GetControlsValuesSize(), (uint32_t)bad);
        copy->LoadPreset(block.data(), size, 1001);
        EXPECT_GE(copy->period, 1) << bad;
        EXPECT_LE(copy->period, SB11CVSeq::kIdle) << bad;
        EXPECT_TRUE(std::isfinite(copy->rampIncrement)) << bad;
        for (int e = 0; e < 3; ++e) Edge(copy);
        EXPECT_TRUE(std::isfinite(copy->gateOut->out));
    }
    // Version 1000 kept no period.
    auto* old = AddSeq();
    old->LoadPreset(block.data(), size, 1000);
    EXPECT_EQ(old->period, SB11CVSeq::kIdle);
}

TEST_F(SB11, BrokenInputsNeverLatch) {
    ExpectRecoversFromBrokenInputs(Add("SB11 CV Sequencer"), 10);
}

// ---- SB12 ---------------------------------------------------------------------------------

class SB12 : public ControlRack {
protected:
    SB12RachetTrigSeq* AddSeq() {
        auto* m = static_cast<SB12RachetTrigSeq*>(Add("SB12 Ratcheting Trigger Sequencer"));
        m->SetSampleRate(48000.f);
        return m;
    }
    static void Ratchets(SB12RachetTrigSeq* m, int step, int count) {
        Set(m, m->stepKnobs[step], (float)count / 10.f);
    }
    // One clock period: an edge, then period - 1 low samples; Out 4 and Mix Out per sample.
    static std::vector<float> Step(SB12RachetTrigSeq* m, int period,
                                   std::vector<float>* mix = nullptr) {
        std::vector<float> out;
        for (int i = 0; i < period; ++i) {
            m->clockIn->in = i == 0 ? 1.f : 0.f;
            m->ProcessSample();
            out.push_back(m->outputs[3]->out);
            if (mix) mix->push_back(m->mixOut->out);
        }
        return out;
    }
    // Start sample and length of each pulse.
    static std::vector<std::pair<int, int>> Pulses(const std::vector<float>& v) {
        std::vector<std::pair<int, int>> p;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == 1.f && (i == 0 || v[i - 1] == 0.f))
                p.push_back({(int)i, 0});
            else if (v[i] == 0.f && i > 0 && v[i - 1] == 1.f)
                p.back().second = (int)i - p.back().first;
        if (!p.empty() && p.back().second == 0) p.back().second = (int)v.size() - p.back().first;
        return p;
    }
};

TEST_F(SB12, PanelSavedOrderAndANewInstanceIsPaused) {
    auto* m = AddSeq();
    ExpectSavedPlaces({
        {m, m->stepKnobs[15], 15, -1},
        {m, m->lengthKnob, 16, -1},
        {m, m->clockKnob, 17, -1},
        {m, m->outputs[0], 34, 0},
        {m, m->mixOut, 38, 4},
        {m, m->clockIn, 39, 5},
        {m, m->resetIn, 40, 6},
        {m, m->resetButton, 41, -1},
        {m, m->runButton, 42, -1},
        {m, m->layoutSwitch, 44, -1},
        {m, m->skipKnob, 46, -1},
    });
    EXPECT_EQ(m->GetVersion(), 1000);
    EXPECT_EQ(m->GetPresetSize(), m->GetControlsValuesSize() + 4);
    Set(m->clockKnob, 1.f);
    for (int i = 0; i < 5000; ++i) m->ProcessSample();
    EXPECT_EQ(m->heads.head[3], 15);
    Set(m, m->runButton, 1.f);
    // Internal clock at full rate: 40 steps a second, a step every 1200 samples.
    for (int i = 0; i < 1200 * 3 + 1; ++i) m->ProcessSample();
    EXPECT_EQ(m->heads.head[3], 2);
}

// Pulses within one step of 512 samples (an exact phase step): r equal parts, each beginning
// with a pulse L of a part long (inclusive), every n-th of them S of a part late.
TEST_F(SB12, RatchetsLengthSwingAndSkip) {
    struct Case {
        const char* name;
        int ratchets;
        float length, swing, skip;
        std::vector<std::pair<int, int>> pulses;
    } cases[] = {
        {"silent step", 0, 0.5f, 0.f, 0.f, {}},
        {"one pulse, half the step", 1, 0.5f, 0.f, 0.f, {{0, 257}}},
        {"four pulses, half a quarter each",
         4,
         0.5f,
         0.f,
         0.f,
         {{0, 65}, {128, 65}, {256, 65}, {384, 65}}},
        {"skip 2, swing 0.25: every second pulse a quarter late",
         4,
         0.5f,
         0.25f,
         0.f,
         {{0, 65}, {160, 65}, {256, 65}, {416, 65}}},
        {"skip 4: only the fourth",
         4,
         0.25f,
         0.5f,
         0.5f,
         {{0, 33}, {128, 33}, {256, 33}, {448, 33}}},
        {"eight, shortest length: one sample each",
         8,
         0.f,
         0.f,
         0.f,
         {{0, 1}, {64, 1}, {128, 1}, {192, 1}, {256, 1}, {320, 1}, {384, 1}, {448, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* m = AddSeq();
        Plug(m->clockIn);
        Set(m, m->runButton, 1.f);
        Set(m->lengthKnob, c.length);
        Set(m, m->swingKnob, c.swing);
        Set(m, m->skipKnob, c.skip);
        Ratchets(m, 1, c.ratchets);
        Step(m, 512);  // step 0 (silent), measuring no period yet
        std::vector<float> mix;
        const std::vector<float> out = Step(m, 512, &mix);
        EXPECT_EQ(m->heads.head[3], 1);
        EXPECT_EQ(Pulses(out), c.pulses);
        EXPECT_EQ(mix, out);
    }
}

// With a cable on Reset In: above 0.15 stops, reaching 0.25 resets. The Reset button acts on
// its press only.
TEST_F(SB12, ResetInputAndButton) {
    auto* m = AddSeq();
    Plug(m->clockIn);
    Plug(m->resetIn);
    for (int e = 0; e < 3; ++e) Step(m, 10);
    EXPECT_EQ(m->heads.head[3], 2);
    m->resetIn->in = 0.2f;
    Step(m, 10);
    EXPECT_EQ(m->heads.head[3], 2);
    m->resetIn->in = 0.3f;
    Step(m, 10);
    EXPECT_EQ(m->heads.head[3], 15);
    m->resetIn->in = 0.f;
    Step(m, 10);
    Step(m, 10);
    EXPECT_EQ(m->heads.head[3], 1);
    Set(m, m->resetButton, 1.f);
    EXPECT_EQ(m->heads.head[3], 15);
    Step(m, 10);
    Set(m, m->resetButton, 0.f);
    Step(m, 10);
    EXPECT_EQ(m->heads.head[3], 1);
}

// Patching Clock In goes on in the internal clock's time; an increment too small for the
// counter's range gives the idle count.
TEST_F(SB12, ClockCableTakesOverTheInternalTiming) {
    struct Case {
        float clock;
        int32_t counter;
    } cases[] = {{1.f, 1200}, {0.5f, 4800}, {0.0001f, SB12RachetTrigSeq::kIdle}};
    for (const auto& c : cases) {
        auto* m = AddSeq();
        Set(m, m->runButton, 1.f);
        Set(m->clockKnob, c.clock);
        m->ProcessSample();
        Plug(m->clockIn);
        EXPECT_NEAR(m->counter, c.counter, 1) << c.clock;  // 1 / increment, truncated
    }
}

// A patch keeps the period; hostile ones come back positive, so the phase step stays finite.
TEST_F(SB12, PatchKeepsThePeriodAndRefusesHostileOnes) {
    auto* m = AddSeq();
    Plug(m->clockIn);
    Set(m, m->runButton, 1.f);
    Ratchets(m, 1, 2);
    for (int e = 0; e < 5; ++e) Step(m, 64);
    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, SavedPatch(*editor)));
    auto* loaded = Find<SB12RachetTrigSeq>(other, "SB12 Ratcheting Trigger Sequencer");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->period, 64);
    EXPECT_EQ(loaded->Ratchets(1), 2);
    auto* copy = static_cast<SB12RachetTrigSeq*>(Add("SB12 Ratcheting Trigger Sequencer"));
    const int size = m->GetPresetSize();
    std::vector<uint8_t> block(size);
    m->SavePreset(block.data(), size);
    copy->LoadPreset(block.data(), size, 1000);
    EXPECT_EQ(copy->period, 64);
    EXPECT_EQ(copy->Ratchets(1), 2);
    EXPECT_EQ(copy->heads.head[3], 15);
    for (int32_t bad : {0, -1, INT_MIN}) {
        le::StoreU32(block.data() + m->GetControlsValuesSize(), (uint32_t)bad);
        copy->LoadPreset(block.data(), size, 1000);
        EXPECT_GE(copy->period, 1) << bad;
        EXPECT_TRUE(std::isfinite(copy->phaseIncrement)) << bad;
    }
}

TEST_F(SB12, BrokenInputsNeverLatch) {
    auto* m = Add("SB12 Ratcheting Trigger Sequencer");
    Set(m, static_cast<SB12RachetTrigSeq*>(m)->runButton, 1.f);
    ExpectRecoversFromBrokenInputs(m, 10);
}

// ---- with the mouse -----------------------------------------------------------------------

class SequencerMouse : public EditorView {
protected:
    static CPoint Centre(CView* v) {
        CRect r = v->getViewSize();
        v->localToFrame(r);
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

// Start/Pause clicked on the panel runs the internal clock; dragging a step knob of a stopped
// SB11 lights that step alone.
TEST_F(SequencerMouse, StartButtonAndStepKnob) {
    auto* trig = static_cast<SB12RachetTrigSeq*>(Add("SB12 Ratcheting Trigger Sequencer"));
    const CPoint run = Centre(trig->runButton);
    Press(run);
    Release(run);
    EXPECT_EQ(trig->runButton->getValue(), 1.f);
    trig->clockKnob->setValue(1.f);
    trig->clockKnob->Settle();
    trig->SetSampleRate(48000.f);
    for (int i = 0; i < 1201; ++i) trig->ProcessSample();
    EXPECT_EQ(trig->heads.head[3], 0);
    EXPECT_EQ(trig->stepLights[0]->getValue(), 1.f);

    auto* cv = static_cast<SB11CVSeq*>(Add("SB11 CV Sequencer"));
    CPoint p = Centre(cv->stepKnobs[9]);
    Press(p);
    p.y -= 40;
    Move(p);
    Release(p);
    EXPECT_GT(cv->stepKnobs[9]->getValue(), 0.f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cv->stepLights[i]->getValue(), i == 9 ? 1.f : 0.f) << i;
}

}  // namespace
