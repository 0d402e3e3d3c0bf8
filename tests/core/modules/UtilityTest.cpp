// The utilities: SE01 Sample Delay, SE06 Hardware Tuner and SE10 Dual Volt Meter.
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "TestRack.h"
#include "framework/LittleEndian.h"
#include "modules/utility/SE01SampleDelay.h"
#include "modules/utility/SE06Dsp.h"
#include "modules/utility/SE06HardwareTuner.h"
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

// ---- SE06 Hardware Tuner ----------------------------------------------------------------------

constexpr double kTunerRate = 48000.0;
const double kMiddleC = 261.6255653005986;

// An external oscillator: the pitch it plays for a control value (0.1 per octave from middle
// C; not a number: silent), as a sine.
struct Oscillator {
    std::function<double(double)> law;
    double rate = kTunerRate;
    double phase = 0.0;
    float Next(double control) {
        const double pitch = law(control);
        if (!std::isfinite(pitch)) return 0.f;
        phase += kMiddleC * std::exp2(10.0 * pitch) / rate;
        phase -= std::floor(phase);
        return (float)std::sin(2.0 * std::numbers::pi * phase);
    }
};

// Runs step 1 against the oscillator; false when it did not end within a minute.
bool RunStep1(SE06Dsp& d, Oscillator& osc) {
    for (int n = 0; n < 60 * (int)kTunerRate && d.Step1Running(); ++n)
        d.Process(0.f, 0.f, osc.Next(d.out[0]), false);
    return !d.Step1Running();
}

SE06Dsp TunedIn(float mode, Oscillator& osc) {
    SE06Dsp d;
    d.SetRate(kTunerRate);
    d.SetSwitch(mode);
    EXPECT_TRUE(d.StartStep1(true));
    EXPECT_TRUE(RunStep1(d, osc));
    return d;
}

// What the oscillator plays, in cents off the pitch asked for on Note In (0.1 per octave
// above `reference`).
double CentsOff(SE06Dsp& d, const Oscillator& osc, int semitones, double reference = 0.0) {
    d.Process((float)(semitones / 120.0), 0.f, 0.f, false);
    return 1200.0 * (10.0 * (osc.law(d.out[0]) - reference) - semitones / 12.0);
}

// The tuner's reference is middle C of the shared note table.
class SE06 : public ::testing::Test {
protected:
    void SetUp() override { shared::acquire(); }
    void TearDown() override { shared::release(); }
};

TEST_F(SE06, LookupInterpolatesExtrapolatesAndHoldsOnNaN) {
    double t[SE06Dsp::kPoints];
    for (int i = 0; i < SE06Dsp::kPoints; ++i) t[i] = 0.5 * i + (i == 103 ? 1.0 : 0.0);
    struct Case {
        double at, expected;
    } cases[] = {{0, 0},      {10.25, 5.125}, {102.5, 51.75},  {103, 52.5},
                 {105, 55.5}, {-2, -1},       {1e-300, 5e-301}};
    for (const auto& c : cases) {
        double y = -7;
        EXPECT_TRUE(SE06Dsp::Lookup(t, c.at, y)) << c.at;
        EXPECT_DOUBLE_EQ(y, c.expected) << c.at;
    }
    for (double broken : {(double)NAN, (double)INFINITY, -(double)INFINITY}) {
        double y = -7;
        EXPECT_FALSE(SE06Dsp::Lookup(t, broken, y));
        EXPECT_EQ(y, -7);
    }
}

// An oscillator that plays what it is sent, in the 261.6Hz mode: the fits are exact and
// the table is the identity.
TEST_F(SE06, IdealOscillatorGivesTheIdentityTable) {
    Oscillator osc{[](double v) { return v; }};
    SE06Dsp d = TunedIn(1.f, osc);
    EXPECT_NEAR(d.g1, 1.0, 1e-3);
    EXPECT_NEAR(d.o1, 0.0, 1e-4);
    for (int i : {0, 25, 50, 77, 103}) EXPECT_NEAR(d.a[i], (i - 50) / 120.0, 2e-4) << i;
    EXPECT_EQ(d.light[SE06Dsp::kTuned1], 1.f);
    EXPECT_EQ(d.light[SE06Dsp::kTuning1], 0.f);
}

