// The mixers: S101 Mixer, S102 Unity Mixer, S110 Dual VC Panner and S116 VC Cross Fader.
#include <cmath>

#include "TestRack.h"
#include "modules/mixers/S101Mixer.h"
#include "modules/mixers/S102UnityMixer.h"
#include "modules/mixers/S110DPan.h"
#include "modules/mixers/S116VCCrossFader.h"

using namespace testrack;

namespace {

// Drives the four mixer modules on a ControlRack, either by writing inputs and calling
// ProcessSample directly or by feeding cables and running the rack. Each case table pairs control
// settings with the outputs they should give, so the expected numbers spell out the gain laws: a
// plain sum, a pan position moved by CV times depth, and a three-input fade. Tests that reuse one
// module write every value a case reads before processing it.
class Mixers : public ControlRack {};

// Which named control sits at a saved-control index: outputs among inputs, a hidden light.
TEST_F(Mixers, SavedControlOrder) {
    auto* pan = static_cast<S110DPan*>(Add("S110 Dual VC Panner"));
    auto* xf = static_cast<S116VCCrossFader*>(Add("S116 VC Cross Fader"));
    ExpectSavedPlaces({
        {pan, pan->outR, 9, 5},
        {pan, pan->unused, 12, -1},
        {pan, pan->right2, 14, -1},
        {xf, xf->acOut, 7, 5},
    });
}

TEST_F(Mixers, PanelArtStaysOnThePanel) {
    ExpectArtOnPanel(S102UnityMixer::PanelArt(), 48, 0, 0);
    ExpectArtOnPanel(S110DPan::PanelArt(), 96, 0, 0);
    ExpectArtOnPanel(S116VCCrossFader::PanelArt(), 96, 4, 3);
}

TEST_F(Mixers, UnityMixerSums) {
    auto* mix = static_cast<S102UnityMixer*>(Add("S102 Unity Mixer"));
    struct Case {
        float in[4], out;
    } cases[] = {{{0, 0.3f, 0, 0}, 0.3f}, {{1, 1, 1, 1}, 4}, {{0.5f, -0.25f, 0.125f, -1}, -0.625f}};
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) mix->inputs[i]->in = c.in[i];
        mix->ProcessSample();
        EXPECT_FLOAT_EQ(mix->output->out, c.out);
    }
}

TEST_F(Mixers, PannerGains) {
    auto* pan = static_cast<S110DPan*>(Add("S110 Dual VC Panner"));
    // Channel 1's position is pan1 + depth1 × cv1, with left gain 1 - position and right gain
    // equal to the position. For example, pan 0.5 with CV -0.25 gives 0.25, so the left gain is
    // 0.75 and the right 0.25. Channel 2 keeps its initial centre pan, so in2 = 0.2 adds 0.1 to
    // each side. The channel-1 lights show the gains clamped to 0..1.
    struct Case {
        float pan1, depth1, cv1, in1, in2;
        float left, right;
        float ledL1, ledR1;
    } cases[] = {
        // Initial settings: each input at half level on both sides.
        {0.5f, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f},
        {0.5f, 0, 0, 0.4f, 0.2f, 0.3f, 0.3f, 0.5f, 0.5f},
        {0.f, 0, 0, 1, 0, 1, 0, 1, 0},
        {1.f, 0, 0, 1, 0, 0, 1, 0, 1},
        {0.5f, 1, -0.25f, 1, 0, 0.75f, 0.25f, 0.75f, 0.25f},
        // A CV beyond the end: the far side's gain turns negative (inverted).
        {1.f, 1, 0.5f, 1, 0, -0.5f, 1.5f, 0, 1},
    };
    for (const auto& c : cases) {
        Set(pan, pan->pan1, c.pan1);
        Set(pan, pan->depth1, c.depth1);
        pan->cv1->in = c.cv1;
        pan->in1->in = c.in1;
        pan->in2->in = c.in2;
        pan->ProcessSample();
        EXPECT_FLOAT_EQ(pan->outL->out, c.left) << c.pan1 << " " << c.cv1;
        EXPECT_FLOAT_EQ(pan->outR->out, c.right) << c.pan1 << " " << c.cv1;
        EXPECT_FLOAT_EQ(pan->left1->getValue(), c.ledL1);
        EXPECT_FLOAT_EQ(pan->right1->getValue(), c.ledR1);
        // Channel 1 never moves channel 2's light, which stays at 0.5, or the unused light.
        EXPECT_FLOAT_EQ(pan->right2->getValue(), 0.5f);
        EXPECT_EQ(pan->unused->getValue(), 0.f);
    }
}

