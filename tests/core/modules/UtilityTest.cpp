// The utilities: SE01 Sample Delay and SE10 Dual Volt Meter.
#include <cmath>
#include <cstring>
#include <numbers>

#include "TestRack.h"
#include "modules/utility/SE01SampleDelay.h"
#include "modules/utility/SE10Dsp.h"
#include "modules/utility/SE10DualVoltMeter.h"

using namespace testrack;

namespace {

class Utility : public ControlRack {
protected:
    SE01SampleDelay* Delay() { return static_cast<SE01SampleDelay*>(Add("SE01 Sample Delay")); }
    SE10DualVoltMeter* Meter() {
        return static_cast<SE10DualVoltMeter*>(Add("SE10 Dual Volt Meter"));
    }
    static void Press(Module* m, CKickButtonEx* b) {
        Set(m, b, 1.f);
        Set(m, b, 0.f);  // the release does nothing
    }
    // The reading a meter's displays show.
    static double Shown(SE10DualVoltMeter* m, int k) {
        return m->integer[k]->getValue() + std::trunc(m->thousandths[k]->getValue()) / 1000.0;
    }
};

// ---- SE01 Sample Delay ------------------------------------------------------------------------

// An impulse comes out Samples - 1 samples later (the output cable adds the last one).
TEST_F(Utility, SampleDelayDelaysByTheDisplayLessOne) {
    for (int samples : {1, 2, 7, 99}) {
        SCOPED_TRACE(samples);
        auto* m = Delay();
        Set(m, m->samples, (float)samples);
        EXPECT_EQ(m->Length(), samples - 1);
        int seenAt = -1;
        for (int t = 0; t < 120; ++t) {
            m->in->in = t == 0 ? 1.f : 0.f;
            m->ProcessSample();
            if (m->out->out != 0.f) {
                EXPECT_EQ(seenAt, -1) << "a second echo at " << t;
                seenAt = t;
            }
        }
        EXPECT_EQ(seenAt, samples - 1);
    }
}

TEST_F(Utility, SampleDelayButtonsStepAndWrap) {
    auto* m = Delay();
    struct Case {
        float from;
        bool up;
        float to;
        int length;
    } cases[] = {{1, true, 2, 1},  {98, true, 99, 98}, {99, true, 1, 0},
                 {2, false, 1, 0}, {1, false, 99, 98}, {50, false, 49, 48}};
    for (const auto& c : cases) {
        Set(m, m->samples, c.from);
        Press(m, c.up ? m->up : m->down);
        EXPECT_EQ(m->samples->getValue(), c.to) << c.from << (c.up ? " up" : " down");
        EXPECT_EQ(m->Length(), c.length) << c.from;
    }
}

// Shortening the delay while the ring position lies past the new end restarts it at the
// front: the new delay holds from the next lap on and no old sample leaks out twice.
TEST_F(Utility, SampleDelayShortenedWhileRunning) {
    auto* m = Delay();
    Set(m, m->samples, 60);
    for (int t = 0; t < 150; ++t) {
        m->in->in = (float)t;
        m->ProcessSample();
    }
    Set(m, m->samples, 4);  // three samples through the ring
    std::vector<float> out;
    for (int t = 150; t < 170; ++t) {
        m->in->in = (float)t;
        m->ProcessSample();
        out.push_back(m->out->out);
    }
    for (int t = 3; t < 20; ++t) EXPECT_EQ(out[t], 150.f + t - 3) << t;
}

// ---- SE10 Dual Volt Meter ---------------------------------------------------------------------

// Over ten seconds: the counter carries its remainder, so no reading is lost or gained.
TEST(SE10, ReadingsPerSecondFollowTheSpeed) {
    struct Case {
        float speed;
        int factor;
        double perSecond;
    } cases[] = {{0, 1, 2}, {0.5f, 1, 5.25}, {1, 1, 15}, {0, 4, 2}, {1, 4, 15}};
    for (const auto& c : cases) {
        SE10Dsp d;
        d.SetRate(44100.f, c.factor);
        d.SetSpeed(c.speed);
        int readings = 0;
        const float in[2] = {0.1f, 0.2f};
        float out[2] = {0, 0};
        for (int i = 0; i < 441000 * c.factor; ++i) readings += (d.Process(in, out, 0.0) & 1);
        EXPECT_NEAR(readings, 10 * c.perSecond, 1) << c.speed << " x" << c.factor;
    }
}

TEST(SE10, ReadoutTruncatesAndLimits) {
    struct Case {
        double v;
        float integer, thousandths;
    } cases[] = {{0, 0, 0},    {1.2345, 1, 234},   {0.5, 0, 500}, {9.875, 9, 875}, {9.999, 9, 999},
                 {12, 9, 999}, {INFINITY, 9, 999}, {-1e10, 0, 0}, {NAN, 0, 0}};
    for (const auto& c : cases) {
        float i = -1, t = -1;
        SE10Dsp::Readout(c.v, i, t);
        EXPECT_EQ(i, c.integer) << c.v;
        EXPECT_EQ(t, c.thousandths) << c.v;
    }
}

// A DC reading is the window's sum times increment / threshold: the mean over the samples the
// window really held, plus the carried magnitude scaled the same way.
TEST(SE10, DcReadingIsTheScaledWindowSum) {
    SE10Dsp d;
    d.SetRate(1000.f, 1);
    d.SetSpeed(0);  // increment 2 / 1000: a window of 500 samples
    const float in[2] = {-0.25f, 0.f};
    float out[2] = {0, 0};
    int n = 0;
    unsigned r = 0;
    while (!(r & 1)) {
        r = d.Process(in, out, 0.0);
        ++n;
    }
    EXPECT_EQ(n, 500);
    EXPECT_NEAR(d.meter[0].reading, 500 * 0.25 * 0.002, 1e-12);
    EXPECT_EQ(d.meter[0].sign, 0.f);
    EXPECT_EQ(d.meter[1].reading, 0.0);
    EXPECT_EQ(d.meter[1].sign, 0.5f);
    const double first = d.meter[0].reading;
    for (r = 0; !(r & 1);) r = d.Process(in, out, 0.0);
    EXPECT_NEAR(d.meter[0].reading, std::fabs(first - 500 * 0.25) * 0.002, 1e-9);
}

// Every sample ends a window at a rate this low, so no AC window holds a sample: it reads 0.
TEST(SE10, EmptyAcWindowReadsZero) {
    SE10Dsp d;
    d.SetRate(1.f, 1);
    d.SetMode(0, false);
    const float in[2] = {0.7f, 0.f};
    float out[2] = {0, 0};
    ASSERT_TRUE(d.Process(in, out, 0.0) & 1);
    float i = -1, t = -1;
    SE10Dsp::Readout(d.meter[0].reading, i, t);
    EXPECT_EQ(i, 0.f);
    EXPECT_EQ(t, 0.f);
}

TEST_F(Utility, VoltMeterDcShowsSignAndMagnitude) {
    auto* m = Meter();
    Plug(m->in[0]);
    Plug(m->in[1]);
    for (int i = 0; i < 30000; ++i) {
        m->in[0]->in = -0.25f;
        m->in[1]->in = 0.f;
        m->ProcessSample();
    }
    EXPECT_EQ(m->sign[0]->getValue(), 0.f);
    EXPECT_NEAR(Shown(m, 0), 0.25, 0.0015);
    EXPECT_EQ(m->sign[1]->getValue(), 0.5f);
    EXPECT_EQ(Shown(m, 1), 0.0);
    EXPECT_EQ(m->dcOut[0]->out, 0.f);  // DC mode leaves DC Out alone
}

TEST_F(Utility, VoltMeterAcShowsHalfTheSpanAndPassesTheOffset) {
    auto* m = Meter();
    Plug(m->in[0]);
    Plug(m->in[1]);
    Set(m, m->mode[0], 1);
    Set(m, m->mode[1], 1);
    const double w = 2 * std::numbers::pi * 441.0 / m->sampleRate;
    for (int i = 0; i < 40000; ++i) {
        m->in[0]->in = (float)(0.2 + 0.5 * std::sin(w * i));
        // A slow ramp: half the rise within one window.
        m->in[1]->in = (float)(i * 1e-5);
        m->ProcessSample();
    }
    EXPECT_NEAR(Shown(m, 0), 0.5, 0.002);
    EXPECT_EQ(m->sign[0]->getValue(), 1.f);
    EXPECT_NEAR(m->dcOut[0]->out, 0.2, 0.02);
    const double window = m->sampleRate / 5.25;
    EXPECT_NEAR(Shown(m, 1), (window - 1) * 1e-5 / 2, 0.0015);
    EXPECT_NEAR(m->dcOut[1]->out, 40000 * 1e-5, 0.02);
}

// The last cable away clears the readouts; the first one back restarts the meters.
TEST_F(Utility, VoltMeterCablesClearAndRestart) {
    auto* m = Meter();
    auto* feed = Feed(m->in[0], -0.5f);
    Run(30000);
    EXPECT_EQ(m->sign[0]->getValue(), 0.f);
    EXPECT_GT(m->integer[0]->getValue() + m->thousandths[0]->getValue(), 0.f);
    editor->Model().DisconnectAll(m->in[0]);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(m->integer[k]->getValue(), 0.f);
        EXPECT_EQ(m->thousandths[k]->getValue(), 0.f);
        EXPECT_EQ(m->sign[k]->getValue(), 1.f);
    }
    editor->Model().Connect(feed->output, m->in[0], 1);
    Run(30000);
    EXPECT_EQ(m->sign[0]->getValue(), 0.f);
    EXPECT_NEAR(Shown(m, 0), 0.5, 0.0015);
}

