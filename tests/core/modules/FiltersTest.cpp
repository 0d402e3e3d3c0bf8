// The filter family: S201 VCF (as a plain struct and as a module), S202, S205, S206, S212, S213
// (zero-delay-feedback and biquad filters) and S223, S224, S225 (comb and all-pass filters),
// plus the saturators and delay reads they share.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "TestRack.h"
#include "modules/common/DelayLine.h"
#include "modules/common/Saturators.h"
#include "modules/filters/S201Dsp.h"
#include "modules/filters/S201VCF.h"
#include "modules/filters/S202HPLSVCF.h"
#include "modules/filters/S205LPG.h"
#include "modules/filters/S206PoleSeparationLPVCF.h"
#include "modules/filters/S212VCF.h"
#include "modules/filters/S213MorphingVCF.h"
#include "modules/filters/S223DualTapCombFilter.h"
#include "modules/filters/S224AllPassDiffusion.h"
#include "modules/filters/S225AllPassPhaseShifter.h"

using namespace testrack;

namespace {

constexpr float kRate = 48000.f;

// A sine of a given frequency and amplitude.
class SineModule : public Module {
public:
    SineModule(SynEditor* editor, double hz, float amplitude)
        : Module(CRect(0, 0, 24, 291), editor->getFrame(), nullptr, &editor->Services()),
          increment(2.0 * std::numbers::pi * hz / kRate),
          amplitude(amplitude) {
        listener = editor;
        output = AddOutput(11, 100, "Out");
    }
    void ProcessSample() override {
        output->out = amplitude * (float)std::sin(phase);
        phase += increment;
    }
    PatchPoint* output;
    double phase = 0, increment;
    float amplitude;
};

double Rms(const std::vector<float>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += (double)v[i] * v[i];
    return std::sqrt(sum / (double)(to - from));
}

double Mean(const std::vector<float>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += v[i];
    return sum / (double)(to - from);
}

float Peak(const std::vector<float>& v) {
    float peak = 0;
    for (float x : v) peak = std::max(peak, std::fabs(x));
    return peak;
}

class Filters : public Rack {
protected:
    SineModule* FeedSine(PatchPoint* input, double hz, float amplitude) {
        auto* s = Insert(new SineModule(editor, hz, amplitude));
        editor->Model().Connect(s->output, input, 1);
        return s;
    }
    template <class M>
    M* Make(const char* name) {
        auto* m = static_cast<M*>(Add(name));
        EXPECT_NE(m, nullptr) << name;
        return m;
    }
    static void Set(ModuleKnob* k, float v) {
        k->setValue(v);
        k->Settle();
    }
    static void Set(Module* m, CControl* c, float v) {
        c->setValue(v);
        m->ValueChanged(c);
    }
};

// ---- shared pieces --------------------------------------------------------------------------

TEST(FiltersSaturators, KneesCeilingsAndNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double knee, width, v, expected;
    } knees[] = {
        // S212: linear to 1, 2 from 3 on.
        {1, 2, 1, 1},
        {1, 2, 2, 1.8},  // 1 / (0.5^2 + 1) + 1
        {1, 2, 3, 2},
        {1, 2, 50, 2},
        {1, 2, -3, -2},
        {1, 2, -2, -1.8},
        {1, 2, nan, -2},
        // S205: linear to 1.5, 1.75 from 2 on.
        {1.5, 0.5, 1.5, 1.5},
        {1.5, 0.5, 1.75, 1.7},  // 0.25 / (0.5^2 + 1) + 1.5
        {1.5, 0.5, 2, 1.75},
        {1.5, 0.5, -9, -1.75},
    };
    for (const auto& c : knees)
        EXPECT_NEAR(dsp::SoftKnee(c.v, c.knee, c.width), c.expected, 1e-7) << c.knee << " " << c.v;

    struct Limit {
        double v, expected;
    } limits[] = {{0.5, 0.5},         {0.8125, 0.8125},   {4.0625, 2.4375}, {100, 2.4375},
                  {-0.8125, -0.8125}, {-4.0625, -2.4375}, {-7, -2.4375},    {nan, -2.4375}};
    for (const auto& c : limits) EXPECT_NEAR(dsp::ParabolicLimit(c.v), c.expected, 1e-7) << c.v;
    // Continuous with slope 1 at the knee.
    EXPECT_NEAR((dsp::ParabolicLimit(0.8125 + 1e-4) - 0.8125) / 1e-4, 1.0, 1e-3);
    EXPECT_NEAR((dsp::ParabolicLimit(-0.8125) - dsp::ParabolicLimit(-0.8125 - 1e-4)) / 1e-4, 1.0,
                1e-3);

    EXPECT_DOUBLE_EQ(dsp::FoldBeyond(3.0, 3.25), 3.0);
    EXPECT_DOUBLE_EQ(dsp::FoldBeyond(3.75, 3.25), 3.625);  // 0.5 - 0.125 folded back
    EXPECT_DOUBLE_EQ(dsp::FoldBeyond(4.25, 3.25), 3.25);
    EXPECT_DOUBLE_EQ(dsp::FoldBeyond(-3.75, 3.25), -3.625);
}

TEST(FiltersDelayReads, InterpolationAndWrapping) {
    const float ring[4] = {1, 2, 3, 5};
    EXPECT_FLOAT_EQ(dsp::ReadInterpolated(ring, 4, 1.25), 2.25f);
    EXPECT_FLOAT_EQ(dsp::ReadInterpolated(ring, 4, 3.5), 3.f);  // between the last and slot 0
    EXPECT_FLOAT_EQ(dsp::ReadPlain(ring, 2.9), 3.f);
    EXPECT_DOUBLE_EQ(dsp::WrapPosition(-1.5, 4), 2.5);
    EXPECT_DOUBLE_EQ(dsp::WrapPosition(-1e-20, 4), 0.0);  // rounds up to the length
    EXPECT_DOUBLE_EQ(dsp::WrapPosition(std::numeric_limits<double>::quiet_NaN(), 4), 0.0);
    EXPECT_DOUBLE_EQ(dsp::WrapPosition(9, 4), 0.0);

    dsp::DelayMemory memory;
    ASSERT_TRUE(memory.Resize(3));
    memory.Data()[2] = 7;
    ASSERT_TRUE(memory.Resize(5));  // content kept, the added part zeroed
    EXPECT_EQ(memory.Data()[2], 7.f);
    EXPECT_EQ(memory.Data()[4], 0.f);
}

