// The host audio modules and the tempo clock.
#include <cmath>

#include "TestRack.h"
#include "modules/daw/SA022DAW.h"
#include "modules/daw/SA04TempoFromDAW.h"

using namespace testrack;

namespace {

class DawModules : public Rack {};

TEST_F(DawModules, IdentityAndPanels) {
    struct Case {
        const char* name;
        int width, jacks, controls;
        bool alwaysOn, dawOutput;
    } cases[] = {
        {"SA01 2 From DAW", 48, 2, 4, false, false},
        {"SA02 2 DAW", 48, 2, 6, false, true},
        {"SA05 2 DAW 12db Amplifier", 48, 2, 6, false, true},
        {"SA11 Audio/CV From DAW", 96, 10, 12, false, false},
        {"SA12 Audio/CV To DAW", 96, 10, 12, false, false},
        {"SA04 Tempo From DAW", 48, 2, 6, true, false},
    };
    for (const auto& c : cases) {
        Module* m = Add(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_STREQ(m->GetName(), c.name);
        EXPECT_EQ(m->GetNameLen(), (int)strlen(c.name));
        EXPECT_STREQ(m->GetVendorName(), "Dunmarrow");
        EXPECT_EQ(m->GetVendorNameLen(), 9);
        EXPECT_EQ(m->GetVersion(), 1000);
        EXPECT_EQ(m->getWidth(), c.width) << c.name;
        EXPECT_EQ(m->getHeight(), 291);
        EXPECT_EQ(m->GetControlsValuesSize(), 4 * c.controls) << c.name;
        EXPECT_EQ(m->numPatchPoints, c.jacks) << c.name;
        EXPECT_EQ(m->alwaysOn, c.alwaysOn) << c.name;
        EXPECT_EQ(m->processIndex != -1, c.alwaysOn) << c.name;
        EXPECT_EQ(m->IsDAWOutput(), c.dawOutput) << c.name;
        EXPECT_EQ(m->clipLevel, -1.f);
        EXPECT_EQ(m->bandlimitMode, -1);
    }
    EXPECT_EQ(Add("SA02 2 DAW")->GetVersion(), 1000);
    EXPECT_EQ(editor->Model().NewModule("SA02 2 DAW", "Somebody", 0, 0), nullptr);
    // A listed class that is not built yet behaves as an unknown one.
    for (int i = 0; i < catalogue::Count(); ++i)
        if (!catalogue::At(i).create) {
            EXPECT_EQ(Add(catalogue::At(i).name), nullptr) << catalogue::At(i).name;
            break;
        }
}

// Levels: SA02 is knob², SA05 four times that; a moved knob ramps over about 35 ms.
TEST_F(DawModules, OutputLevelLaws) {
    struct Case {
        const char* name;
        float knob;
        float gain;
    } cases[] = {{"SA02 2 DAW", 1.f, 1.f},
                 {"SA02 2 DAW", 0.5f, 0.25f},
                 {"SA05 2 DAW 12db Amplifier", 0.5f, 1.f},
                 {"SA05 2 DAW 12db Amplifier", 1.f, 4.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* out = static_cast<SA022DAW*>(Add(c.name));
        auto* src = Insert(new HoldModule(editor));
        out->knobL->setValue(c.knob);
        out->knobL->Settle();
        out->knobR->setValue(c.knob);
        out->knobR->Settle();
        src->output->out = 0.5f;
        editor->Model().Connect(src->output, out->inL, 1);
        std::vector<float> right;
        auto left = Run(8, {}, {}, &right);
        EXPECT_FLOAT_EQ(left[4], 0.5f * c.gain);
        EXPECT_EQ(right[4], 0.f);
        editor->Model().DeleteModule(out);
        editor->Model().DeleteModule(src);
    }
}

TEST_F(DawModules, LevelKnobRampsInsteadOfStepping) {
    auto* out = static_cast<SA022DAW*>(Add("SA02 2 DAW"));
    auto* src = Insert(new HoldModule(editor));
    src->output->out = 1.f;
    out->knobL->setValue(0);
    out->knobL->Settle();
    editor->Model().Connect(src->output, out->inL, 1);
    Run(4);
    out->knobL->setValue(1);
    auto left = Run(48 * 40);
    EXPECT_LT(left[0], 0.01f);
    EXPECT_GT(left[48 * 35], 0.3f);
    for (int i = 1; i < (int)left.size(); ++i) ASSERT_GE(left[i], left[i - 1]);
    EXPECT_LT(left[48 * 10], 0.6f);
}

// In-place host buffers: the host input is read before the same memory is written.
TEST_F(DawModules, PassThroughWithInPlaceBuffers) {
    Module* in = Add("SA01 2 From DAW");
    auto* out = static_cast<SA022DAW*>(Add("SA02 2 DAW"));
    for (ModuleKnob* k : {out->knobL, out->knobR}) {
        k->setValue(1);
        k->Settle();
    }
    editor->Model().Connect(RackModel::JackOf(in, 1), out->inL, 1);
    editor->Model().Connect(RackModel::JackOf(in, 0), out->inR, 1);
    std::vector<float> l(64), r(64);
    for (int i = 0; i < 64; ++i) {
        l[i] = (float)i + 1;
        r[i] = -(float)i - 1;
    }
    auto expectL = l, expectR = r;
    float* bufs[2] = {l.data(), r.data()};
    plugin->processReplacing(bufs, bufs, 64);
    EXPECT_EQ(l[0], 0.f);
    for (int i = 1; i < 64; ++i) {
        ASSERT_EQ(l[i], expectL[i - 1]) << i;
        ASSERT_EQ(r[i], expectR[i - 1]) << i;
    }
}

class TempoClock : public Rack {
protected:
    // Runs the clock alone for `frames` samples at 48 kHz and returns the Clock output.
    std::vector<float> Clock(SA04TempoFromDAW* clock, int frames, int block = 256) {
        std::vector<float> out;
        auto* probe = Insert(new PassModule(editor));
        editor->Model().Connect(clock->clock, probe->input, 1);
        for (int done = 0; done < frames; done += block) {
            int n = std::min(block, frames - done);
            // Read the clock each sample through a probe: its input is the clock one sample late.
            for (int i = 0; i < n; ++i) {
                Run(1);
                out.push_back(clock->clock->out);
            }
        }
        return out;
    }
};

TEST_F(TempoClock, PulseSpacingAndLength) {
    struct Case {
        float divisor;  // knob value
        double tempo;
        int spacing;
        int length;
    } cases[] = {{0.f, 120, 1000, 300},  // 24 pulses per quarter
                 {0.25f, 120, 3000, 900},
                 {1.f, 120, 24000, 7200},  // one per quarter
                 {0.f, 90, 1333, 400}};
    for (const auto& c : cases) {
        CurrentHost().time.tempo = c.tempo;
        auto* clock = static_cast<SA04TempoFromDAW*>(Add("SA04 Tempo From DAW"));
        clock->divisor->setValue(c.divisor);
        clock->ValueChanged(clock->divisor);
        auto out = Clock(clock, c.spacing * 4 + 10, 1);
        std::vector<int> rises;
        int high = 0;
        for (int i = 1; i < (int)out.size(); ++i) {
            if (out[i] >= 0.5f && out[i - 1] < 0.5f) rises.push_back(i);
            if (!rises.empty() && rises.size() == 1 && out[i] >= 0.5f) ++high;
        }
        ASSERT_GE(rises.size(), 3u) << c.divisor;
        for (size_t k = 1; k < rises.size(); ++k)
            EXPECT_NEAR(rises[k] - rises[k - 1], c.spacing, 1) << c.divisor << " " << c.tempo;
        EXPECT_NEAR(high, c.length, 1) << c.divisor;
        editor->Model().DeleteModule(clock);
    }
}

TEST_F(TempoClock, RestartEdges) {
    auto* clock = static_cast<SA04TempoFromDAW*>(Add("SA04 Tempo From DAW"));
    auto* trigger = Insert(new HoldModule(editor));
    editor->Model().Connect(trigger->output, clock->restartIn, 1);
    clock->divisor->setValue(0);
    clock->ValueChanged(clock->divisor);
    Run(1);
    Run(500);  // mid-period, clock low
    ASSERT_LT(clock->clock->out, 0.5f);
    trigger->output->out = 1;
    Run(1);  // the edge arrives one sample after the trigger emits it
    EXPECT_LT(clock->clock->out, 0.5f);
    Run(1);
    EXPECT_EQ(clock->clock->out, 1.f);  // low clock: pulse in the same sample
    EXPECT_EQ(clock->light->getValue(), 1.f);

    trigger->output->out = 0;
    Run(3);
    ASSERT_EQ(clock->clock->out, 1.f);
    trigger->output->out = 1;
    Run(2);
    EXPECT_EQ(clock->clock->out, 0.f);  // high clock: forced low ...
    Run(1);
    EXPECT_EQ(clock->clock->out, 1.f);  // ... and the next pulse one sample later
}

TEST_F(TempoClock, IgnoresTransportAndSurvivesMissingOrBrokenTempo) {
    CurrentHost().time.flags &= ~kVstTransportPlaying;
    auto* clock = static_cast<SA04TempoFromDAW*>(Add("SA04 Tempo From DAW"));
    clock->divisor->setValue(0);
    clock->ValueChanged(clock->divisor);
    auto out = Clock(clock, 2100, 64);
    int rises = 0;
    for (int i = 1; i < (int)out.size(); ++i) rises += out[i] >= 0.5f && out[i - 1] < 0.5f;
    EXPECT_EQ(rises, 2);

    for (double tempo : {0.0, -5.0, std::nan(""), 1e300}) {
        CurrentHost().time.tempo = tempo;
        Run(64);
        EXPECT_EQ(clock->tempo, 120.0);
        EXPECT_GT(clock->pulseLength, 0);
    }
    CurrentHost().timeAvailable = false;
    Run(64);
    EXPECT_EQ(clock->tempo, 120.0);
}

}  // namespace