// Oscillators off in scale, offset and straightness: through the output table each plays
// the asked pitch within a cent or two over the whole table, and is extrapolated past it.
TEST_F(SE06, Step1LocksOnTonesAcrossItsRange) {
    struct Case {
        const char* name;
        float mode;
        std::function<double(double)> law;
    } cases[] = {
        {"scale 0.8, offset", 1.f, [](double v) { return 0.8 * v + 0.03; }},
        {"scale 1.25, flat", 1.f, [](double v) { return 1.25 * v - 0.05; }},
        {"bent", 1.f, [](double v) { return v + 0.15 * v * v; }},
        {"inverted", 1.f, [](double v) { return -0.9 * v; }},
        // VCO mode keeps the measured reference (middle C until one is measured).
        {"VCO mode", 0.f, [](double v) { return 1.1 * v + 0.01; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Oscillator osc{c.law};
        SE06Dsp d = TunedIn(c.mode, osc);
        for (int semitones = -50; semitones <= 53; semitones += 7)
            EXPECT_NEAR(CentsOff(d, osc, semitones), 0.0, 2.0) << semitones;
        EXPECT_NEAR(CentsOff(d, osc, 56), 0.0, 10.0);  // past the table
    }
}

// +V mode: a frequency-only measurement finds the oscillator's lowest pitch, then the table
// runs from there up, with 0 at the measured reference.
TEST_F(SE06, PlusVModeTablesUpFromTheMeasuredReference) {
    Oscillator osc{[](double v) { return 0.9 * v - 0.4; }};
    SE06Dsp d;
    d.SetRate(kTunerRate);
    d.SetSwitch(0.5f);
    ASSERT_TRUE(d.StartStep1(false));
    ASSERT_TRUE(RunStep1(d, osc));
    EXPECT_NEAR(d.fm, kMiddleC / 16, 0.01);
    ASSERT_TRUE(d.StartStep1(true));
    EXPECT_EQ(d.out[0], (float)(25 / 120.0));
    ASSERT_TRUE(RunStep1(d, osc));
    EXPECT_EQ(d.h, 0);
    for (int semitones = 0; semitones <= 103; semitones += 9)
        EXPECT_NEAR(CentsOff(d, osc, semitones, -0.4), 0.0, 2.0) << semitones;
}

// A measurement alone: no cable out in VCO mode only measures the reference frequency.
TEST_F(SE06, FrequencyOnlyMeasuresTheReference) {
    for (double hz : {55.0, 440.0, 3000.0}) {
        SE06Dsp d;
        d.SetRate(kTunerRate);
        ASSERT_TRUE(d.StartStep1(false));
        EXPECT_TRUE(d.FrequencyOnly());
        Oscillator osc{[hz](double) { return std::log2(hz / kMiddleC) / 10.0; }};
        ASSERT_TRUE(RunStep1(d, osc));
        EXPECT_NEAR(d.fm / hz, 1.0, 2e-4) << hz;
        EXPECT_EQ(d.light[SE06Dsp::kTuning1], 0.f);
        EXPECT_EQ(d.light[SE06Dsp::kTuned1], 0.f);
        EXPECT_FALSE(d.StartStep2());
    }
}

// Silent at the lowest point: the tuner moves it nearer to 0 until the oscillator plays.
TEST_F(SE06, SilentLowestPointIsRetriedNearerZero) {
    Oscillator osc{[](double v) { return v < -0.3 ? NAN : v; }};
    SE06Dsp d = TunedIn(1.f, osc);
    EXPECT_NEAR(d.g1, 2.0, 1e-2);
    EXPECT_GT(d.light[SE06Dsp::kTuned1], 0.f);
}

// Step 2 reads back what hardware makes of the calibrated values; the input table then turns
// those readings into the rack's pitch.
TEST_F(SE06, Step2MapsReadingsBackToPitch) {
    Oscillator osc{[](double v) { return v; }};
    SE06Dsp d;
    d.SetRate(kTunerRate);
    d.SetSwitch(1.f);
    EXPECT_FALSE(d.StartStep2());  // not before step 1
    ASSERT_TRUE(d.StartStep1(true));
    EXPECT_FALSE(d.StartStep2());  // nor during it
    ASSERT_TRUE(RunStep1(d, osc));
    auto hardware = [](float sent) { return 0.9f * sent - 0.02f; };
    ASSERT_TRUE(d.StartStep2());
    EXPECT_FALSE(d.StartStep1(true));  // step 1 waits for step 2
    EXPECT_EQ(d.out[0], (float)d.a[25]);
    for (int n = 0; n < 60 * (int)kTunerRate && d.Step2Running(); ++n) {
        // A broken reading is taken again.
        const float read = n % 1000 == 3 ? NAN : hardware(d.out[0]);
        d.Process(0.f, read, 0.f, false);
        ASSERT_EQ(d.out[0], d.out[1]);
    }
    ASSERT_FALSE(d.Step2Running());
    EXPECT_EQ(d.light[SE06Dsp::kTuned2], 1.f);
    EXPECT_NEAR(d.g2, 0.9, 2e-3);
    EXPECT_NEAR(d.o2, -0.02, 2e-3);
    for (int semitones = -48; semitones <= 50; semitones += 7) {
        d.Process((float)(semitones / 120.0), 0.f, 0.f, false);
        d.Process(0.f, hardware(d.out[0]), 0.f, true);
        EXPECT_NEAR(d.out[1], semitones / 120.0, 1e-4) << semitones;
    }
}

TEST_F(SE06, BrokenNoteInHoldsTheOutputs) {
    Oscillator osc{[](double v) { return v; }};
    SE06Dsp d = TunedIn(1.f, osc);
    d.Process(0.1f, 0.1f, 0.f, true);
    const float held[2] = {d.out[0], d.out[1]};
    for (float broken : {NAN, INFINITY, -INFINITY}) {
        d.Process(broken, broken, broken, true);
        EXPECT_EQ(d.out[0], held[0]);
        EXPECT_EQ(d.out[1], held[1]);
    }
}

SE06HardwareTuner* AsTuner(Module* m) {
    return static_cast<SE06HardwareTuner*>(m);
}

class Tuner : public Utility {
protected:
    SE06HardwareTuner* Make() { return AsTuner(Add("SE06 Hardware Tuner")); }
};

// While a step runs its Tuning light blinks every 0.3 s; its end lights Tuned.
TEST_F(Tuner, LightsShowTheSteps) {
    auto* m = Make();
    Press(m, m->tuneIn);
    EXPECT_FALSE(m->Tuner().Step2Running());
    EXPECT_EQ(m->tuning[1]->getValue(), 0.f);
    Plug(m->noteOut[0]);
    Set(m, m->source, 1.f);
    Press(m, m->tuneOut);
    ASSERT_TRUE(m->Tuner().Step1Running());
    EXPECT_EQ(m->tuning[0]->getValue(), 1.f);
    EXPECT_EQ(m->noteOut[0]->out, (float)(-25 / 120.0));
    const int blink = (int)(0.3 * m->sampleRate);
    Oscillator osc{[](double v) { return v; }, m->sampleRate};
    int toggles = 0;
    float shown = 1.f;
    int n = 0;
    for (; n < 60 * (int)m->sampleRate && m->Tuner().Step1Running(); ++n) {
        m->vcoIn->in = osc.Next(m->noteOut[0]->out);
        m->ProcessSample();
        if (m->tuning[0]->getValue() != shown) {
            shown = m->tuning[0]->getValue();
            ++toggles;
        }
    }
    ASSERT_FALSE(m->Tuner().Step1Running());
    EXPECT_NEAR(toggles, n / blink, 1);
    EXPECT_EQ(m->tuning[0]->getValue(), 0.f);
    EXPECT_EQ(m->tuned[0]->getValue(), 1.f);
    Press(m, m->tuneIn);
    EXPECT_TRUE(m->Tuner().Step2Running());
    EXPECT_EQ(m->tuning[1]->getValue(), 1.f);
    EXPECT_EQ(m->tuned[1]->getValue(), 0.f);
}

TEST_F(Tuner, BrokenInputsNeverLatch) {
    ExpectRecoversFromBrokenInputs(Make(), 200);
    auto* tuning = Make();
    Press(tuning, tuning->tuneOut);
    ExpectRecoversFromBrokenInputs(tuning, 200);
}

class BareTuner : public BareRack {
protected:
    SE06HardwareTuner* Make() { return AsTuner(Add("SE06 Hardware Tuner")); }
    // A tuner with made-up tables, fits, reference and a lit step-1 Tuned light.
    SE06HardwareTuner* Filled() {
        auto* m = Make();
        SE06Dsp& d = m->Tuner();
        for (int i = 0; i < SE06Dsp::kPoints; ++i) {
            d.a[i] = 0.01 * i - 0.3;
            d.c[i] = 0.02 * i;
            d.b[i] = -0.005 * i;
            d.d[i] = 1.0 / (i + 1);
        }
        d.o1 = 0.125, d.g1 = 1.5, d.o2 = -0.25, d.g2 = 0.75, d.fm = 440.0, d.h = 0;
        m->tuned[0]->setValue(1.f);
        m->tuning[1]->setValue(1.f);
        return m;
    }
    static void ExpectSameTables(const SE06Dsp& x, const SE06Dsp& y) {
        for (int i = 0; i < SE06Dsp::kPoints; ++i) {
            ASSERT_EQ(x.a[i], y.a[i]) << i;
            ASSERT_EQ(x.b[i], y.b[i]) << i;
            ASSERT_EQ(x.c[i], y.c[i]) << i;
            ASSERT_EQ(x.d[i], y.d[i]) << i;
        }
        EXPECT_EQ(x.o1, y.o1);
        EXPECT_EQ(x.g1, y.g1);
        EXPECT_EQ(x.o2, y.o2);
        EXPECT_EQ(x.g2, y.g2);
    }
};

TEST_F(BareTuner, PanelAndSavedOrder) {
    auto* m = Make();
    ExpectSavedPlaces({
        {m, m->noteOut[0], 0, 0},
        {m, m->noteOut[1], 1, 1},
        {m, m->noteIn[0], 2, 2},
        {m, m->noteIn[1], 3, 3},
        {m, m->vcoIn, 4, 4},
        {m, m->tuneOut, 5, -1},
        {m, m->tuneIn, 6, -1},
        {m, m->tuning[0], 7, -1},
        {m, m->tuned[1], 10, -1},
        {m, m->source, 11, -1},
    });
    EXPECT_EQ(m->GetVersion(), 1002);
    EXPECT_EQ(m->clipLevel, -1.f);
    EXPECT_EQ(m->GetPresetSize(), m->GetControlsValuesSize() + 3372);
    ExpectArtOnPanel(SE06HardwareTuner::PanelArt(), 96, 7, 4);
}

// Tables, fits, reference and offset come back through a patch; the Tuning lights are dark
// and a restored step-1 Tuned light allows step 2.
TEST_F(BareTuner, SavedAndLoaded) {
    auto* m = Filled();
    const std::vector<uint8_t> patch = SavedPatch(bare);
    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, patch));
    auto* back = Find<SE06HardwareTuner>(other, "SE06 Hardware Tuner");
    ASSERT_TRUE(back);
    ExpectSameTables(m->Tuner(), back->Tuner());
    EXPECT_EQ(back->Tuner().fm, 440.0);
    EXPECT_EQ(back->Tuner().h, 0);
    EXPECT_EQ(back->tuned[0]->getValue(), 1.f);
    EXPECT_EQ(back->tuning[1]->getValue(), 0.f);
    back->tuneIn->setValue(1.f);
    back->ValueChanged(back->tuneIn);
    EXPECT_TRUE(back->Tuner().Step2Running());
}