// All lines of the process share one budget: a line that would pass it gets nothing (and its
// module reports a shortage), and what a line gives back is free again for the others.
TEST(FiltersDelayReads, LinesShareOneBudget) {
    const size_t before = dsp::DelayMemory::ValuesInUse();
    const size_t budget = dsp::DelayMemory::BudgetValues();
    dsp::DelayMemory::SetBudget(before + 1000);
    {
        dsp::DelayMemory a, b;
        EXPECT_TRUE(a.Resize(600));
        EXPECT_FALSE(b.Resize(500));
        EXPECT_EQ(b.Data(), nullptr);
        EXPECT_TRUE(b.Resize(400));
        EXPECT_FALSE(a.Resize(700));  // a line that cannot grow is left empty, not half-grown
        EXPECT_EQ(a.Size(), 0u);
        EXPECT_TRUE(b.Resize(600));  // growing holds the old values too while it copies
        EXPECT_EQ(dsp::DelayMemory::ValuesInUse(), before + 600);
    }
    EXPECT_EQ(dsp::DelayMemory::ValuesInUse(), before);
    dsp::DelayMemory::SetBudget(budget);
}

// ---- S201 VCF's sound --------------------------------------------------------------------------

// Peak of the filter's answer to a unit sine at hz, after it settled.
float S201SinePeak(S201Dsp::Inputs in, double hz) {
    S201Dsp f;
    f.SetRate(kRate);
    float peak = 0;
    for (int i = 0; i < 24000; ++i) {
        in.audio = (float)std::sin(2 * std::numbers::pi * hz * i / kRate);
        const float y = f.Process(in);
        if (i >= 12000) peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

TEST(FiltersS201Dsp, PassesDcTimesLevelSquaredAndHalvesAtTheCutoff) {
    struct Case {
        double level, cutoff;
    } cases[] = {{1, 0.5}, {0.5, 0.5}, {1, 0.7}, {0.8, 0.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.cutoff);
        S201Dsp::Inputs in;
        in.level = c.level;
        in.cutoff = c.cutoff;
        S201Dsp f;
        f.SetRate(kRate);
        in.audio = 0.3f;
        float y = 0;
        for (int i = 0; i < 20000; ++i) y = f.Process(in);
        EXPECT_NEAR(y, 0.3 * c.level * c.level, 1e-6);
        // Without resonance the two stages are each 3 dB down at pi 0.99 22050 Hz x cutoff^4.
        const double m2 = c.cutoff * c.cutoff;
        EXPECT_NEAR(S201SinePeak(in, 21829.5 * m2 * m2), 0.5 * c.level * c.level,
                    0.02 * c.level * c.level);
    }
}

TEST(FiltersS201Dsp, FullResonanceStaysInsideTheClipAndANanDoesNotLatch) {
    // A loud sine at the cutoff drives the resonant loop into the limit.
    S201Dsp::Inputs in;
    in.resonance = 1;
    in.clipLevel = 2;
    const float peak = S201SinePeak(in, 21829.5 * 0.0625);
    EXPECT_GT(peak, 1.f);
    EXPECT_LE(peak, 2.f);
    S201Dsp f;
    f.SetRate(kRate);
    in.audio = 1;
    for (int i = 0; i < 100; ++i) f.Process(in);
    in.audio = std::numeric_limits<float>::quiet_NaN();
    f.Process(in);
    in.audio = 0;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(std::isfinite(f.Process(in)));
}

// ---- S201 VCF as a module -------------------------------------------------------------------

TEST_F(Filters, S201GainAndCutoffRange) {
    struct Case {
        float level, cut, cutCv;
        float settled;  // output for a DC input of 1
        int within;     // samples to get there
    } cases[] = {{0.5f, 0.5f, 0, 0.25f, 200},
                 {1.f, 0.5f, 0, 1.f, 200},
                 {1.f, 0.5f, 0.5f, 1.f, 50},
                 {1.f, 0.5f, -0.5f, 0.f, 1000}};
    for (const auto& c : cases) {
        auto* vcf = static_cast<S201VCF*>(Add("S201 VCF"));
        Set(vcf->level, c.level);
        Set(vcf->cutoff, c.cut);
        Feed(vcf->cutoffIn, c.cutCv);
        Feed(vcf->audioIn, 1.f);
        Run(2 + c.within);
        EXPECT_NEAR(vcf->output->out, c.settled, 1e-3) << c.level << " " << c.cutCv;
    }
}

TEST_F(Filters, S201ClosedHoldsItsOutput) {
    auto* vcf = static_cast<S201VCF*>(Add("S201 VCF"));
    auto* in = Feed(vcf->audioIn, 1.f);
    auto* cv = Feed(vcf->cutoffIn, 0.f);
    Run(20);
    const float held = vcf->output->out;
    ASSERT_GT(held, 0.05f);
    ASSERT_LT(held, 0.24f);
    cv->output->out = -0.5f;  // m = 0, g = 0
    Run(2);
    const float frozen = vcf->output->out;
    const double s1 = vcf->core.outputStage.s, s2 = vcf->core.inputStage.s;
    in->output->out = -1.f;
    Run(100);
    EXPECT_EQ(vcf->output->out, frozen);
    EXPECT_EQ(vcf->core.outputStage.s, s1);
    EXPECT_EQ(vcf->core.inputStage.s, s2);
}

TEST_F(Filters, S201ResonanceIsBoundedByTheClipLevel) {
    for (float clip : {4.f, 0.25f}) {
        auto* vcf = static_cast<S201VCF*>(Add("S201 VCF"));
        vcf->SetClipLevel(clip);
        Set(vcf->level, 1.f);
        Set(vcf->resonance, 1.f);
        auto* in = Feed(vcf->audioIn, 1.f);
        auto* probe = Probe({vcf->output});
        Run(3);
        in->output->out = -1.f;  // a hard step into a ringing loop
        Run(20000);
        float peak = 0;
        for (float v : probe->values[0]) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, std::min(1.5f, clip * 0.9f)) << clip;  // it rings
        EXPECT_LE(peak, clip * 1.01f) << clip;
        editor->Model().DeleteModule(vcf);
    }
}

TEST_F(Filters, S201SilentLoopStartsFromTheOffset) {
    auto* vcf = static_cast<S201VCF*>(Add("S201 VCF"));
    Set(vcf->resonance, 1.f);
    Feed(vcf->audioIn, 0.f);
    Run(1000);
    EXPECT_NE(vcf->output->out, 0.f);
    EXPECT_LT(std::fabs(vcf->output->out), 1e-9f);
}

// ---- S212 VCF -------------------------------------------------------------------------------

TEST_F(Filters, S212CutoffAndResonanceEnds) {
    struct Case {
        float rate, cut, res;
        double f, qTerm;
    } cases[] = {
        {48000, 1, 0, 37485.0 / 48000, 3},
        {44100, 1, 0, 0.85, 3},  // about 0.85 of Nyquist
        {48000, 0, 1, 0.04 / 48000, -1764.0 / 48000},
        {32000, 1, 1, 1.0, -1764.0 / 32000},  // would be 1.17: held at Nyquist
    };
    for (const auto& c : cases) {
        auto* vcf = Make<S212VCF>("S212 VCF");
        vcf->SetSampleRate(c.rate);
        Set(vcf->cutoff, c.cut);
        Set(vcf->resonance, c.res);
        Feed(vcf->audioIn, 0.1f);
        Probe({vcf->outputs[S212VCF::kLowpass]});
        Run(3);
        EXPECT_NEAR(vcf->f, c.f, 2e-3) << c.rate << " " << c.cut;
        EXPECT_NEAR(vcf->qTerm, c.qTerm, 1e-9) << c.rate << " " << c.res;
        EXPECT_TRUE(std::isfinite(vcf->outputs[S212VCF::kLowpass]->out));
    }
}

TEST_F(Filters, S212OutputsAtDcInBothSlopes) {
    struct Case {
        float slope, cut;
        float hp, bp, lp, notch;  // settled outputs for a DC input of 0.5
    } cases[] = {
        {0, 0.5f, 0, 0, 0.5f, 0.5f},
        {1, 0.5f, 0, 0, 0.35f, 0.35f},  // 24 dB attenuates the input by 0.7
        {0, 0.f, 0.5f, 0, 0.5f, 0.5f},  // closed: high-pass fades to the dry input
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slope << " " << c.cut);
        auto* vcf = Make<S212VCF>("S212 VCF");
        Set(vcf->level, 1.f);
        Set(vcf->cutoff, c.cut);
        Set(vcf, vcf->slopeSwitch, c.slope);
        Feed(vcf->audioIn, 0.5f);
        auto* probe = Probe({vcf->outputs[0], vcf->outputs[1], vcf->outputs[2], vcf->outputs[3]});
        Run(c.cut > 0 ? 5000 : 20);
        const float expected[4] = {c.hp, c.bp, c.lp, c.notch};
        for (int o = 0; o < 4; ++o) {
            if (c.cut == 0 && o != S212VCF::kHighpass) continue;
            EXPECT_NEAR(probe->values[o].back(), expected[o], 2e-3) << "output " << o;
        }
    }
}

