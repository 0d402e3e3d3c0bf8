// The switching modules: S806 VC Sequential Switch.
#include <climits>
#include <limits>
#include <vector>

#include "TestRack.h"
#include "modules/switch/S806VCSeqSw.h"

using namespace testrack;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Truncation towards zero, then a remainder made non-negative.
TEST(S806Position, TruncatesAndWrapsIntoFourPositions) {
    struct Case {
        int step;
        double offset;
        int p;
    } cases[] = {
        {0, 0.0, 0},  {3, 0.0, 3},  {2, 0.99, 2},  {2, 1.0, 3},  {3, 1.0, 0},
        {0, -0.5, 0}, {0, -1.0, 3}, {1, -1.5, 0},  {0, -5.0, 3}, {1, 4.0, 1},
        {2, kNaN, 2}, {1, kInf, 1}, {3, -kInf, 3}, {0, 1e12, 0}, {2, -1e12, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S806VCSeqSw::Position(c.step, c.offset), c.p) << c.step << " " << c.offset;
}

class S806 : public BareRack {
protected:
    S806VCSeqSw* AddSwitch() { return static_cast<S806VCSeqSw*>(Add("S806 VC Sequential Switch")); }
    static void Pulse(S806VCSeqSw* m, PatchPoint* trig) {
        trig->in = 1.f;
        m->ProcessSample();
        trig->in = 0.f;
        m->ProcessSample();
    }
    // The selected position, read as a selector: position p's input reaches the common jack.
    static int Selected(S806VCSeqSw* m) {
        for (int p = 0; p < S806VCSeqSw::kPositions; ++p) m->positions[p]->in = 10.f + p;
        m->ProcessSample();
        int lit = -1;
        for (int p = 0; p < S806VCSeqSw::kPositions; ++p)
            if (m->lights[p]->getValue() == 1.f) {
                EXPECT_EQ(lit, -1) << "two lights";
                lit = p;
            }
        EXPECT_EQ(lit, (int)m->common->out - 10);
        return (int)m->common->out - 10;
    }
};

TEST_F(S806, PanelAndSavedOrder) {
    auto* m = AddSwitch();
    ExpectSavedPlaces({
        {m, m->cvAmount, 0, -1},
        {m, m->backIn, 1, 0},
        {m, m->resetIn, 2, 1},
        {m, m->positions[1], 3, 2},
        {m, m->positions[3], 4, 3},
        {m, m->forwardIn, 5, 4},
        {m, m->cvIn, 6, 5},
        {m, m->common, 7, 6},
        {m, m->positions[0], 8, 7},
        {m, m->positions[2], 9, 8},
        {m, m->lights[0], 10, -1},
        {m, m->lights[3], 13, -1},
    });
    EXPECT_EQ(m->GetVersion(), 1000);
    EXPECT_EQ(m->clipLevel, -1.f);
    for (PatchPoint* j :
         {m->common, m->positions[0], m->positions[1], m->positions[2], m->positions[3]})
        EXPECT_EQ(j->kind, 2);
}

// Forward wraps 3 to 0, backward 0 to 3, reset held keeps step 0 while the CV still moves
// the selection, one position per 0.25 at full depth.
TEST_F(S806, StepsResetsAndCvOffsets) {
    auto* m = AddSwitch();
    EXPECT_EQ(Selected(m), 0);
    const int forward[] = {1, 2, 3, 0, 1};
    for (int expected : forward) {
        Pulse(m, m->forwardIn);
        EXPECT_EQ(Selected(m), expected);
    }
    const int back[] = {0, 3, 2};
    for (int expected : back) {
        Pulse(m, m->backIn);
        EXPECT_EQ(Selected(m), expected);
    }
    m->cvAmount->setValue(1.f);
    m->cvIn->in = 0.25f;
    EXPECT_EQ(Selected(m), 3);
    m->cvIn->in = -0.5f;
    EXPECT_EQ(Selected(m), 0);
    m->cvIn->in = -0.25f;
    m->resetIn->in = 1.f;
    Pulse(m, m->forwardIn);  // ignored while reset is high
    EXPECT_EQ(Selected(m), 3);
    m->cvIn->in = 0.f;
    EXPECT_EQ(Selected(m), 0);
    m->resetIn->in = kNaN;  // low
    Pulse(m, m->forwardIn);
    EXPECT_EQ(Selected(m), 1);
}

// As a distributor only the selected position's output follows the common input; the others
// hold their last values.
TEST_F(S806, DistributorHoldsTheOtherOutputs) {
    auto* m = AddSwitch();
    m->common->in = 0.7f;
    m->ProcessSample();
    Pulse(m, m->forwardIn);
    m->common->in = -0.3f;
    m->ProcessSample();
    EXPECT_EQ(m->positions[0]->out, 0.7f);
    EXPECT_EQ(m->positions[1]->out, -0.3f);
    EXPECT_EQ(m->positions[2]->out, 0.f);
    EXPECT_EQ(m->positions[3]->out, 0.f);
}

// Only the knob is saved (the step is not): a load darkens the lights, and the next sample
// lights the first position.
TEST_F(S806, PatchRoundTrip) {
    auto* m = AddSwitch();
    m->cvAmount->setValue(0.4f);
    Pulse(m, m->forwardIn);
    const std::vector<uint8_t> saved = SavedPatch(bare);
    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, saved));
    auto* copy = static_cast<S806VCSeqSw*>(other.model.modules[0]);
    EXPECT_EQ(copy->cvAmount->getValue(), 0.4f);
    EXPECT_EQ(m->GetPresetSize(), m->GetControlsValuesSize());
    for (auto* light : copy->lights) EXPECT_EQ(light->getValue(), 0.f);
    EXPECT_EQ(Selected(copy), 0);
}

class Switch : public ControlRack {};

TEST_F(Switch, S806RecoversFromBrokenInputs) {
    ExpectRecoversFromBrokenInputs(Add("S806 VC Sequential Switch"), 10);
}

}  // namespace
