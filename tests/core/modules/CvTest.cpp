// The CV tools: S902 EG/LFO Level Converter, S903 Dual Offset Generator, S904 VC
// Attenuator/Inverter, S905 Slew Limiter, S906 Envelope Follower, S910 Unary Tools, S911 Binary
// Tools, S913 Pitch Transpose, S914 Tunable Quantizer and S921 Quad Mixing Polarizer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "TestRack.h"
#include "modules/cv/S902EGLFOLevelConverter.h"
#include "modules/cv/S903DOffsetGen.h"
#include "modules/cv/S904VCAtnInv.h"
#include "modules/cv/S905SlewLim.h"
#include "modules/cv/S906EnvelopeFollower.h"
#include "modules/cv/S910UTools.h"
#include "modules/cv/S911BTools.h"
#include "modules/cv/S913PitchTranspose.h"
#include "modules/cv/S914TunableQuantizer.h"
#include "modules/cv/S921QuadMixingPolarizer.h"

using namespace testrack;

namespace {

class Cv : public ControlRack {};

// ---- S902 EG/LFO Level Converter -------------------------------------------------------------

// The jack that gets a cable decides the direction; taking the cable away from the LFO jack
// turns it back into an output.
TEST_F(Cv, LevelConverterFollowsTheFedJack) {
    auto* m = static_cast<S902EGLFOLevelConverter*>(Add("S902 EG/LFO Level Converter"));
    EXPECT_EQ(m->eg->kind, PatchPoint::kEitherWay);
    EXPECT_EQ(m->lfo->kind, PatchPoint::kEitherWay);
    EXPECT_EQ(m->output->kind, PatchPoint::kOutput);

    auto* lfoFeed = Feed(m->lfo);
    struct Case {
        float in, egOut, out;
    } fromLfo[] = {{-1, 0, -0.5f}, {1, 1, 0.5f}, {0, 0.5f, 0}};
    for (const auto& c : fromLfo) {
        lfoFeed->output->out = c.in;
        Run(2);
        EXPECT_FLOAT_EQ(m->eg->out, c.egOut) << c.in;
        EXPECT_FLOAT_EQ(m->output->out, c.out) << c.in;
    }

    editor->Model().DisconnectAll(m->lfo);
    auto* egFeed = Feed(m->eg);
    Probe({m->lfo});  // the LFO jack now feeds a cable: still the EG direction
    struct Case fromEg[] = {{1, 0, 0.5f}, {0, 0, -0.5f}, {0.75f, 0, 0.25f}};
    for (const auto& c : fromEg) {
        egFeed->output->out = c.in;
        Run(2);
        EXPECT_FLOAT_EQ(m->output->out, c.out) << c.in;
        EXPECT_FLOAT_EQ(m->lfo->out, 2 * c.out) << c.in;
    }
}

// ---- S903 Dual Offset Generator, S904 VC Attenuator/Inverter ----------------------------------

TEST_F(Cv, OffsetsAddTwiceTheKnobLessOne) {
    auto* m = static_cast<S903DOffsetGen*>(Add("S903 Dual Offset Generator"));
    struct Case {
        float k1, k2, in, out1, out2;
    } cases[] = {
        {0.5f, 0.5f, 0.3f, 0.3f, 0.3f},  // the initial knobs pass the inputs through
        {1, 0, 0.3f, 1.3f, -0.7f},
        {0.75f, 0.25f, -0.2f, 0.3f, -0.7f},
    };
    for (const auto& c : cases) {
        Set(m->offset1, c.k1);
        Set(m->offset2, c.k2);
        m->in1->in = c.in;
        m->in2->in = c.in;
        m->ProcessSample();
        EXPECT_FLOAT_EQ(m->out1->out, c.out1) << c.k1;
        EXPECT_FLOAT_EQ(m->out2->out, c.out2) << c.k2;
    }
}

TEST_F(Cv, AttenuatorScalesByKnobAndPositiveCv) {
    auto* m = static_cast<S904VCAtnInv*>(Add("S904 VC Attenuator/Inverter"));
    struct Case {
        bool plugged;
        float k, cv, in, out;
    } cases[] = {
        {false, 0.5f, -1, 0.8f, 0.4f},  // CV without a cable is not read
        {false, 0, 0, 0.8f, 0},         // the initial knob closes it
        {true, 0.5f, 0.5f, 0.8f, 0.2f}, {true, 1, 1, -0.8f, -0.8f},
        {true, 1, -0.5f, 0.8f, 0},  // a negative CV closes both outputs
        {true, 1, 0, 0.8f, 0},
    };
    for (const auto& c : cases) {
        if (c.plugged && m->cvIn->numCables == 0) Plug(m->cvIn);
        Set(m->attenuation, c.k);
        m->cvIn->in = c.cv;
        m->input->in = c.in;
        m->ProcessSample();
        EXPECT_FLOAT_EQ(m->output->out, c.out) << c.plugged << " " << c.k << " " << c.cv;
        EXPECT_FLOAT_EQ(m->inverted->out, -c.out) << c.plugged << " " << c.k << " " << c.cv;
    }
}

// ---- S905 Slew Limiter -----------------------------------------------------------------------

// Samples until the output lands on x from y, or `limit` when it does not.
int SamplesToLand(const S905Dsp& core, S905Dsp::Channel& c, float x, float& y, bool timeLaw,
                  int limit) {
    for (int n = 1; n <= limit; ++n) {
        y = core.Process(c, x, y, timeLaw);
        if (y == x) return n;
    }
    return limit;
}

TEST(CvSlew, TimeAndRateLaws) {
    constexpr float kRate = 48000;
    struct Case {
        bool timeLaw;
        float k, from, to;
        double seconds;  // to land
    } cases[] = {
        {true, 1, 0, 1, 12},  // time law: any distance in 12 k^3 seconds
        {true, 1, 0.5f, -3, 12}, {true, 0.5f, 0, 2, 1.5},
        {true, 0, 0, 5, 0},    // passes the input through
        {false, 0, 0, 1, 14},  // rate law: one unit per 14 (1 - k)^3 seconds
        {false, 0, 0, -0.5f, 7}, {false, 0.5f, 1, 2, 1.75},
        {false, 1, 0, 5, 0},  // passes the input through
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeLaw << " k " << c.k << " to " << c.to);
        S905Dsp core;
        core.Configure(kRate, c.k);
        S905Dsp::Channel ch;
        float y = c.from;
        const int expected = std::max(1, (int)std::lround(c.seconds * kRate));
        const int n = SamplesToLand(core, ch, c.to, y, c.timeLaw, 2 * expected + 10);
        // The output is a float that adds up its steps: a little drift over long ramps.
        EXPECT_NEAR(n, expected, 2 + expected * 0.01);
        EXPECT_EQ(y, c.to);
    }
}

