// The amplifiers: S400 Dual VCA, S401 Multi db VCA/Attenuator and S404 VCA.
#include <cmath>
#include <cstring>
#include <limits>

#include "TestRack.h"
#include "modules/amplifiers/S400DVCA.h"
#include "modules/amplifiers/S401VCAAtn.h"
#include "modules/amplifiers/S404VCA.h"

using namespace testrack;

namespace {

class Amplifiers : public ControlRack {};

// Which named control sits at a saved-control index: the lights come after the screws.
TEST_F(Amplifiers, SavedControlOrder) {
    auto* vca = static_cast<S400DVCA*>(Add("S400 Dual VCA"));
    auto* atn = static_cast<S401VCAAtn*>(Add("S401 Multi db VCA/Attenuator"));
    ExpectSavedPlaces({
        {vca, vca->clip1.led, 8, -1},
        {atn, atn->gainKnob, 5, -1},
        {atn, atn->clip1.led, 8, -1},
    });
}

TEST_F(Amplifiers, PanelArtStaysOnThePanel) {
    ExpectArtOnPanel(S400DVCA::PanelArt(), 48, 0, 1);
    ExpectArtOnPanel(S401VCAAtn::PanelArt(), 48, 5, 0);
}

TEST_F(Amplifiers, DualVcaLawAndCvRouting) {
    auto* vca = static_cast<S400DVCA*>(Add("S400 Dual VCA"));
    struct Case {
        bool secondCv;
        float cv1, cv2, out1, out2;
    } cases[] = {
        // One CV: positive opens channel 1 at 2 x CV, negative channel 2 at -2 x CV.
        {false, 0.5f, 0, 0.3f, 0},
        {false, -0.5f, 0, 0, 0.2f},
        {false, 0.f, 0, 0, 0},
        {false, -0.25f, 0.9f, 0, 0.1f},  // CV 2 without a cable is not read
        // Two CVs: each channel opens only for its own positive CV.
        {true, 0.5f, 0.25f, 0.3f, 0.1f},
        {true, -0.5f, 0.5f, 0, 0.2f},
        {true, 0.5f, -0.5f, 0.3f, 0},
    };
    vca->in1->in = 0.3f;
    vca->in2->in = 0.2f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondCv << " " << c.cv1 << " " << c.cv2);
        if (c.secondCv && vca->cv2->numCables == 0) Plug(vca->cv2);
        vca->cv1->in = c.cv1;
        vca->cv2->in = c.cv2;
        vca->ProcessSample();
        EXPECT_FLOAT_EQ(vca->out1->out, c.out1);
        EXPECT_FLOAT_EQ(vca->out2->out, c.out2);
    }
}

TEST_F(Amplifiers, VcaAttenuatorGainSteps) {
    auto* atn = static_cast<S401VCAAtn*>(Add("S401 Multi db VCA/Attenuator"));
    struct Case {
        float knob, cv, in, out;
    } cases[] = {
        {0.5f, 0.5f, 0.4f, 0.2f},  // 0 dB
        {0.f, 1.f, 0.4f, 0.1f},    // -12 dB
        {0.3f, 1.f, 0.4f, 0.2f},   // -6 dB
        {0.76f, 1.f, 0.4f, 0.8f},  // +6 dB
        {0.74f, 1.f, 0.4f, 0.4f},  // 0.74 is still the middle step
        {1.f, 0.5f, 0.4f, 0.8f},   // +12 dB
        {1.f, 0.f, 0.4f, 0.f},     // no CV: closed whatever the knob
        {1.f, -0.5f, 0.4f, 0.f},
    };
    for (const auto& c : cases) {
        Set(atn, atn->gainKnob, c.knob);
        atn->cvIn->in = c.cv;
        atn->in1->in = c.in;
        atn->in2->in = -c.in;
        atn->ProcessSample();
        EXPECT_FLOAT_EQ(atn->out1->out, c.out) << c.knob << " " << c.cv;
        EXPECT_FLOAT_EQ(atn->out2->out, -c.out) << c.knob << " " << c.cv;
    }
}