TEST_F(Mixers, CrossFaderGains) {
    auto* xf = static_cast<S116VCCrossFader*>(Add("S116 VC Cross Fader"));
    xf->inA->in = 1;
    xf->inB->in = 10;
    xf->inC->in = 100;
    // Out fades A to B over the first half of the knob and B to C over the second, while AC Out
    // fades A to C over the whole range. At 0.25, out is 0.5·1 + 0.5·10 = 5.5 and AC is 0.75·1 +
    // 0.25·100 = 25.75. The CV times depth adds to the fade, and the result is limited to 0..1.
    struct Case {
        float fade, depth, cv;
        float out, ac;
    } cases[] = {
        {0, 0, 0, 1, 1},              // A on both
        {0.5f, 0, 0, 10, 50.5f},      // B alone; A,C average
        {1, 0, 0, 100, 100},          // C on both
        {0.25f, 0, 0, 5.5f, 25.75f},  // halfway A to B
        {0.75f, 0, 0, 55, 75.25f},
        {0, 1, 0.5f, 10, 50.5f},  // the CV moves the fade
        {0.5f, 1, 2, 100, 100},   // limited to the ends
        {0.5f, 1, -2, 1, 1},
    };
    for (const auto& c : cases) {
        Set(xf, xf->fade, c.fade);
        Set(xf, xf->depth, c.depth);
        xf->cvIn->in = c.cv;
        xf->ProcessSample();
        EXPECT_FLOAT_EQ(xf->output->out, c.out) << c.fade << " " << c.cv;
        EXPECT_FLOAT_EQ(xf->acOut->out, c.ac) << c.fade << " " << c.cv;
    }
}
TEST_F(Mixers, S101Laws) {
    struct Case {
        float law, knobs, master;
        float perInput;
    } cases[] = {{0.f, 0.5f, 0.5f, 0.25f},
                 {1.f, 0.5f, 0.5f, 0.125f},
                 {0.5f, 0.5f, 0.5f, 0.25f},
                 {1.f, 1.f, 1.f, 1.f}};
    // Each case uses a fresh module, deleted at its end, so one case's settings and feeds never
    // carry into the next. With the same knobs, law 0.5 gives the level of law 0 and law 1 gives
    // half of it.
    for (const auto& c : cases) {
        auto* mix = static_cast<S101Mixer*>(Add("S101 Mixer"));
        Set(mix, mix->law, c.law);
        for (auto* k : mix->levels) Set(k, c.knobs);
        Set(mix->master, c.master);
        Feed(mix->inputs[2], 1.f);
        Run(2);
        EXPECT_FLOAT_EQ(mix->output->out, c.perInput) << c.law;  // unconnected inputs add 0
        // Four inputs at 1 then give four times the single-input level.
        for (int i : {0, 1, 3}) Feed(mix->inputs[i], 1.f);
        Run(2);
        EXPECT_FLOAT_EQ(mix->output->out, 4 * c.perInput) << c.law;  // nothing limits it
        editor->Model().DeleteModule(mix);
    }
}

TEST_F(Mixers, BrokenInputsNeverLatch) {
    ExpectRecoversFromBrokenInputs(Add("S101 Mixer"), 2000);
}

}  // namespace