// A knob move restarts the time law from where the output is, over 10 k^3 seconds; a step
// pointing away from the target (left from time spent under the rate law) is taken afresh
// instead of running off.
TEST(CvSlew, RetargetAndStaleStep) {
    S905Dsp core;
    core.Configure(1000, 1);
    S905Dsp::Channel ch;
    float y = 0;
    core.Retarget(ch, 1, y);
    EXPECT_NEAR(SamplesToLand(core, ch, 1, y, true, 20000), 10000, 2);

    y = 0;
    core.Process(ch, 2, y, true);  // a step up towards 2
    y = 3;                         // the rate law took the output past it
    const int n = SamplesToLand(core, ch, 2, y, true, 20000);
    EXPECT_LE(n, 12001);
    EXPECT_EQ(y, 2.f);
}

TEST_F(Cv, SlewModuleSwitchAndKnob) {
    auto* m = static_cast<S905SlewLim*>(Add("S905 Slew Limiter"));
    auto* in = Feed(m->in1, 0.f);
    Feed(m->in2, 0.f);
    // Initially the rate law at k = 0.5: 1.75 s per unit (the cable delays the input by one
    // sample).
    in->output->out = 1;
    Run(480);
    const float y0 = m->out1->out;
    EXPECT_NEAR(y0, 479.0 / (1.75 * 48000), 1e-6);
    EXPECT_EQ(m->out2->out, 0.f);
    // The time law at k = 0.5 (switch at exactly 0): 1.5 s to whatever target.
    Set(m, m->law, 0);
    in->output->out = -2;
    Run(480);
    EXPECT_NEAR(m->out1->out, y0 - (y0 + 2) * 479 / 72000, 1e-4);
    // k = 0 passes through in either law.
    Set(m, m->timeRate, 0);
    Run(1);
    EXPECT_EQ(m->out1->out, -2.f);
    Set(m, m->law, 1);
    Set(m, m->timeRate, 1);
    in->output->out = 0.25f;
    Run(2);
    EXPECT_EQ(m->out1->out, 0.25f);
}