TEST_F(Filters, S212TriangleRatesAndSaturation) {
    // The sweep triangle runs at 85.766 / 2 Hz with Fb at 0 and 201.526 / 2 Hz with Fb at 1.
    for (auto [fb, hz] : {std::pair{0.f, 42.883056}, std::pair{1.f, 100.763199}}) {
        auto* vcf = Make<S212VCF>("S212 VCF");
        Set(vcf->feedback, fb);
        Feed(vcf->audioIn, 0.f);
        Run(1);
        const double start = vcf->trianglePhase;
        Run(200);
        EXPECT_NEAR((vcf->trianglePhase - start) / 2.0 / (200.0 / kRate), hz, 1e-3) << fb;
    }

    // A loud input saturates every stage smoothly: no output ever leaves +-2.
    auto* vcf = Make<S212VCF>("S212 VCF");
    Set(vcf->level, 1.f);
    Set(vcf->resonance, 1.f);
    Set(vcf->feedback, 1.f);
    Set(vcf, vcf->slopeSwitch, 1.f);
    auto* in = FeedSine(vcf->audioIn, 300, 40.f);
    auto* probe = Probe({vcf->outputs[0], vcf->outputs[1], vcf->outputs[2], vcf->outputs[3]});
    Run(9600);
    for (int o = 0; o < 4; ++o) EXPECT_LE(Peak(probe->values[o]), 2.f) << o;
    EXPECT_GT(Peak(probe->values[S212VCF::kLowpass]), 1.5f);
    in->amplitude = 0;
}