// Outputs stop at the clip level; the LED lights at once and goes off 200 ms after the last
// limited sample.
TEST_F(Amplifiers, ClipLimitAndLed) {
    auto* atn = static_cast<S401VCAAtn*>(Add("S401 Multi db VCA/Attenuator"));
    Set(atn, atn->gainKnob, 1);  // x4
    atn->cvIn->in = 1;
    atn->in1->in = 1;  // exactly the clip level: not limited
    atn->ProcessSample();
    EXPECT_EQ(atn->out1->out, 4.f);
    EXPECT_EQ(atn->clip1.led->getValue(), 0.f);
    atn->in1->in = 1.1f;
    atn->in2->in = -2;
    atn->ProcessSample();
    EXPECT_EQ(atn->out1->out, 4.f);
    EXPECT_EQ(atn->out2->out, -4.f);
    EXPECT_EQ(atn->clip1.led->getValue(), 1.f);
    EXPECT_EQ(atn->clip2.led->getValue(), 1.f);
    atn->in1->in = 0;
    atn->in2->in = 0;
    const int hold = (int)(0.2 * 48000);
    for (int i = 0; i < hold - 1; ++i) atn->ProcessSample();
    EXPECT_EQ(atn->clip1.led->getValue(), 1.f);
    atn->ProcessSample();
    EXPECT_EQ(atn->clip1.led->getValue(), 0.f);
    EXPECT_EQ(atn->clip2.led->getValue(), 0.f);

    // A lower clip level from the menu, and a NaN landing on its bound.
    auto* vca = static_cast<S400DVCA*>(Add("S400 Dual VCA"));
    vca->clipLevel = 0.5f;
    vca->cv1->in = 1;
    vca->in1->in = 0.3f;
    vca->ProcessSample();
    EXPECT_EQ(vca->out1->out, 0.5f);
    vca->in1->in = std::numeric_limits<float>::quiet_NaN();
    vca->ProcessSample();
    EXPECT_EQ(vca->out1->out, -0.5f);
    // The hold follows the sample rate.
    vca->SetSampleRate(96000);
    EXPECT_EQ(vca->clip1.hold, 19200);
    EXPECT_EQ(vca->clip2.hold, 19200);
}

// ---- S404 VCA --------------------------------------------------------------------------------

class AmplifiersS404 : public Amplifiers {
protected:
    void SetUp() override {
        Amplifiers::SetUp();
        vca = static_cast<S404VCA*>(Add("S404 VCA"));
        in1 = Feed(vca->input1);
        in2 = Feed(vca->input2);
        cv = Feed(vca->cvIn);
        fade = Feed(vca->crossfadeIn);
    }
    S404VCA* vca;
    HoldModule *in1, *in2, *cv, *fade;
};

TEST_F(AmplifiersS404, GainLaws) {
    struct Case {
        float law, c, depth, amp;
        float gain;
    } cases[] = {
        {0.f, 0.5f, 1, 0, 10}, {0.f, 0, 0, 1, 20},      {0.f, -1.f, 1, 0.5f, 0},
        {0.5f, 0.5f, 1, 0, 5}, {0.5f, -0.5f, 1, 1, 15}, {1.f, 0.5f, 1, 0, 15},
        {1.f, -0.5f, 1, 1, 5}, {0.f, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Set(vca, vca->law, c.law);
        Set(vca->cvDepth, c.depth);
        Set(vca->amp, c.amp);
        cv->output->out = c.c;
        in1->output->out = 0.01f;
        in2->output->out = -0.02f;
        fade->output->out = 0;
        Run(3);
        EXPECT_NEAR(vca->out1->out, 0.005f * c.gain, 1e-5) << c.law << " " << c.c;
        EXPECT_NEAR(vca->out2->out, -0.01f * c.gain, 1e-5) << c.law << " " << c.c;
        EXPECT_NEAR(vca->mixOut->out, -0.0025f * c.gain, 1e-5) << c.law << " " << c.c;
    }
}

TEST_F(AmplifiersS404, ClipLimitAndLedHold) {
    Set(vca->amp, 1.f);  // G = 20
    in1->output->out = 0.25f;
    Run(3);
    EXPECT_FLOAT_EQ(vca->out1->out, 2.5f);
    EXPECT_EQ(vca->clip.led->getValue(), 0.f);
    in1->output->out = 1.f;
    in2->output->out = -1.f;
    Run(3);
    EXPECT_EQ(vca->out1->out, 4.f);
    EXPECT_EQ(vca->out2->out, -4.f);
    EXPECT_EQ(vca->clip.led->getValue(), 1.f);
    in1->output->out = 0.f;
    in2->output->out = 0.f;
    Run(1);  // the last limited sample
    Run(9600 - 1);
    EXPECT_EQ(vca->clip.led->getValue(), 1.f);
    Run(2);
    EXPECT_EQ(vca->clip.led->getValue(), 0.f);

    vca->SetClipLevel(2.f);  // +6 dB FS
    in1->output->out = 1.f;
    Run(2);
    EXPECT_EQ(vca->out1->out, 2.f);
}

TEST_F(AmplifiersS404, Crossfade) {
    Set(vca->amp, 1.f);
    in1->output->out = 0.01f;  // Out1 0.1
    in2->output->out = 0.03f;  // Out2 0.3
    struct Case {
        float x, mix;
    } cases[] = {{-1, 0.1f}, {1, 0.3f}, {0, 0.2f}, {2, 0.4f}};
    for (const auto& c : cases) {
        fade->output->out = c.x;
        Run(2);
        EXPECT_NEAR(vca->mixOut->out, c.mix, 1e-6) << c.x;
    }
}

TEST_F(Amplifiers, BrokenInputsNeverLatch) {
    ExpectRecoversFromBrokenInputs(Add("S404 VCA"), 2000);
}

}  // namespace