// ---- S906 Envelope Follower ------------------------------------------------------------------

// On a step of 1 two equal one-poles reach 1 - 2/e after one time constant 1 / (2 pi fc), and
// the output is twice that: the cutoff runs from 5 Hz to 70 Hz over the speed control.
TEST(CvEnvelope, CutoffLawOnAStep) {
    constexpr float kRate = 48000;
    for (double v : {0.0, 0.6923077, 1.0}) {
        const double fc = 5 + 65 * v;
        S906Dsp core;
        core.SetRate(kRate);
        core.SetSpeed(v);
        const int tau = (int)std::lround(kRate / (2 * std::numbers::pi * fc));
        double e = 0;
        for (int i = 0; i < tau; ++i) e = core.Process(1.0);
        EXPECT_NEAR(e, 2 * (1 - 2 / std::numbers::e), 0.01) << v;
    }
}

// Coefficients follow a new rate even when the speed stays put.
TEST(CvEnvelope, RateChangeRecomputesCoefficients) {
    S906Dsp moved, fresh, stayed;
    moved.SetRate(48000);
    moved.SetSpeed(0.3);
    moved.SetRate(96000);
    fresh.SetRate(96000);
    fresh.SetSpeed(0.3);
    stayed.SetRate(48000);
    stayed.SetSpeed(0.3);
    double a = 0, b = 0, c = 0;
    for (int i = 0; i < 1000; ++i) {
        const double x = std::sin(i * 0.05);
        a = moved.Process(x);
        b = fresh.Process(x);
        c = stayed.Process(x);
    }
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// A steady full-scale sine settles near 4 / pi, above every initial threshold; at half the
// level only the lower three gates open. Each LED shows its gate.
TEST_F(Cv, EnvelopeGatesOnASine) {
    auto* m = static_cast<S906EnvelopeFollower*>(Add("S906 Envelope Follower"));
    struct Case {
        float amplitude;
        double envelope;
        bool open[S906EnvelopeFollower::kRows];  // rows from the top
    } cases[] = {
        {1, 4 / std::numbers::pi, {true, true, true, true}},
        {0.5f, 2 / std::numbers::pi, {false, true, true, true}},
        {0.1f, 0.4 / std::numbers::pi, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        double sum = 0;
        const int n = 48000, tail = 4800;
        for (int i = 0; i < n; ++i) {
            m->audioIn->in = c.amplitude * (float)std::sin(2 * std::numbers::pi * 1000 * i / 48000);
            m->ProcessSample();
            if (i >= n - tail) sum += m->envelopeOut->out;
        }
        EXPECT_NEAR(sum / tail, c.envelope, 0.01 * c.envelope) << c.amplitude;
        for (int row = 0; row < S906EnvelopeFollower::kRows; ++row) {
            EXPECT_EQ(m->gate[row]->out, c.open[row] ? 1.f : 0.f) << c.amplitude << " " << row;
            EXPECT_EQ(m->led[row]->getValue(), c.open[row] ? 1.f : 0.f) << c.amplitude;
        }
    }
    // A threshold moved below the envelope opens its gate.
    Set(m, m->threshold[0], 0.05f);
    m->ProcessSample();
    EXPECT_EQ(m->gate[0]->out, 1.f);
}

// Gate jacks are numbered from the bottom row up, after the threshold knobs.
TEST_F(Cv, EnvelopeSavedLayout) {
    auto* m = static_cast<S906EnvelopeFollower*>(Add("S906 Envelope Follower"));
    ExpectSavedPlaces({
        {m, m->threshold[3], 3, -1},
        {m, m->gate[3], 4, 0},
        {m, m->gate[0], 7, 3},
        {m, m->audioIn, 8, 4},
        {m, m->envelopeOut, 9, 5},
        {m, m->led[0], 10, -1},
        {m, m->speed, 14, -1},
    });
}

// ---- S910 Unary Tools, S911 Binary Tools ------------------------------------------------------

TEST_F(Cv, UnaryToolsPerRow) {
    auto* m = static_cast<S910UTools*>(Add("S910 Unary Tools"));
    struct Case {
        float x, invert, rectify, halfRectify, square, cube, perpend;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 1},  // Perpend reflects about +1 from 0 up
        {0.5f, -0.5f, 0.5f, 0.5f, 0.25f, 0.125f, 0.5f},
        {-0.5f, 0.5f, 0.5f, 0, 0.25f, -0.125f, -0.5f},  // and about -1 below 0
        {-1, 1, 1, 0, 1, -1, 0},
        {2, -2, 2, 2, 4, 8, -1},
    };
    for (const auto& c : cases) {
        for (PatchPoint* in : m->in) in->in = c.x;
        m->ProcessSample();
        EXPECT_FLOAT_EQ(m->invert1->out, c.invert) << c.x;
        EXPECT_FLOAT_EQ(m->invert2->out, c.invert) << c.x;
        EXPECT_FLOAT_EQ(m->rectify->out, c.rectify) << c.x;
        EXPECT_FLOAT_EQ(m->halfRectify->out, c.halfRectify) << c.x;
        EXPECT_FLOAT_EQ(m->square->out, c.square) << c.x;
        EXPECT_FLOAT_EQ(m->cube->out, c.cube) << c.x;
        EXPECT_FLOAT_EQ(m->perpend->out, c.perpend) << c.x;
    }
    // Each function reads its own row.
    for (int row = 0; row < S910UTools::kRows; ++row) m->in[row]->in = 0.1f * (row + 1);
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->rectify->out, 0.1f);
    EXPECT_FLOAT_EQ(m->halfRectify->out, 0.2f);
    EXPECT_FLOAT_EQ(m->square->out, 0.09f);
    EXPECT_FLOAT_EQ(m->cube->out, 0.064f);
    EXPECT_FLOAT_EQ(m->perpend->out, 0.5f);
}

