// The dual VCA (S400), the VCA/attenuator (S401), the unity mixer (S102), the dual panner
// (S110) and the crossfader (S116); and the identity and panel layout of all eight modules of
// this group.
#include <cmath>
#include <cstring>
#include <limits>

#include "TestRack.h"
#include "modules/amplifiers/S400DVCA.h"
#include "modules/amplifiers/S401VCAAtn.h"
#include "modules/mixers/S102UnityMixer.h"
#include "modules/mixers/S110DPan.h"
#include "modules/mixers/S116VCCrossFader.h"
#include "modules/modulators/S515VCLFO.h"
#include "modules/modulators/S516RSH.h"
#include "modules/modulators/S525VCEnvelopeGeneratorLFO.h"

using namespace testrack;

namespace {

class Modulators : public Rack {
protected:
    void Plug(PatchPoint* jack) {
        editor->Model().Connect(Insert(new HoldModule(editor))->output, jack, 1);
    }
    void Set(Module* m, CControl* c, float v) {
        c->setValue(v);
        if (c->isTypeOf("ModuleKnob")) static_cast<ModuleKnob*>(c)->Settle();
        m->ValueChanged(c);
    }
};

TEST_F(Modulators, IdentityAndPanels) {
    struct Case {
        const char* name;
        int width, version, jacks, controls;
        bool alwaysOn;
        float clip;
    } cases[] = {
        {"S515 VCLFO", 96, 1000, 5, 13, true, -1},
        {"S516 R-S&H", 96, 1001, 8, 14, false, -1},
        {"S525 VC Envelope Generator/LFO", 276, 1000, 11, 37, false, -1},
        {"S400 Dual VCA", 48, 1001, 6, 10, false, 4},
        {"S401 Multi db VCA/Attenuator", 48, 1000, 5, 10, false, 4},
        {"S102 Unity Mixer", 48, 1000, 5, 7, false, -1},
        {"S110 Dual VC Panner", 96, 1000, 6, 17, false, -1},
        {"S116 VC Cross Fader", 96, 1000, 6, 10, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Module* m = Add(c.name);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->GetName(), c.name);
        EXPECT_STREQ(m->GetVendorName(), "Dunmarrow");
        EXPECT_EQ(m->GetVersion(), c.version);
        EXPECT_EQ(m->getWidth(), c.width);
        EXPECT_EQ(m->getHeight(), 291);
        EXPECT_EQ(m->GetControlsValuesSize(), 4 * c.controls);
        EXPECT_EQ(m->numPatchPoints, c.jacks);
        EXPECT_EQ(m->alwaysOn, c.alwaysOn);
        EXPECT_EQ(m->processIndex != -1, c.alwaysOn);
        EXPECT_EQ(m->clipLevel, c.clip);
        EXPECT_EQ(m->bandlimitMode, -1);
    }
}

// The saved-control order is the panel order: spot checks where the order is unusual (outputs
// among inputs, lights after the screws, a hidden light) and at the ends.
TEST_F(Modulators, SavedControlOrder) {
    auto* lfo = static_cast<S515VCLFO*>(Add("S515 VCLFO"));
    auto* rsh = static_cast<S516RSH*>(Add("S516 R-S&H"));
    auto* env = static_cast<S525VCEnvelopeGeneratorLFO*>(Add("S525 VC Envelope Generator/LFO"));
    auto* vca = static_cast<S400DVCA*>(Add("S400 Dual VCA"));
    auto* atn = static_cast<S401VCAAtn*>(Add("S401 Multi db VCA/Attenuator"));
    auto* pan = static_cast<S110DPan*>(Add("S110 Dual VC Panner"));
    auto* xf = static_cast<S116VCCrossFader*>(Add("S116 VC Cross Fader"));
    struct Case {
        Module* m;
        CControl* control;
        int index, jack;  // saved-control index, jack number (-1: not a jack)
        int cx, cy;
    } cases[] = {
        {lfo, lfo->waveKnob, 3, -1, 62, 227},
        {lfo, lfo->clockIn, 4, 0, 17, 58},
        {lfo, lfo->output, 8, 4, 17, 230},
        {lfo, lfo->range, 9, -1, 62, 186},
        {lfo, lfo->light, 10, -1, 16, 253},
        {rsh, rsh->gateOut, 2, 0, 63, 144},
        {rsh, rsh->randOut, 7, 5, 17, 144},
        {rsh, rsh->minusLight, 11, -1, 16, 262},
        {env, env->releaseShape, 11, -1, 208, 184},
        {env, env->lights[3], 15, -1, 93, 167},
        {env, env->gateIn, 20, 4, 17, 230},
        {env, env->output, 26, 10, 259, 230},
        {env, env->rtzSwitch, 32, -1, 214, 244},
        {vca, vca->clip1.led, 8, -1, 37, 107},
        {atn, atn->gainKnob, 5, -1, 24, 44},
        {atn, atn->clip1.led, 8, -1, 37, 150},
        {pan, pan->outR, 9, 5, 70, 235},
        {pan, pan->unused, 12, -1, 29, 125},
        {pan, pan->right2, 14, -1, 29, 125},
        {xf, xf->acOut, 7, 5, 62, 230},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m->GetName() << " " << c.index);
        EXPECT_EQ(RackModel::SavedControlOf(c.m, c.index), c.control);
        if (c.jack >= 0) {
            EXPECT_EQ(RackModel::JackOf(c.m, c.jack), c.control);
        }
        const CRect& r = c.control->getViewSize();
        EXPECT_EQ(r.left + r.width() / 2, c.cx);
        EXPECT_EQ(r.top + r.height() / 2, c.cy);
    }
    // The last two or four saved controls are the screws.
    EXPECT_EQ(env->GetControlsValuesSize(), 4 * 37);
    EXPECT_EQ(RackModel::SavedControlOf(env, 37), nullptr);
    EXPECT_STREQ(env->PanelLabel(RackModel::SavedControlOf(env, 36)), "screw");
    EXPECT_STREQ(lfo->PanelLabel(lfo->restartIn), "Restart In");
    EXPECT_EQ(lfo->PanelLabel(lfo->waveKnob), nullptr);  // drawn as waveform symbols
}