TEST_F(Filters, S212OnlyConnectedOutputsRunAndFrqDepthGatesTheCv) {
    auto* vcf = Make<S212VCF>("S212 VCF");
    Set(vcf->level, 1.f);
    FeedSine(vcf->audioIn, 500, 0.5f);
    auto* frqCv = Feed(vcf->frequencyIn, 0.3f);
    Probe({vcf->outputs[S212VCF::kLowpass]});
    Run(100);
    EXPECT_NE(vcf->stages[S212VCF::kLowpass][0].y1, 0.0);
    EXPECT_EQ(vcf->stages[S212VCF::kHighpass][0].y1, 0.0);
    EXPECT_EQ(vcf->outputs[S212VCF::kHighpass]->out, 0.f);

    // Frq at 0 ignores the CV: the cutoff stays the knob's.
    const double f = vcf->f;
    frqCv->output->out = -0.4f;
    Run(10);
    EXPECT_EQ(vcf->f, f);
    // With Frq up, a constant CV is high-passed out of the triangle weighting within a few
    // samples, leaving CV x Frq^2 on the cutoff.
    Set(vcf->frequencyDepth, 0.5f);
    Run(300);
    EXPECT_NEAR(vcf->cutoffCache, 0.5 - 0.4 * 0.25, 1e-8);
}

// ---- S202 HP/Low Shelf VCF ------------------------------------------------------------------

TEST_F(Filters, S202ModesAtDcAndShelfEnds) {
    struct Case {
        float mode, shelf, dc;
    } cases[] = {
        {0, 0.f, 0.f},       // high-pass
        {1, 0.f, 0.f},       // shelf at -inf dB
        {1, 0.5f, 0.5f},     // flat
        {1, 1.f, 2.f},       // +12 dB
        {1, 0.75f, 1.125f},  // G = 1.5: gain G^2
    };
    for (const auto& c : cases) {
        auto* vcf = Make<S202HPLSVCF>("S202 HP/Low Shelf VCF");
        Set(vcf->level, 1.f);
        Set(vcf->shelf, c.shelf);
        Set(vcf, vcf->modeSwitch, c.mode);
        Feed(vcf->audioIn, 0.5f);
        auto* probe = Probe({vcf->output});
        Run(4000);
        EXPECT_NEAR(probe->values[0].back(), c.dc, 1e-3) << c.mode << " " << c.shelf;
    }
}

TEST_F(Filters, S202FlatShelfPassesTheInputUnchanged) {
    auto* vcf = Make<S202HPLSVCF>("S202 HP/Low Shelf VCF");
    Set(vcf->level, 1.f);
    Set(vcf->resonance, 0.7f);
    Set(vcf->shelf, 0.5f);
    Set(vcf, vcf->modeSwitch, 1.f);
    auto* sine = FeedSine(vcf->audioIn, 1234, 0.8f);
    auto* probe = Probe({vcf->output, sine->output});
    Run(2000);
    for (size_t i = 2; i < 2000; ++i)
        ASSERT_NEAR(probe->values[0][i], probe->values[1][i - 1], 1e-6) << i;
}

TEST_F(Filters, S202ResonantHighPassStaysBounded) {
    // What enters the loop is limited to +-L, so a lower clip level rings less.
    double peaks[2];
    int i = 0;
    for (float clip : {4.f, 0.25f}) {
        auto* vcf = Make<S202HPLSVCF>("S202 HP/Low Shelf VCF");
        vcf->SetClipLevel(clip);
        Set(vcf->level, 1.f);
        Set(vcf->resonance, 1.f);
        auto* in = Feed(vcf->audioIn, 1.f);
        auto* probe = Probe({vcf->output});
        Run(3);
        in->output->out = -1.f;
        double peakState = 0;
        for (int n = 0; n < 200; ++n) {
            Run(100);
            peakState = std::max({peakState, std::fabs(vcf->filter.b), std::fabs(vcf->filter.l)});
        }
        EXPECT_GT(Peak(probe->values[0]), 1.f) << clip;  // it rings
        EXPECT_TRUE(std::isfinite(probe->values[0].back()));
        peaks[i++] = peakState;
        editor->Model().DeleteModule(vcf);
    }
    EXPECT_LT(peaks[1], peaks[0] * 0.6);
}

TEST_F(Filters, S202ShelfGlidesOnlyInShelfMode) {
    auto* vcf = Make<S202HPLSVCF>("S202 HP/Low Shelf VCF");
    Feed(vcf->audioIn, 0.f);
    vcf->shelf->setValue(1.f);  // moved while in HP mode
    Run(5000);
    EXPECT_EQ(vcf->shelf->smoothed, 0.0);
    Set(vcf, vcf->modeSwitch, 1.f);
    Run(10);
    EXPECT_GT(vcf->shelf->smoothed, 0.0);
    EXPECT_LT(vcf->shelf->smoothed, 0.1);
}

// ---- S205 Low Pass Gate ---------------------------------------------------------------------

TEST_F(Filters, S205RoutingModes) {
    struct Case {
        float mode, ca, dc;  // settled output for a DC input of 0.25 at Lev 1
    } cases[] = {
        {0, 1.f, 1.f},       // Pre: 4 c in
        {0.5f, 1.f, 1.f},    // Post: 2 in, then 2 c
        {1, 1.f, 0.5f},      // Filter: 2 in
        {0.5f, 0.5f, 0.5f},  // Post at half: the same filter, half the gain
        {0, 0.f, 0.f},       // Pre closed: no input
        {0.5f, 0.f, 0.f},    // Post closed: no output
        {1, 0.f, 0.f},       // Filter closed: no cutoff
    };
    for (const auto& c : cases) {
        auto* lpg = Make<S205LPG>("S205 Low Pass Gate");
        Set(lpg->level, 1.f);
        Set(lpg->control, c.ca);
        Set(lpg, lpg->modeSwitch, c.mode);
        Feed(lpg->audioIn, 0.25f);
        auto* probe = Probe({lpg->output});
        Run(c.ca == 0.5f ? 48000 : 4000);
        EXPECT_EQ(lpg->mode, c.mode == 0   ? S205LPG::kPre
                             : c.mode == 1 ? S205LPG::kFilter
                                           : S205LPG::kPost);
        EXPECT_NEAR(probe->values[0].back(), c.dc, 2e-3) << c.mode << " " << c.ca;
    }
}

