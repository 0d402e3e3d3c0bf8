// The effects: S605 RM/AM, S606 VC Ring Modulator, S607 Aliasing Waveshaper and S609 VC Bit
// Crusher.
#include <cmath>

#include "TestRack.h"
#include "modules/effects/S605RMAM.h"
#include "modules/effects/S606VCRingMod.h"
#include "modules/effects/S607AliasingWaveshaper.h"
#include "modules/effects/S609VCBitCrusher.h"

using namespace testrack;

namespace {

class Effects : public ControlRack {};

TEST_F(Effects, PanelArtStaysOnThePanel) {
    ExpectArtOnPanel(S605RMAM::PanelArt(), 48, 0, 0);
    ExpectArtOnPanel(S606VCRingMod::PanelArt(), 96, 0, 0);
    ExpectArtOnPanel(S607AliasingWaveshaper::PanelArt(), 96, 0, 0);
    ExpectArtOnPanel(S609VCBitCrusher::PanelArt(), 96, 0, 0);
}

// ---- S605 RM/AM -------------------------------------------------------------------------------

TEST_F(Effects, RingAndAmplitudeModulation) {
    auto* m = static_cast<S605RMAM*>(Add("S605 RM/AM"));
    Plug(m->carrier);
    Plug(m->modulator);
    // AM Out is only computed while cabled.
    m->carrier->in = 0.5f;
    m->modulator->in = 0.5f;
    m->ProcessSample();
    EXPECT_EQ(m->rmOut->out, 0.25f);
    EXPECT_EQ(m->amOut->out, 0.f);
    Probe({m->amOut});
    struct Case {
        float c, mod, rm, am;
        bool lit;
    } cases[] = {
        {1, -1, -1, 0, false},
        {0.5f, 0.5f, 0.25f, 0.75f, false},
        {3, 2, 4, 4, true},  // both limited to the clip level 4
        {-3, 2, -4, -4, true},
    };
    for (const auto& c : cases) {
        m->clip.counter = 0;
        m->clip.led->setValue(0);
        m->carrier->in = c.c;
        m->modulator->in = c.mod;
        m->ProcessSample();
        EXPECT_EQ(m->rmOut->out, c.rm) << c.c << " " << c.mod;
        EXPECT_EQ(m->amOut->out, c.am) << c.c << " " << c.mod;
        EXPECT_EQ(m->clip.led->getValue(), c.lit ? 1.f : 0.f) << c.c << " " << c.mod;
    }
}

// ---- S606 VC Ring Modulator -------------------------------------------------------------------

TEST_F(Effects, RingModulatorLevelsFadeTowardsOne) {
    auto* m = static_cast<S606VCRingMod*>(Add("S606 VC Ring Modulator"));
    Probe({m->plusCarrierOut});
    struct Case {
        float a0, b0, ka, carCv, car, mod, rm;
    } cases[] = {
        {1, 1, 0, 0, 0.5f, -0.6f, -0.3f},     // both at 1: the plain product
        {1, 0, 0, 0, 0.7f, -0.6f, 0.7f},      // modulator level 0: the carrier passes
        {0, 1, 0, 0, 0.7f, -0.6f, -0.6f},     // carrier level 0: the modulator passes
        {0, 0, 0, 0, 0.7f, -0.6f, 0},         // both 0: silence
        {0, 1, 1, 1, 0.5f, -0.6f, -0.3f},     // the carrier CV opens the carrier level to 1
        {0.5f, 1, 0, 0, 0.5f, 0.5f, 0.375f},  // (0.5) * (0.25 + 0.5) - 1 + 1
    };
    for (const auto& c : cases) {
        Set(m->carrierLevel, c.a0);
        Set(m->modulatorLevel, c.b0);
        Set(m->carrierAmount, c.ka);
        m->carrierCv->in = c.carCv;
        m->carrierIn->in = c.car;
        m->modulatorIn->in = c.mod;
        m->ProcessSample();
        EXPECT_FLOAT_EQ(m->rmOut->out, c.rm) << c.a0 << " " << c.b0;
        EXPECT_FLOAT_EQ(m->plusCarrierOut->out, c.rm + c.car) << c.a0 << " " << c.b0;
    }
    // The ring output takes the limit before the carrier is added.
    Set(m->carrierLevel, 1);
    Set(m->modulatorLevel, 1);
    Set(m->carrierAmount, 0);
    m->carrierIn->in = 3;
    m->modulatorIn->in = 3;
    m->ProcessSample();
    EXPECT_EQ(m->rmOut->out, 4.f);
    EXPECT_EQ(m->plusCarrierOut->out, 4.f);
    EXPECT_EQ(m->clip.led->getValue(), 1.f);
}

// ---- S607 Aliasing Waveshaper -----------------------------------------------------------------

TEST_F(Effects, WaveshaperScalesBeyondTheThreshold) {
    auto* m = static_cast<S607AliasingWaveshaper*>(Add("S607 Aliasing Waveshaper"));
    const float unity = 0.25f * 3.9999f;  // Amp at the centre
    struct Case {
        float hard, plus, minus, in, out;
    } cases[] = {
        {0, 1, 1, 0.8f, 0.8f * unity},         // factors of 1: unchanged
        {0, 0.5f, 1, 0.9f, 0.5f},              // Soft, factor 0: flat at Div
        {1, 0.5f, 1, 0.9f, 0},                 // Hard, factor 0: silent above Div
        {0, 1, 0, -0.9f, 0.9f * unity - 1.f},  // Soft, factor -1 below: mirrored
        {1, 1, 0, -0.9f, 0.9f * unity},        // Hard, factor -1: inverted
        {1, 0.75f, 1, 0.4f, 0.4f * unity},     // inside the threshold: passes
        {0, 0.75f, 1, 0.7f, 0.5f * (0.7f * unity - 0.5f) + 0.5f},
    };
    for (const auto& c : cases) {
        Set(m, m->mode, c.hard);
        Set(m->plusA, c.plus);
        Set(m->minusA, c.minus);
        m->input->in = c.in;
        m->ProcessSample();
        EXPECT_NEAR(m->output->out, c.out, 1e-6) << c.hard << " " << c.plus << " " << c.in;
    }
    // Amp: silence at 0, +12 dB (then the clip level) at 1.
    Set(m, m->mode, 0);
    Set(m->plusA, 1);
    Set(m->amp, 1);
    m->input->in = 0.25f;
    m->ProcessSample();
    EXPECT_NEAR(m->output->out, 0.25f * 3.9999f, 1e-6);
    m->input->in = 2;
    m->ProcessSample();
    EXPECT_EQ(m->output->out, 4.f);
    Set(m->amp, 0);
    m->ProcessSample();
    EXPECT_EQ(m->output->out, 0.f);
}

// A cable on +A CV makes the knob a scaler of the CV; one on Div CV scales the threshold.
TEST_F(Effects, WaveshaperCvsReplaceTheKnobLaws) {
    auto* m = static_cast<S607AliasingWaveshaper*>(Add("S607 Aliasing Waveshaper"));
    const float unity = 0.25f * 3.9999f;
    m->input->in = 0.9f;
    Set(m->plusA, 0.5f);
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->output->out, 0.5f);  // the knob law: factor 0
    Plug(m->plusCv);
    m->plusCv->in = 3;
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->output->out, 1.5f * (0.9f * unity - 0.5f) + 0.5f);  // factor 3 * 0.5
    Plug(m->divCv);
    m->divCv->in = 0.5f;  // threshold 0.25
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->output->out, 1.5f * (0.9f * unity - 0.25f) + 0.25f);
    editor->Model().DisconnectAll(m->plusCv);
    editor->Model().DisconnectAll(m->divCv);
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->output->out, 0.5f);
}