TEST_F(Cv, BinaryToolsOfXAndY) {
    auto* m = static_cast<S911BTools*>(Add("S911 Binary Tools"));
    EXPECT_EQ(m->inX->kind, PatchPoint::kInput);
    EXPECT_EQ(m->inY->kind, PatchPoint::kInput);
    struct Case {
        float x, y, min, max, compare, combine, clip, ratio;
    } cases[] = {
        {0.3f, 0.5f, 0.3f, 0.5f, 0, 0.5f, 0.3f, 0.075f / 0.50001f},
        {0.7f, 0.5f, 0.5f, 0.7f, 1, 0.5f, 0.5f, 0.175f / 0.50001f},
        {-0.7f, -0.5f, -0.7f, -0.5f, 0, -0.7f, -0.5f, -0.175f / -0.50001f},
        {0.5f, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0.125f / 0.50001f},  // equal: not above
        {0.2f, 0, 0, 0.2f, 1, 0.2f, 0, -1},  // y = 0: the ratio's bias is negative
        {-0.2f, 0, -0.2f, 0, 0, -0.2f, 0, 1},
        {1, 0.1f, 0.1f, 1, 1, 0.1f, 0.1f, 1},  // the ratio is limited
    };
    for (const auto& c : cases) {
        m->inX->in = c.x;
        m->inY->in = c.y;
        m->ProcessSample();
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        EXPECT_FLOAT_EQ(m->invertX->out, -c.x);
        EXPECT_FLOAT_EQ(m->invertY->out, -c.y);
        EXPECT_FLOAT_EQ(m->min->out, c.min);
        EXPECT_FLOAT_EQ(m->max->out, c.max);
        EXPECT_FLOAT_EQ(m->compare->out, c.compare);
        EXPECT_FLOAT_EQ(m->combine->out, c.combine);
        EXPECT_FLOAT_EQ(m->clip->out, c.clip);
        EXPECT_FLOAT_EQ(m->ratio->out, c.ratio);
    }
}

// ---- S913 Pitch Transpose --------------------------------------------------------------------