TEST_F(Filters, S205EnvelopeDecaysAndTheOutputDiesWithIt) {
    auto* lpg = Make<S205LPG>("S205 Low Pass Gate");
    Set(lpg->level, 1.f);
    Set(lpg->resonance, 1.f);
    Set(lpg, lpg->modeSwitch, 1.f);  // Filter: the gate alone fades it
    auto* in = FeedSine(lpg->audioIn, 200, 0.5f);
    auto* probe = Probe({lpg->output});
    Run(4800);
    EXPECT_GT(lpg->envelope, 0.99f);
    const double playing = Rms(probe->values[0], 2400, 4800);
    in->amplitude = 0;
    Run(2);
    const float e0 = lpg->envelope;
    Run(1000);
    EXPECT_NEAR(lpg->envelope, e0 * std::pow(0.999, 1000), 1e-4);
    Run(4000);
    EXPECT_LT(Rms(probe->values[0], probe->values[0].size() - 480, probe->values[0].size()),
              playing * 0.01);
}

// ---- S206 Pole Separation LP VCF ------------------------------------------------------------

TEST_F(Filters, S206CascadeDoublesTheSlopeOfParallel) {
    // Sep 0, Res 0: two identical two-pole sections, in series or averaged.
    double gainDb[2];
    for (int par = 0; par < 2; ++par) {
        auto* vcf = Make<S206PoleSeparationLPVCF>("S206 Pole Separation LP VCF");
        Set(vcf->level, 1.f);
        Set(vcf->cutoff, 0.5f);  // about 690 Hz
        Set(vcf->separation, 0.f);
        Set(vcf->resonance, 0.f);
        Set(vcf, vcf->cascadeSwitch, (float)par);
        EXPECT_EQ(vcf->cascade, par == 0);
        FeedSine(vcf->audioIn, 4000, 0.5f);
        auto* probe = Probe({vcf->output});
        Run(9600);
        gainDb[par] = 20.0 * std::log10(Rms(probe->values[0], 4800, 9600) / (0.5 / std::sqrt(2.0)));
        editor->Model().DeleteModule(vcf);
    }
    EXPECT_LT(gainDb[1], -20.0);
    EXPECT_NEAR(gainDb[0], 2.0 * gainDb[1], 0.2);
}

TEST_F(Filters, S206SeparationSpreadsTheSections) {
    auto* vcf = Make<S206PoleSeparationLPVCF>("S206 Pole Separation LP VCF");
    Feed(vcf->audioIn, 0.f);
    auto* sepCv = Feed(vcf->separationIn, 0.5f);
    Set(vcf->separationDepth, 1.f);
    Set(vcf->separation, 0.5f);
    Run(2);
    // sep = (0.5 + 0.5) / 4 = 0.25 on each side of Cut (0.6675).
    const double p = 34714.59882216718 / kRate;
    auto g = [&](double m) {
        const double a = m * m * m * m * p;
        return a * (1 + a * a * ((double)0.31755f + (double)0.2033f * a * a));
    };
    const double cut = 0.6675f;
    EXPECT_NEAR(vcf->coefficientsA.g, g(cut - 0.25), 1e-12);
    EXPECT_NEAR(vcf->coefficientsB.g, g(cut + 0.25), 1e-12);
    // Res 0.8: t = 1 - (0.85 - (1 - 0.0625) 0.4) 0.8 = 0.62, k = 2 (1 - t^6).
    EXPECT_NEAR(vcf->coefficientsA.k, 2.0 * (1.0 - std::pow(0.62, 6)), 1e-6);
    sepCv->output->out = 20.f;  // both cutoffs pushed to the ends
    Run(2);
    EXPECT_EQ(vcf->coefficientsA.g, 0.0);
    EXPECT_NEAR(vcf->coefficientsB.g, g(1.0), 1e-12);
}

// ---- S213 Morphing VCF ----------------------------------------------------------------------

TEST_F(Filters, S213HalfMorphIsANotchAtTheCutoff) {
    // Cut 0.5: g = tan(pi fc / sr) with fc = 0.5^3 x 11000 = 1375 Hz.
    auto level = [&](float morph, double hz) {
        auto* vcf = Make<S213MorphingVCF>("S213 Morphing VCF");
        Set(vcf->morph, morph);
        FeedSine(vcf->lowpassIn, hz, 0.5f);
        auto* probe = Probe({vcf->output});
        Run(9600);
        const double rms = Rms(probe->values[0], 4800, 9600);
        editor->Model().DeleteModule(vcf);
        return rms;
    };
    const double lowpassAtCutoff = level(0.f, 1375);
    const double notch = level(0.5f, 1375);
    const double beside = level(0.5f, 200);
    EXPECT_LT(notch, lowpassAtCutoff * 0.05);
    EXPECT_LT(notch, beside * 0.05);
}

TEST_F(Filters, S213SecondInputMakesACrossfader) {
    auto* vcf = Make<S213MorphingVCF>("S213 Morphing VCF");
    Feed(vcf->lowpassIn, 0.2f);
    FeedSine(vcf->highpassIn, 9000, 0.2f);
    EXPECT_TRUE(vcf->highpassConnected);
    auto* probe = Probe({vcf->output});
    Run(4800);
    const auto& v = probe->values[0];
    const double lev = 0.6475, g = lev * lev;
    // Morph 0: the low-passed DC of In LP only.
    EXPECT_NEAR(Mean(v, 2400, 4800), 0.2 * g * lev, 1e-4);
    EXPECT_LT(Rms(v, 2400, 4800), 0.2 * g * lev * 1.01);
    Set(vcf->morph, 1.f);
    Run(4800);
    // Morph 1: the high-passed sine of In HP only, no DC.
    EXPECT_NEAR(Mean(v, 7200, 9600), 0.0, 1e-3);
    EXPECT_GT(Rms(v, 7200, 9600), 0.2 * g * lev / std::sqrt(2.0) * 0.8);
}