TEST_F(Modulators, DualVcaLawAndCvRouting) {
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

TEST_F(Modulators, VcaAttenuatorGainSteps) {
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
TEST_F(Modulators, ClipLimitAndLed) {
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

TEST_F(Modulators, UnityMixerSums) {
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

TEST_F(Modulators, PannerGains) {
    auto* pan = static_cast<S110DPan*>(Add("S110 Dual VC Panner"));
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
        EXPECT_FLOAT_EQ(pan->right2->getValue(), 0.5f);
        EXPECT_EQ(pan->unused->getValue(), 0.f);
    }
}

TEST_F(Modulators, CrossFaderGains) {
    auto* xf = static_cast<S116VCCrossFader*>(Add("S116 VC Cross Fader"));
    xf->inA->in = 1;
    xf->inB->in = 10;
    xf->inC->in = 100;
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

// The art generator's marks: present where the panels have them, inside the panel.
TEST_F(Modulators, PanelArtStaysOnThePanel) {
    struct Case {
        const panelart::Art& art;
        int width;
        size_t texts, drawings;
    } cases[] = {
        {S515VCLFO::PanelArt(), 96, 0, 7},
        {S516RSH::PanelArt(), 96, 0, 2},
        {S525VCEnvelopeGeneratorLFO::PanelArt(), 276, 24, 0},
        {S400DVCA::PanelArt(), 48, 0, 1},
        {S401VCAAtn::PanelArt(), 48, 5, 0},
        {S102UnityMixer::PanelArt(), 48, 0, 0},
        {S110DPan::PanelArt(), 96, 0, 0},
        {S116VCCrossFader::PanelArt(), 96, 4, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.art.texts.size(), c.texts);
        EXPECT_EQ(c.art.drawings.size(), c.drawings);
        for (const auto& t : c.art.texts) {
            EXPECT_TRUE(t.x >= 0 && t.x < c.width && t.y >= 0 && t.y < 291) << t.text;
            EXPECT_GT(std::strlen(t.text), 0u);
        }
        for (const auto& d : c.art.drawings) {
            EXPECT_TRUE(d.x - d.w / 2 >= 0 && d.x + d.w / 2 <= c.width) << d.x;
            EXPECT_GE(d.points.size(), 2u);
            for (const auto& p : d.points)
                EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1);
        }
    }
}

}  // namespace