// Older data versions: 1000 keeps the construction tables, 1001 restores them but keeps the
// current reference and offset. Unusable values take their construction value; a short
// block keeps what it does not hold.
TEST_F(BareTuner, OlderAndBrokenStateBlocks) {
    auto* m = Filled();
    std::vector<uint8_t> block(m->GetPresetSize());
    m->SavePreset(block.data(), (int)block.size());
    const int tail = m->GetControlsValuesSize() + 3372 - 12;

    auto* v1000 = Make();
    v1000->LoadPreset(block.data(), (int)block.size(), 1000);
    EXPECT_EQ(v1000->Tuner().a[5], 0.0);
    EXPECT_EQ(v1000->Tuner().g1, 1.0);

    auto* v1001 = Make();
    v1001->LoadPreset(block.data(), (int)block.size(), 1001);
    ExpectSameTables(m->Tuner(), v1001->Tuner());
    EXPECT_EQ(v1001->Tuner().fm, (double)shared::NoteFrequency(60));
    EXPECT_EQ(v1001->Tuner().h, 50);

    auto* shortBlock = Make();
    shortBlock->LoadPreset(block.data(), tail, 1002);
    ExpectSameTables(m->Tuner(), shortBlock->Tuner());
    EXPECT_EQ(shortBlock->Tuner().h, 50);

    const double middleC = shared::NoteFrequency(60);
    struct Case {
        double fm;
        int32_t h;
        double g1;
        int32_t hLoaded;
    } cases[] = {{-440.0, 7, NAN, 50},
                 {0.0, -50, 0.0, 50},
                 {NAN, 1 << 30, 1e-9, 50},
                 {INFINITY, 0, -1e-3, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = block;
        le::StoreF64(bad.data() + m->GetControlsValuesSize() + 8, c.g1);
        le::StoreF64(bad.data() + tail, c.fm);
        le::StoreU32(bad.data() + tail + 8, (uint32_t)c.h);
        le::StoreF64(bad.data() + m->GetControlsValuesSize() + 16, NAN);  // a[0]
        auto* n = Make();
        n->LoadPreset(bad.data(), (int)bad.size(), 1002);
        EXPECT_EQ(n->Tuner().fm, middleC) << c.fm;
        EXPECT_EQ(n->Tuner().h, c.hLoaded) << c.h;
        EXPECT_TRUE(std::fabs(n->Tuner().g1) >= 0.01) << c.g1;
        EXPECT_EQ(n->Tuner().a[0], 0.0);
        // Every table lookup stays finite.
        n->noteIn[0]->in = 0.5f;
        n->ProcessSample();
        EXPECT_TRUE(std::isfinite(n->noteOut[0]->out));
    }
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