TEST_F(Filters, S213DriveGainAndCompensation) {
    const double lev = 0.6475;
    struct Case {
        float drive, driveCv;
        float in;
        double expected;
    } cases[] = {
        {0, 0, 0.5f, 0.5 * lev * lev * lev},
        {1, 0, 0.05f, 0.05 * (lev * lev + 10) * lev / 4},  // gain Lev^2 + 10, divided by 4
        // Drive 2.05 once zeroed the compensation's denominator; it stays at 4.
        {1, 1.05f, 0.01f, 0.01 * (lev * lev + 20.5) * lev / 4},
    };
    for (const auto& c : cases) {
        auto* vcf = Make<S213MorphingVCF>("S213 Morphing VCF");
        Set(vcf->drive, c.drive);
        Set(vcf->driveDepth, 1.f);
        Feed(vcf->driveIn, c.driveCv);
        Feed(vcf->lowpassIn, c.in);
        auto* probe = Probe({vcf->output});
        Run(4000);
        EXPECT_NEAR(probe->values[0].back(), c.expected, 1e-4) << c.drive << " " << c.driveCv;
    }
}

TEST_F(Filters, S213LimiterAndFolderBoundTheOutput) {
    for (float foldOn : {0.f, 1.f}) {
        for (float slope : {0.f, 0.5f, 1.f}) {
            auto* vcf = Make<S213MorphingVCF>("S213 Morphing VCF");
            Set(vcf->level, 1.f);
            Set(vcf->resonance, 0.9f);
            Set(vcf, vcf->foldSwitch, foldOn);
            Set(vcf, vcf->slopeSwitch, slope);
            EXPECT_EQ(vcf->fold, foldOn > 0);
            EXPECT_EQ(vcf->slope, (int)(slope * 2));
            FeedSine(vcf->lowpassIn, 300, 8.f);
            auto* probe = Probe({vcf->output});
            Run(4800);
            EXPECT_LE(Peak(probe->values[0]), 2.4375f) << foldOn << " " << slope;
            EXPECT_GT(Peak(probe->values[0]), 2.f) << foldOn << " " << slope;
            editor->Model().DeleteModule(vcf);
        }
    }
}

// ---- S223 Dual Tap Comb Filter --------------------------------------------------------------

TEST_F(Filters, S223TapsFormsAndResonanceLink) {
    // At 48 kHz: N = 2401, M = 1920; Tap1 at 1 puts tap 1 at 1920 samples; Tap2 0 puts tap 2
    // there too, Tap2 1 at 2400. Res 0.5 gives f = 0.75; each tap enters at f / 2.
    struct Case {
        float form, tap2;
        bool resCvSilent;
        std::vector<std::pair<int, float>> echoes;  // delay, height
    } cases[] = {
        {0, 0, false, {{1920, 0.75f}, {3840, 0.5625f}}},
        {1, 0, false, {{1920, 0.75f}, {3840, 0.f}}},
        {1, 1, false, {{1920, 0.375f}, {2400, 0.375f}}},
        {0, 0, true, {{1920, 0.f}}},  // Res CV connected and silent: no resonance
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.form << " " << c.tap2 << " " << c.resCvSilent);
        auto* comb = Make<S223DualTapCombFilter>("S223 Dual Tap Comb Filter");
        EXPECT_EQ(comb->length, 2401);
        EXPECT_EQ(comb->longestTap, 1920);
        Set(comb->tap1, 1.f);
        Set(comb->tap2, c.tap2);
        Set(comb, comb->formSwitch, c.form);
        if (c.resCvSilent) Feed(comb->resonanceIn, 0.f);
        EXPECT_EQ(comb->resonanceCv, c.resCvSilent);
        auto* in = Feed(comb->audioIn, 0.f);
        auto* probe = Probe({comb->output});
        Run(10);
        in->output->out = 1.f;
        Run(1);
        in->output->out = 0.f;
        Run(4000);
        // The impulse leaves the comb 2 samples after it was set (two cables).
        const auto& v = probe->values[0];
        const size_t at = 10 + 2;
        ASSERT_NEAR(v[at], 1.f, 1e-6);
        for (auto [delay, height] : c.echoes) EXPECT_NEAR(v[at + delay], height, 2e-3) << delay;
        editor->Model().DeleteModule(comb);
    }
}