// Thirteen steps centred on no transposition: octaves of 0.1 in the top two rows, semitones of
// 1/120 below.
TEST_F(Cv, TransposeBySteps) {
    auto* m = static_cast<S913PitchTranspose*>(Add("S913 Pitch Transpose"));
    struct Case {
        float knob;
        float octaveShift, semitoneShift;
    } cases[] = {
        {0.5f, 0, 0},  {1, 0.6f, 0.05f}, {0, -0.6f, -0.05f}, {7.f / 12, 0.1f, 1.f / 120},
        {0.54f, 0, 0},  // between steps: the nearest
    };
    for (const auto& c : cases) {
        for (ModuleKnob* k : m->steps) Set(m, k, c.knob);
        for (PatchPoint* in : m->in) in->in = 0.25f;
        m->ProcessSample();
        for (int row = 0; row < S913PitchTranspose::kRows; ++row) {
            const float shift =
                row < S913PitchTranspose::kOctaveRows ? c.octaveShift : c.semitoneShift;
            EXPECT_NEAR(m->out[row]->out, 0.25f + shift, 1e-6) << c.knob << " row " << row;
        }
    }
}

// ---- S914 Tunable Quantizer ------------------------------------------------------------------

class CvQuantizer : public ControlRack {
protected:
    void SetUp() override {
        ControlRack::SetUp();
        m = static_cast<S914TunableQuantizer*>(Add("S914 Tunable Quantizer"));
        Set(m->scale, 1);  // CV In x 3 is then the pitch in octaves
    }
    // Only the given notes selected (C stays on until another one is).
    void Select(std::initializer_list<int> notes) {
        for (int n : notes) Set(m, m->note[n], 1);
        for (int i = 0; i < S914TunableQuantizer::kNotes; ++i)
            if (std::find(notes.begin(), notes.end(), i) == notes.end()) Set(m, m->note[i], 0);
    }
    // The quantised pitch for a CV of `octaves` (as the scaled value v), no trigger cable.
    float Quantise(float octaves) {
        m->cvIn->in = octaves / 3;
        m->ProcessSample();
        return m->noteOut->out;
    }
    S914TunableQuantizer* m = nullptr;
};

// Each semitone position takes the nearest selected note, an octave down or up included, the
// upper one when halfway; a negative fraction reads the same notes an octave down.
TEST_F(CvQuantizer, NearestSelectedNote) {
    struct Case {
        std::initializer_list<int> notes;
        float position;  // in semitones of the scaled CV
        int semitones;   // of the note out
    } cases[] = {
        {{0, 7}, 0.5f, 0},   {{0, 7}, 3.5f, 0},   {{0, 7}, 4.5f, 7},    {{0, 7}, 9.5f, 7},
        {{0, 7}, 10.5f, 12}, {{0, 7}, 11.5f, 12}, {{0, 4}, 2.5f, 4},  // halfway: the upper
        {{0, 7}, 18.5f, 19}, {{0, 7}, -2.5f, -5}, {{0, 7}, -9.5f, -12}, {{0, 7}, -15.5f, -17},
        {{11}, 0.5f, -1},    {{2, 11}, 6.5f, 2},  {{2, 11}, 7.5f, 11},
    };
    for (const auto& c : cases) {
        Select(c.notes);
        EXPECT_NEAR(Quantise(c.position / 12), c.semitones / 120.f, 1e-6)
            << c.position << " first note " << *c.notes.begin();
    }
}

// Tiny negative CVs land on the top table entry rather than past it; broken CVs hold the note.
TEST_F(CvQuantizer, EdgesOfTheTableAndBrokenCvs) {
    Select({0, 7});
    for (float v : {-1e-9f, -1e-7f, std::nextafter(0.f, -1.f), std::nextafter(1.f, 0.f)})
        EXPECT_NEAR(Quantise(v), v < 0 ? 0 : 0.1f, 1e-6) << v;
    Quantise(4.5f / 12);
    const float held = m->noteOut->out;
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        m->cvIn->in = bad;
        m->ProcessSample();
        EXPECT_EQ(m->noteOut->out, held) << bad;
        EXPECT_EQ(m->trigOut->out, 0.f) << bad;
    }
}

// Switching off the only selected note switches it back on; the quantiser keeps working.
TEST_F(CvQuantizer, LastNoteStaysSelected) {
    Set(m, m->note[0], 0);
    EXPECT_EQ(m->note[0]->getValue(), 1.f);
    EXPECT_NEAR(Quantise(5.5f / 12), 0, 1e-6);
    EXPECT_NEAR(Quantise(6.5f / 12), 0.1f, 1e-6);
    Select({9});
    Set(m, m->note[9], 0);
    EXPECT_EQ(m->note[9]->getValue(), 1.f);
    EXPECT_NEAR(Quantise(0.5f / 12), -3 / 120.f, 1e-6);
}