// ---- S609 VC Bit Crusher ----------------------------------------------------------------------

// Drives the struct with a steady input until the envelope settles; returns the last output.
float Crush(S609Dsp& d, double x, double bias, double step, int samples) {
    float y = 0;
    for (int i = 0; i < samples; ++i) d.Process({x, 1.0, bias, step}, y);
    return y;
}

TEST(BitCrusher, QuantisesWithAStepThatFollowsTheEnvelope) {
    struct Case {
        double x, bias, step, out;
    } cases[] = {
        {0.7, 0, 0, 0.7},       // step 0: unquantised
        {0.7, 0, 0.4, 0.56},    // step 0.28: trunc(2.5) * 0.28
        {0.7, 0, 0.3, 0.63},    // step 0.21: trunc(3.33) * 0.21
        {-0.7, 0, 0.3, -0.63},  // truncation towards zero
        {0.7, 0.1, 0.3, 0.56},  // offset 0.07: trunc(3.67) * 0.21 - 0.07
    };
    for (const auto& c : cases) {
        S609Dsp d;
        d.SetRate(48000, 48000);
        d.SetSpeed(1);
        EXPECT_NEAR(Crush(d, c.x, c.bias, c.step, 48000), c.out, 1e-4) << c.x << " " << c.step;
    }
}

