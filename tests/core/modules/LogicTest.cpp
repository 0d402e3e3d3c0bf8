// The logic tools: SC03 Logic Tools (its functions also driven as a plain struct).
#include <limits>

#include "TestRack.h"
#include "modules/logic/SC03Dsp.h"
#include "modules/logic/SC03LogicTools.h"

using namespace testrack;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// AND looks only at connected inputs; OR and XOR read an unconnected input as low.
TEST(SC03Functions, TruthTable) {
    struct Case {
        float a, b, c;
        bool ca, cb, cc;
        float andOut, orOut, xorOut;
    } cases[] = {
        {0, 0, 0, false, false, false, 1, 0, 0},  // nothing connected
        {1, 0, 0, true, false, false, 1, 1, 1},   // A alone, high
        {0, 0, 0, true, false, false, 0, 0, 0},   // A alone, low
        {1, 1, 1, true, true, true, 1, 1, 1},     // three highs are odd
        {1, 1, 0, true, true, true, 0, 1, 0},
        {1, 0, 1, true, true, true, 0, 1, 0},
        {0, 1, 1, true, true, true, 0, 1, 0},
        {0, 0, 1, true, true, true, 0, 1, 1},
        {0, 0, 0, true, true, true, 0, 0, 0},
        {1, 1, 0, true, true, false, 1, 1, 0},  // C ignored by AND
        {0.25f, 0.2499f, 0, true, true, false, 0, 1, 1},
        {kNaN, 1, 1, true, true, true, 0, 1, 0},  // NaN is low
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.a << " " << c.b << " " << c.c << " " << c.ca << c.cb << c.cc);
        const SC03Dsp::Outputs o = SC03Dsp::Process({c.a, c.b, c.c, c.ca, c.cb, c.cc});
        EXPECT_EQ(o.andOut, c.andOut);
        EXPECT_EQ(o.nandOut, 1 - c.andOut);
        EXPECT_EQ(o.orOut, c.orOut);
        EXPECT_EQ(o.norOut, 1 - c.orOut);
        EXPECT_EQ(o.xorOut, c.xorOut);
        EXPECT_EQ(o.xnorOut, 1 - c.xorOut);
        EXPECT_EQ(o.invA, c.a >= 0.25f ? 0.f : 1.f);
        EXPECT_EQ(o.invB, c.b >= 0.25f ? 0.f : 1.f);
        EXPECT_EQ(o.invC, c.c >= 0.25f ? 0.f : 1.f);
    }
}

class Logic : public ControlRack {};

TEST_F(Logic, PanelAndSavedOrder) {
    auto* m = static_cast<SC03LogicTools*>(Add("SC03 Logic Tools"));
    ExpectSavedPlaces({
        {m, m->orOut, 0, 0},
        {m, m->inA, 3, 3},
        {m, m->xorOut, 7, 7},
        {m, m->inC, 10, 10},
        {m, m->invCOut, 11, 11},
        {m, m->invALight, 12, -1},
        {m, m->xnorLight, 20, -1},
    });
    for (PatchPoint* in : {m->inA, m->inB, m->inC}) EXPECT_EQ(in->kind, PatchPoint::kInput);
    EXPECT_EQ(m->GetVersion(), 1000);
    EXPECT_EQ(m->clipLevel, -1.f);
    EXPECT_EQ(m->GetPresetSize(), m->GetControlsValuesSize());
    ExpectArtOnPanel(SC03LogicTools::PanelArt(), 96, 0, 0);
}

// Cables decide which inputs AND looks at; every output's LED shows the output.
TEST_F(Logic, CabledInputsDriveEveryOutputAndLed) {
    auto* m = static_cast<SC03LogicTools*>(Add("SC03 Logic Tools"));
    PatchPoint* outs[] = {m->invAOut, m->invBOut, m->invCOut, m->andOut, m->nandOut,
                          m->orOut,   m->norOut,  m->xorOut,  m->xnorOut};
    CMovieBitmapEx* lights[] = {m->invALight, m->invBLight, m->invCLight, m->andLight, m->nandLight,
                                m->orLight,   m->norLight,  m->xorLight,  m->xnorLight};
    auto* probe = Probe({m->andOut, m->orOut, m->xorOut, m->invBOut});
    Run(4);
    // Only outputs cabled: AND of no input is 1, every Inv 1.
    EXPECT_EQ(probe->values[0].back(), 1.f);
    EXPECT_EQ(probe->values[1].back(), 0.f);
    EXPECT_EQ(probe->values[2].back(), 0.f);
    EXPECT_EQ(probe->values[3].back(), 1.f);
    auto* a = Feed(m->inA, 1.f);
    Run(4);
    EXPECT_EQ(probe->values[0].back(), 1.f);
    EXPECT_EQ(probe->values[1].back(), 1.f);
    EXPECT_EQ(probe->values[2].back(), 1.f);
    Feed(m->inB, 0.f);
    Run(4);
    EXPECT_EQ(probe->values[0].back(), 0.f);  // B is connected and low
    EXPECT_EQ(probe->values[2].back(), 1.f);
    a->output->out = kNaN;
    Run(4);
    EXPECT_EQ(probe->values[1].back(), 0.f);  // NaN on A reads low
    for (int i = 0; i < 9; ++i) EXPECT_EQ(lights[i]->getValue(), outs[i]->out) << i;
}

TEST_F(Logic, BrokenInputsNeverLatch) {
    ExpectRecoversFromBrokenInputs(Add("SC03 Logic Tools"), 4);
}

}  // namespace