// Free running, a note change gives a one-sample trigger; with a cable on Trig In the note is
// sampled on rising edges only and Tune In is added to the held note.
TEST_F(CvQuantizer, TriggersAndSampleAndHold) {
    Select({0, 7});
    Quantise(5.5f / 12);
    EXPECT_EQ(m->trigOut->out, 1.f);
    Quantise(5.6f / 12);
    EXPECT_EQ(m->trigOut->out, 0.f);

    Plug(m->trigIn);
    m->cvIn->in = 0;
    m->tuneIn->in = 0.02f;
    m->trigIn->in = 0.1f;
    for (int i = 0; i < 3; ++i) {
        m->ProcessSample();
        EXPECT_FLOAT_EQ(m->noteOut->out, 0.02f + 7 / 120.f);
        EXPECT_EQ(m->trigOut->out, 0.f);
    }
    m->trigIn->in = 0.25f;  // the edge
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->noteOut->out, 0.02f);
    EXPECT_EQ(m->trigOut->out, 1.f);
    m->cvIn->in = 4.5f / 36;
    m->ProcessSample();  // still high: no new edge
    EXPECT_FLOAT_EQ(m->noteOut->out, 0.02f);
    m->trigIn->in = 0;
    m->ProcessSample();
    m->trigIn->in = 1;
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->noteOut->out, 0.02f + 7 / 120.f);

    editor->Model().DisconnectAll(m->trigIn);  // free running again
    m->cvIn->in = 0;
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->noteOut->out, 0.02f);
}

// ---- S921 Quad Mixing Polarizer --------------------------------------------------------------

// Each knob scales its input by 2k - 1; +Pol adds the polarity; the mixes add up the pairs.
TEST_F(Cv, PolarizerChannelsAndMixes) {
    auto* m = static_cast<S921QuadMixingPolarizer*>(Add("S921 Quad Mixing Polarizer"));
    for (PatchPoint* in : m->in) Plug(in);
    Probe({m->mix});
    const float knob[4] = {1, 0, 0.75f, 0.5f};
    const float in[4] = {0.5f, 0.5f, -0.4f, 0.8f};
    const float out[4] = {0.5f, -0.5f, -0.2f, 0};
    const float plus[4] = {1.5f, -1.5f, 0.3f, 0};
    for (int c = 0; c < 4; ++c) {
        Set(m->polarity[c], knob[c]);
        m->in[c]->in = in[c];
    }
    m->ProcessSample();
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(m->out[c]->out, out[c]) << c;
        EXPECT_FLOAT_EQ(m->plus[c]->out, plus[c]) << c;
    }
    EXPECT_FLOAT_EQ(m->mix12->out, 0);
    EXPECT_FLOAT_EQ(m->mix34->out, -0.2f);
    EXPECT_FLOAT_EQ(m->mix->out, -0.2f);
    EXPECT_FLOAT_EQ(m->plusMix->out, 0.3f);
}

// An unplugged first or third input silences its outputs and turns its knob into an offset for
// the channel below; mixes are left alone while none of them has a cable.
TEST_F(Cv, PolarizerOffsetWhenOddInputIsFree) {
    auto* m = static_cast<S921QuadMixingPolarizer*>(Add("S921 Quad Mixing Polarizer"));
    for (PatchPoint* in : m->in) Plug(in);
    for (int c = 0; c < 4; ++c) {
        Set(m->polarity[c], 1);
        m->in[c]->in = 0.5f;
    }
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->out[0]->out, 0.5f);
    EXPECT_EQ(m->mix->out, 0.f);  // no mix cable

    editor->Model().DisconnectAll(m->in[0]);
    EXPECT_EQ(m->out[0]->out, 0.f);
    EXPECT_EQ(m->plus[0]->out, 0.f);
    m->ProcessSample();
    EXPECT_EQ(m->out[0]->out, 0.f);         // left as the unplugging set it
    EXPECT_FLOAT_EQ(m->out[1]->out, 1.5f);  // +1 from knob 1
    EXPECT_FLOAT_EQ(m->plus[1]->out, 2.5f);
    EXPECT_FLOAT_EQ(m->out[2]->out, 0.5f);  // the other pair is unchanged

    editor->Model().DisconnectAll(m->in[2]);
    Set(m->polarity[2], 0);
    m->in[3]->in = 0.25f;
    m->ProcessSample();
    EXPECT_FLOAT_EQ(m->out[3]->out, -0.75f);
    EXPECT_FLOAT_EQ(m->plus[3]->out, 0.25f);
}