// At SR 0 a value is held for 100 host samples, whatever the oversampling.
TEST(BitCrusher, HoldFollowsTheHostRate) {
    for (int factor : {1, 4}) {
        S609Dsp d;
        d.SetRate(48000.f * factor, 48000);
        d.SetSpeed(1);
        int updates = 0, first = -1, second = -1;
        float y = 0;
        for (int i = 0; i < 1000 * factor; ++i) {
            if (d.Process({0.5, 0, 0, 0}, y)) {
                if (updates == 0) first = i;
                if (updates == 1) second = i;
                ++updates;
            }
        }
        EXPECT_NEAR(second - first, 100 * factor, 1) << factor;
        EXPECT_NEAR(updates, 10, 1) << factor;
    }
}

TEST(BitCrusher, BrokenInputResetsTheEnvelope) {
    S609Dsp d;
    d.SetRate(48000, 48000);
    d.SetSpeed(1);
    float y = 0;
    d.Process({NAN, 1, 0, 0.4}, y);
    d.Process({INFINITY, 1, 0, 0.4}, y);
    EXPECT_NEAR(Crush(d, 0.7, 0, 0.4, 48000), 0.56f, 1e-4);
}

TEST_F(Effects, BitCrusherBiasCvReplacesTheBiasLaw) {
    auto* m = static_cast<S609VCBitCrusher*>(Add("S609 VC Bit Crusher"));
    Set(m, m->speed, 1);
    Set(m->step, 0.3f);
    auto settle = [&] {
        for (int i = 0; i < 48000; ++i) {
            m->audioIn->in = 0.7f;
            m->ProcessSample();
        }
        return m->output->out;
    };
    EXPECT_NEAR(settle(), 0.63f, 1e-4);  // Bias 0.5: no offset
    Set(m->bias, 0.55f);
    EXPECT_NEAR(settle(), 0.56f, 1e-4);  // offset 0.07: trunc(3.67) * 0.21 - 0.07
    Plug(m->biasCv);
    m->biasCv->in = 0;
    EXPECT_NEAR(settle(), 0.63f, 1e-4);  // the CV times the knob: no offset
    EXPECT_EQ(m->clipLevel, -1.f);
}

// ---- all of them ------------------------------------------------------------------------------

const char* const kNames[] = {"S605 RM/AM", "S606 VC Ring Modulator", "S607 Aliasing Waveshaper",
                              "S609 VC Bit Crusher"};

TEST_F(Effects, BrokenInputsNeverLatch) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        ExpectRecoversFromBrokenInputs(Add(name), 2000);
    }
}

class BareEffects : public BareRack {};

// Controls away from their defaults come back from a patch and reach the cached mode.
TEST_F(BareEffects, SavedAndLoaded) {
    for (const char* name : kNames) ASSERT_TRUE(Add(name)) << name;
    auto* shaper = Find<S607AliasingWaveshaper>(bare, kNames[2]);
    shaper->mode->setValue(1);
    shaper->ValueChanged(shaper->mode);
    shaper->plusA->setValue(0.5f);
    auto* crusher = Find<S609VCBitCrusher>(bare, kNames[3]);
    crusher->step->setValue(0.25f);
    const std::vector<uint8_t> first = SavedPatch(bare);

    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, first));
    EXPECT_TRUE(SameBytes(SavedPatch(other), first));
    for (const char* name : kNames) EXPECT_TRUE(Find<Module>(other, name)) << name;
    auto* shaper2 = Find<S607AliasingWaveshaper>(other, kNames[2]);
    ASSERT_TRUE(shaper2);
    // Hard with factor 0: silent above Div.
    shaper2->input->in = 0.9f;
    shaper2->ProcessSample();
    EXPECT_EQ(shaper2->output->out, 0.f);
    EXPECT_EQ(Find<S609VCBitCrusher>(other, kNames[3])->step->getValue(), 0.25f);
}

}  // namespace