TEST_F(Filters, ClipLevelsLimitAndLightTheLed) {
    struct Case {
        const char* name;
        float clip;
    } cases[] = {{"S223 Dual Tap Comb Filter", 4.f},
                 {"S224 Allpass Diffusion Filter", 2.f},
                 {"S225 Allpass Phase Shifter", 2.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Module* m = Add(c.name);
        // The phase shifter limits its output in the Hard form.
        for (CView* child : m->getChildren())
            if (child->isTypeOf("CVerticalSwitch")) Set(m, static_cast<CControl*>(child), 1.f);
        auto* in = Feed(RackModel::JackOf(m, 0), 0.f);
        PatchPoint* out = nullptr;
        for (int j = 0; PatchPoint* jack = RackModel::JackOf(m, j); ++j)
            if (jack->kind == PatchPoint::kOutput) out = jack;  // the last output
        auto* probe = Probe({out});
        CControl* led = nullptr;
        for (CView* child : m->getChildren())
            if (m->PanelLabel(child) && std::string(m->PanelLabel(child)) == "Clip")
                led = static_cast<CControl*>(child);
        ASSERT_NE(led, nullptr);
        Run(10);
        EXPECT_EQ(led->getValue(), 0.f);
        in->output->out = 50.f;
        Run(1);
        in->output->out = 0.f;
        Run(40);
        EXPECT_EQ(led->getValue(), 1.f);
        EXPECT_LE(Peak(probe->values[0]), c.clip);
        EXPECT_GE(Peak(probe->values[0]), c.clip * 0.99f);
        Run(4800);  // held at least 200 ms after the last limited sample
        EXPECT_EQ(led->getValue(), 1.f);
        Run(48000);  // the echoes have died down
        EXPECT_EQ(led->getValue(), 0.f);
    }
}

// After any change of rate the write positions lie inside the resized rings, and the lines keep
// running.
TEST_F(Filters, DelayRingsFollowTheRate) {
    auto* comb = Make<S223DualTapCombFilter>("S223 Dual Tap Comb Filter");
    auto* diffuser = Make<S224AllPassDiffusion>("S224 Allpass Diffusion Filter");
    Set(diffuser, diffuser->lines, 1.f);
    FeedSine(comb->audioIn, 440, 0.5f);
    FeedSine(diffuser->input, 440, 0.5f);
    auto* probe = Probe({comb->output, diffuser->output});
    for (float rate : {48000.f, 8000.f, 96000.f, 22050.f, 384000.f, 44100.f}) {
        SCOPED_TRACE(rate);
        comb->writeIndex = comb->length - 1;
        diffuser->writeIndex = diffuser->ringLength - 1;
        comb->SetSampleRate(rate);
        diffuser->SetSampleRate(rate);
        EXPECT_EQ(comb->length, (int)(rate * 0.05 + 1));
        EXPECT_EQ(diffuser->ringLength, S224AllPassDiffusion::LineLength(12, rate));
        EXPECT_LT(comb->writeIndex, comb->length);
        EXPECT_LT(diffuser->writeIndex, diffuser->ringLength);
        Run(3000);
        EXPECT_LT(comb->writeIndex, comb->length);
        EXPECT_LT(diffuser->writeIndex, diffuser->ringLength);
        EXPECT_TRUE(std::isfinite(probe->values[0].back()));
        EXPECT_TRUE(std::isfinite(probe->values[1].back()));
    }
}

// ---- S224 Allpass Diffusion Filter ----------------------------------------------------------

TEST_F(Filters, S224LineCountSwitchesWithoutAllocating) {
    auto* d = Make<S224AllPassDiffusion>("S224 Allpass Diffusion Filter");
    EXPECT_EQ(d->lineCount, 4);
    const float* memory = d->memory.Data();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(d->capacity, (int)((12 * 40 + 100) / 1000.0 * kRate + 2));
    const int counts[7] = {1, 2, 4, 6, 8, 10, 12};
    for (int n = 0; n < 7; ++n) {
        Set(d, d->lines, n / 6.f);
        EXPECT_EQ(d->lineCount, counts[n]);
        EXPECT_EQ(d->ringLength, (int)((counts[n] * 40 + 100) / 1000.0 * kRate + 2));
        EXPECT_EQ(d->memory.Data(), memory);
    }
}

TEST_F(Filters, S224OneLineSendReceiveAndAllpassGain) {
    // One line: no chain. Start 1 delays it by 4800 samples; Diffusion 0.5 gives g = 0.75.
    for (bool receiveSilent : {false, true}) {
        auto* d = Make<S224AllPassDiffusion>("S224 Allpass Diffusion Filter");
        Set(d, d->lines, 0.f);
        Set(d->start, 1.f);
        if (receiveSilent) Feed(d->receive, 0.f);
        auto* in = Feed(d->input, 0.f);
        auto* probe = Probe({d->output, d->send});
        Run(10);
        in->output->out = 1.f;
        Run(1);
        in->output->out = 0.f;
        Run(5000);
        const auto& out = probe->values[0];
        const auto& send = probe->values[1];
        const size_t at = 12;
        EXPECT_NEAR(out[at], -0.75f, 1e-6);  // -g x straight through
        EXPECT_NEAR(send[at + 4800], 1.f, 1e-6);
        // The delayed impulse returns as 1 - g^2, unless Receive replaces it.
        EXPECT_NEAR(out[at + 4800], receiveSilent ? 0.f : 0.4375f, 2e-3);
        editor->Model().DeleteModule(d);
    }
}

TEST_F(Filters, S224SpacingByMode) {
    // Four lines, Start 0 (1 sample), Delta 0.5 (0.25 x 1920 = 480 samples per line): the
    // first arrival of an impulse at Send, the last line's delayed signal, shows the spacing.
    const int L = 4;
    struct Case {
        float mode;
        const char* name;
    } cases[] = {{0, "+Delta"}, {0.5f, "Mt."}, {1, "Random"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* d = Make<S224AllPassDiffusion>("S224 Allpass Diffusion Filter");
        Set(d->start, 0.f);
        Set(d->delta, 0.5f);
        Set(d, d->modeSwitch, c.mode);
        auto* in = Feed(d->input, 0.f);
        auto* probe = Probe({d->send});
        Run(10);
        in->output->out = 1.f;
        Run(1);
        in->output->out = 0.f;
        Run(4000);
        // The last line reads (L - 1) steps behind the first, or the sum of all L random
        // fractions of a step.
        double delay = 1 + 480.0 * (L - 1);
        if (c.mode == 1) {
            delay = 1;
            for (int k = 0; k < L; ++k) delay += 480.0 * d->factors[k];
        }
        const auto& v = probe->values[0];
        int first = -1;
        for (size_t i = 12; i < v.size(); ++i)
            if (std::fabs(v[i]) > 1e-6f) {
                first = (int)(i - 12);
                break;
            }
        EXPECT_EQ(first, (int)std::floor(delay)) << delay;
        editor->Model().DeleteModule(d);
    }
}

// The random spacing comes from a seeded generator of its own: entering Random remembers the
// seed, so a reloaded patch or a new rate draws the same spacing.
TEST_F(Filters, S224SeededRandomSpacing) {
    uint32_t seed = 700215;
    auto next = [&] {
        seed = (seed * 16807u) & 0x7fffffffu;
        return (float)((double)seed / 2147483648.0);
    };
    auto* d = Make<S224AllPassDiffusion>("S224 Allpass Diffusion Filter");
    for (int k = 0; k < 12; ++k) EXPECT_EQ(d->factors[k], next()) << k;
    EXPECT_EQ(d->savedSeed, 700215);

    const uint32_t entered = seed;
    Set(d, d->modeSwitch, 1.f);  // Random, four lines: four new factors
    EXPECT_EQ(d->savedSeed, (int32_t)entered);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(d->factors[k], next()) << k;
    const std::vector<float> spacing(d->factors, d->factors + 4);
    Set(d, d->modeSwitch, 1.f);  // still Random: nothing redrawn
    EXPECT_EQ(std::vector<float>(d->factors, d->factors + 4), spacing);

    // A new rate draws the same spacing from the remembered seed.
    d->SetSampleRate(96000);
    EXPECT_EQ(std::vector<float>(d->factors, d->factors + 4), spacing);
    d->SetSampleRate(kRate);

    // Saved with the controls, the seed brings the same spacing into another module.
    std::vector<uint8_t> block(d->GetPresetSize());
    EXPECT_EQ(block.size(), (size_t)d->GetControlsValuesSize() + 4);
    d->SavePreset(block.data(), (int)block.size());
    auto* other = Make<S224AllPassDiffusion>("S224 Allpass Diffusion Filter");
    for (float mode : {1.f, 0.f, 1.f}) Set(other, other->modeSwitch, mode);  // another spacing
    EXPECT_NE(std::vector<float>(other->factors, other->factors + 4), spacing);
    other->LoadPreset(block.data(), (int)block.size(), 1001);
    EXPECT_EQ(other->mode, S224AllPassDiffusion::kRandom);
    EXPECT_EQ(other->savedSeed, (int32_t)entered);
    EXPECT_EQ(std::vector<float>(other->factors, other->factors + 4), spacing);
    EXPECT_EQ(other->clipLevel, 2.f);

    // Data of version 1000 limited at 4; a block without the seed keeps the present one.
    other->LoadPreset(block.data(), (int)block.size() - 4, 1000);
    EXPECT_EQ(other->clipLevel, 4.f);
    EXPECT_EQ(other->savedSeed, (int32_t)entered);
}

// ---- S225 Allpass Phase Shifter -------------------------------------------------------------

TEST_F(Filters, S225SoftFormIsAnAllPass) {
    for (float frq : {0.f, 0.5f, 0.9f}) {
        for (double hz : {100.0, 1000.0, 8000.0}) {
            auto* ap = Make<S225AllPassPhaseShifter>("S225 Allpass Phase Shifter");
            EXPECT_TRUE(ap->soft);
            Set(ap->frequency, frq);
            auto* sine = FeedSine(ap->audioIn, hz, 0.25f);
            auto* probe = Probe({ap->output, sine->output});
            Run(4800);
            const auto& out = probe->values[0];
            EXPECT_NEAR(Rms(out, 2400, 4800), Rms(probe->values[1], 2400, 4800), 2e-3)
                << frq << " " << hz;
            if (frq == 0) {
                // g = 0: the input itself.
                for (size_t i = 2; i < out.size(); ++i)
                    ASSERT_NEAR(out[i], probe->values[1][i - 1], 1e-6) << i;
            }
            editor->Model().DeleteModule(ap);
        }
    }
}

TEST_F(Filters, S225HardFormWithoutResonance) {
    // Res 0: rho = 0, y = x - 4c x1 + 4 x2 with c = (C - 1) Frq^4 + 1, limited to +-2; the
    // output is divided by 3 Frq^4 + 1 below 96.1 kHz.
    auto* ap = Make<S225AllPassPhaseShifter>("S225 Allpass Phase Shifter");
    Set(ap->resonance, 0.f);
    Set(ap, ap->formSwitch, 1.f);
    EXPECT_FALSE(ap->soft);
    EXPECT_TRUE(ap->treble);
    auto* in = Feed(ap->audioIn, 0.f);
    auto* probe = Probe({ap->output});
    Run(10);
    in->output->out = 0.25f;
    Run(1);
    in->output->out = 0.f;
    Run(5);
    const double f4 = 0.0625;
    const double c = (std::cos(137158.79366307665 / kRate) - 1.0) * f4 + 1.0;
    const double scale = 1.0 / (f4 * 3.0 + 1.0);
    const auto& v = probe->values[0];
    EXPECT_NEAR(v[12], 0.25 * scale, 1e-6);
    EXPECT_NEAR(v[13], -4.0 * c * 0.25 * scale, 1e-6);
    EXPECT_NEAR(v[14], 1.0 * scale, 1e-6);
    EXPECT_NEAR(v[15], 0.0, 1e-6);

    ap->SetSampleRate(192000);
    EXPECT_FALSE(ap->treble);
}

// ---- every filter: broken inputs never latch --------------------------------------------------

TEST_F(Filters, BrokenInputsNeverLatch) {
    {
        SCOPED_TRACE("S201 VCF");
        ExpectRecoversFromBrokenInputs(Add("S201 VCF"), 2000);
    }
    for (const char* name :
         {"S202 HP/Low Shelf VCF", "S205 Low Pass Gate", "S206 Pole Separation LP VCF", "S212 VCF",
          "S213 Morphing VCF", "S223 Dual Tap Comb Filter", "S224 Allpass Diffusion Filter",
          "S225 Allpass Phase Shifter"}) {
        for (float mode : {0.f, 1.f}) {
            SCOPED_TRACE(testing::Message() << name << " " << mode);
            Module* m = Add(name);
            for (CView* child : m->getChildren())
                if (child->isTypeOf("CVerticalSwitch")) Set(m, static_cast<CControl*>(child), mode);
            ExpectRecoversFromBrokenInputs(m, 12000);
            editor->Model().DeleteModule(m);
        }
    }
}

}  // namespace