// ---- all of them ------------------------------------------------------------------------------

const char* const kNames[] = {"S902 EG/LFO Level Converter", "S903 Dual Offset Generator",
                              "S904 VC Attenuator/Inverter", "S905 Slew Limiter",
                              "S906 Envelope Follower",      "S910 Unary Tools",
                              "S911 Binary Tools",           "S913 Pitch Transpose",
                              "S921 Quad Mixing Polarizer",  "S914 Tunable Quantizer"};

TEST_F(Cv, BrokenInputsNeverLatch) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        ExpectRecoversFromBrokenInputs(Add(name), 2000);
    }
}

class BareCv : public BareRack {};

// Controls away from their defaults come back from a patch, and the modules react to them
// (the cached switch position, thresholds and speed).
TEST_F(BareCv, SavedAndLoaded) {
    for (const char* name : kNames) ASSERT_TRUE(Add(name)) << name;
    auto* slew = Find<S905SlewLim>(bare, kNames[3]);
    auto* env = Find<S906EnvelopeFollower>(bare, kNames[4]);
    auto* transpose = Find<S913PitchTranspose>(bare, kNames[7]);
    transpose->steps[3]->setValue(1);
    auto* quantizer = Find<S914TunableQuantizer>(bare, kNames[9]);
    quantizer->note[7]->setValue(1);
    quantizer->ValueChanged(quantizer->note[7]);
    quantizer->note[0]->setValue(0);
    quantizer->ValueChanged(quantizer->note[0]);
    slew->law->setValue(0);
    slew->timeRate->setValue(0);
    env->threshold[1]->setValue(0.1f);
    env->speed->setValue(1);
    const std::vector<uint8_t> first = SavedPatch(bare);

    BareModel other;
    ASSERT_TRUE(LoadPatchBytes(other, first));
    EXPECT_TRUE(SameBytes(SavedPatch(other), first));
    for (const char* name : kNames) EXPECT_TRUE(Find<Module>(other, name)) << name;
    auto* slew2 = Find<S905SlewLim>(other, kNames[3]);
    auto* env2 = Find<S906EnvelopeFollower>(other, kNames[4]);
    auto* transpose2 = Find<S913PitchTranspose>(other, kNames[7]);
    ASSERT_TRUE(slew2 && env2 && transpose2);
    // The loaded step reaches the offset.
    transpose2->in[3]->in = 0;
    transpose2->ProcessSample();
    EXPECT_FLOAT_EQ(transpose2->out[3]->out, 0.05f);
    // Only G is selected after loading: a C in comes out as the G below.
    auto* quantizer2 = Find<S914TunableQuantizer>(other, kNames[9]);
    ASSERT_TRUE(quantizer2);
    EXPECT_EQ(quantizer2->note[0]->getValue(), 0.f);
    quantizer2->cvIn->in = 0;
    quantizer2->ProcessSample();
    EXPECT_FLOAT_EQ(quantizer2->noteOut->out, -5 / 120.f);
    // Time law at k = 0: the input passes at once.
    slew2->in1->in = 0.7f;
    slew2->ProcessSample();
    EXPECT_EQ(slew2->out1->out, 0.7f);
    // Only the lowered threshold opens on a small steady level; the fast speed gets there soon.
    S906Dsp fast;
    fast.SetRate(env2->sampleRate);
    fast.SetSpeed(1);
    double expected = 0;
    for (int i = 0; i < 2000; ++i) {
        env2->audioIn->in = 0.07f;
        env2->ProcessSample();
        expected = fast.Process(0.07);
    }
    EXPECT_NEAR(env2->envelopeOut->out, expected, 1e-6);
    EXPECT_EQ(env2->gate[1]->out, 1.f);
    EXPECT_EQ(env2->gate[2]->out, 0.f);
}

}  // namespace