TEST_F(Utility, BrokenInputsNeverLatch) {
    ExpectRecoversFromBrokenInputs(Add("SE01 Sample Delay"), 200);
    ExpectRecoversFromBrokenInputs(Add("SE10 Dual Volt Meter"), 2000);
    auto* ac = Meter();
    Set(ac, ac->mode[0], 1);
    Set(ac, ac->mode[1], 1);
    ExpectRecoversFromBrokenInputs(ac, 2000);
}

class BareUtility : public BareRack {};

// The delay length comes back from the display; the meters' shown values and modes too.
TEST_F(BareUtility, SavedAndLoaded) {
    auto* delay = static_cast<SE01SampleDelay*>(Add("SE01 Sample Delay"));
    auto* meter = static_cast<SE10DualVoltMeter*>(Add("SE10 Dual Volt Meter"));
    ASSERT_TRUE(delay && meter);
    delay->samples->setValue(7);
    delay->ValueChanged(delay->samples);
    meter->mode[1]->setValue(1);
    meter->ValueChanged(meter->mode[1]);
    meter->integer[0]->setValue(3);
    meter->thousandths[0]->setValue(141);
    meter->sign[0]->setValue(0);
    const std::vector<uint8_t> first = SavedPatch(bare);

    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, first));
    auto* delay2 = Find<SE01SampleDelay>(other, "SE01 Sample Delay");
    auto* meter2 = Find<SE10DualVoltMeter>(other, "SE10 Dual Volt Meter");
    ASSERT_TRUE(delay2 && meter2);
    EXPECT_EQ(delay2->Length(), 6);
    EXPECT_EQ(meter2->integer[0]->getValue(), 3.f);
    EXPECT_EQ(meter2->thousandths[0]->getValue(), 141.f);
    EXPECT_EQ(meter2->sign[0]->getValue(), 0.f);
    EXPECT_EQ(meter2->sign[1]->getValue(), 1.f);
    // Meter 2 is back in AC mode: DC Out follows the input.
    for (int i = 0; i < 5; ++i) {
        meter2->in[1]->in = 0.3f;
        meter2->ProcessSample();
    }
    EXPECT_GT(meter2->dcOut[1]->out, 0.f);
}

}  // namespace
