// The effects: S605 RM/AM and S606 VC Ring Modulator.
#include <cmath>

#include "TestRack.h"
#include "modules/effects/S605RMAM.h"
#include "modules/effects/S606VCRingMod.h"

using namespace testrack;

namespace {

class Effects : public ControlRack {};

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

// ---- all of them ------------------------------------------------------------------------------

const char* const kNames[] = {"S605 RM/AM", "S606 VC Ring Modulator"};

TEST_F(Effects, BrokenInputsNeverLatch) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        ExpectRecoversFromBrokenInputs(Add(name), 2000);
    }
}

}  // namespace
