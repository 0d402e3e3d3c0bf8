// The modules of the first voice: MIDI from the host, MIDI to CV, oscillator, filter,
// envelope, amplifier and mixer.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <deque>
#include <limits>

#include "TestRack.h"
#include "modules/amplifiers/S404VCA.h"
#include "modules/common/MinBlep.h"
#include "modules/daw/SA03MSFromDAW.h"
#include "modules/filters/S201VCF.h"
#include "modules/midi/SD02MCVS.h"
#include "modules/mixers/S101Mixer.h"
#include "modules/modulators/S500ADSR.h"
#include "modules/sources/S310VCO.h"

using namespace testrack;

namespace {

// The rate Rack::SetUp gives the plug-in. Every sample count and frequency below is derived from
// it.
constexpr float kRate = 48000.f;

// A MIDI link source: one queued message per call, nothing once the queue is empty.
class MidiSource : public Module {
public:
    explicit MidiSource(SynEditor* editor)
        : Module(CRect(0, 0, 48, 291), editor->getFrame(), nullptr, &editor->Services()) {
        listener = editor;
        output = AddMidiOutput(23, 100, "MIDI");
    }
    // An idle call writes status 0, so the link carries no message. Otherwise exactly one queued
    // message leaves per call, in the order Send queued them.
    void ProcessSample() override {
        if (queue.empty()) {
            WriteMidi(output->out, 0);
            return;
        }
        auto m = queue.front();
        queue.pop_front();
        WriteMidi(output->out, m[0], m[1], m[2]);
    }
    // Data bytes default to 0, so a one-byte message such as clock 0xF8 or start 0xFA needs only
    // its status.
    void Send(uint8_t s, uint8_t d1 = 0, uint8_t d2 = 0) { queue.push_back({s, d1, d2}); }
    PatchPoint* output;
    std::deque<std::array<uint8_t, 3>> queue;
};

// A MIDI link sink that keeps the status and data bytes of every call.
class MidiRecorder : public Module {
public:
    explicit MidiRecorder(SynEditor* editor)
        : Module(CRect(0, 0, 48, 291), editor->getFrame(), nullptr, &editor->Services()) {
        listener = editor;
        input = AddMidiInput(23, 100, "MIDI");
    }
    // One entry per call, so an entry's index is its call number. With status 0 the data bytes are
    // stored as 0, whatever the link still holds.
    void ProcessSample() override {
        const unsigned char* b = MidiBytes(input->in);
        bytes.push_back({b[0], b[0] ? b[1] : (unsigned char)0, b[0] ? b[2] : (unsigned char)0});
    }
    // Call indexes that carried a message with this status byte.
    std::vector<int> At(uint8_t status) const {
        std::vector<int> found;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i][0] == status) found.push_back((int)i);
        return found;
    }
    PatchPoint* input;
    std::vector<std::array<uint8_t, 3>> bytes;
};

VstMidiEvent Midi(int delta, uint8_t s, uint8_t d1, uint8_t d2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(e);
    e.deltaFrames = delta;
    e.midiData[0] = (char)s;
    e.midiData[1] = (char)d1;
    e.midiData[2] = (char)d2;
    return e;
}

class VoiceModules : public Rack {
protected:
    // Settles the knob, so its smoothed value equals the target at once. Checks on exact levels
    // would otherwise see the glide.
    static void Set(ModuleKnob* k, float v) {
        k->setValue(v);
        k->Settle();
    }
    // Runs the module's ValueChanged, so fields derived from the control follow it, as bend does
    // in the Bend test. Unlike ControlRack::Set, a knob is not settled here.
    static void Set(Module* m, CControl* c, float v) {
        c->setValue(v);
        m->ValueChanged(c);
    }
    // Sends host events as one block and runs it.
    void HostBlock(const std::vector<VstMidiEvent>& events, int frames) {
        // The copies keep the event pointers valid through processEvents. The block has room for
        // the header plus one pointer per event and two more. The events are delivered before Run,
        // so deltaFrames counts from the first sample of that block. With frames 0, events are
        // delivered and no audio is processed.
        std::vector<VstMidiEvent> copies(events);
        std::vector<char> storage(sizeof(VstEvents) + sizeof(VstEvent*) * (copies.size() + 2));
        auto* block = reinterpret_cast<VstEvents*>(storage.data());
        block->numEvents = (VstInt32)copies.size();
        for (size_t i = 0; i < copies.size(); ++i)
            block->events[i] = reinterpret_cast<VstEvent*>(&copies[i]);
        if (!copies.empty()) plugin->processEvents(block);
        Run(frames);
    }
};

// ---- identity and panels --------------------------------------------------------------------

TEST_F(VoiceModules, PanelsInChildOrder) {
    // The label every module's trailing children share in the table below.
    const std::string s = "screw";
    struct Case {
        const char* name;
        int width, version, jacks;
        float clip;
        int bandlimit;
        bool alwaysOn;
        std::vector<std::string> labels;
    } cases[] = {
        {"S310 VCO", 120, 1001, 10, -1.f, 0, false, {"Tune",     "FM",      "PW",    "RA",
                                                     "Octave",   "CV",      "FM CV", "PW CV",
                                                     "RA CV",    "Trig In", "Sync",  "saw",
                                                     "triangle", "sine",    "pulse", "Hard / Bend",
                                                     s,          s,         s,       s}},
        {"S201 VCF",
         96,
         1000,
         5,
         4.f,
         -1,
         false,
         {"Lev", "Cut", "Frq", "Q", "Res", "Audio In", "Cut CV", "Frq CV", "QCV", "Output", s, s}},
        {"S500 ADSR",
         96,
         1001,
         5,
         -1.f,
         -1,
         false,
         {"Time", "A", "D", "S", "Time CV", "Gate", "Retrig", "EOD", "Output", "shape", "Trig.",
          "R", s, s}},
        {"S404 VCA",
         96,
         1001,
         7,
         4.f,
         -1,
         false,
         {"In1", "In2", "CV", "Amp", "Input 1", "Input 2", "CV", "X Fade", "Mix", "Out1", "Out2",
          "Lin / Exp / Log", s, s, "Clip"}},
        {"S101 Mixer",
         96,
         1000,
         5,
         -1.f,
         -1,
         false,
         {"In1", "In2", "In3", "In4", "Out", "Input 1", "Input 2", "Input 3", "Input 4", "Output",
          "Lin / Exp", s, s}},
        {"SA03 MIDI/Sync From DAW",
         48,
         1000,
         3,
         -1.f,
         -1,
         true,
         {"MIDI out", "MIDI light", "Sync", "Divisor", "Clock", "Clock light", "Reset",
          "Reset light", s, s}},
        {"SD02 MIDI-CV/Sync",
         96,
         1002,
         8,
         -1.f,
         -1,
         false,
         {"Clock", "Clock light", "Reset", "Reset light", "MIDI in", "Gate", "Gate light", "Note",
          "Vel.", "Pitch", "Mod", "Glide", "Single / Multi", "Rng.", "Off / Slide", s, s}},
    };
    // Each module is built by name in the same rack. The checks expect four saved bytes per
    // labelled control (20 labels give 80 bytes). A module counts as always on exactly when its
    // processIndex is not -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Module* m = Add(c.name);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->GetName(), c.name);
        EXPECT_EQ(m->getWidth(), c.width);
        EXPECT_EQ(m->GetVersion(), c.version);
        EXPECT_EQ(m->GetControlsValuesSize(), 4 * (int)c.labels.size());
        EXPECT_EQ(m->numPatchPoints, c.jacks);
        EXPECT_EQ(m->clipLevel, c.clip);
        EXPECT_EQ(m->bandlimitMode, c.bandlimit);
        EXPECT_EQ(m->processIndex != -1, c.alwaysOn);
        EXPECT_EQ(PanelLabels(m, "?"), c.labels);
    }
}

// The ADSR's R knob takes its tag with the other knobs although it comes after the button.
TEST_F(VoiceModules, AdsrReleaseKnobTagFollowsTheOtherKnobs) {
    auto* env = static_cast<S500ADSR*>(Add("S500 ADSR"));
    // S, R, shape and the trigger button follow time at offsets 3 to 6.
    const int t = env->time->getTag();
    EXPECT_EQ(env->sustain->getTag(), t + 3);
    EXPECT_EQ(env->release->getTag(), t + 4);
    EXPECT_EQ(env->shape->getTag(), t + 5);
    EXPECT_EQ(env->trigButton->getTag(), t + 6);
}

// ---- S310 VCO -----------------------------------------------------------------------------------

TEST_F(VoiceModules, OscillatorPitchLaw) {
    // Middle C in Hz. The cases expect 0.1 of CV per octave, with the octave knob at 0.5 as the
    // centre. For example, CV 0.1 gives 523.25 Hz, octave 1 gives six octaves up (64 × f60), and
    // tune 1 gives one octave up. CV 1 would be ten octaves up, but is held at 24 kHz.
    const float f60 = 261.6256f;
    struct Case {
        float cv, octave, tune, fmDepth, fmCv;
        float hz;
    } cases[] = {
        {0, 0.5f, 0, 0, 0, f60},          {0.1f, 0.5f, 0, 0, 0, 2 * f60},
        {-0.1f, 0.5f, 0, 0, 0, f60 / 2},  {0, 1.f, 0, 0, 0, 64 * f60},
        {0, 0.f, 0, 0, 0, f60 / 64},      {0, 0.5f, 1.f, 0, 0, 2 * f60},
        {0, 0.5f, 0, 0.5f, 1.f, 2 * f60},  // 8 * 0.5^3 = one octave per unit of FM CV
        {1.f, 0.5f, 0, 0, 0, kRate / 2},   // held at Nyquist
    };
    for (const auto& c : cases) {
        // A fresh oscillator per case, each with its own feeds; the earlier ones stay in the rack.
        auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
        Feed(vco->cvIn, c.cv);
        Feed(vco->fmIn, c.fmCv);
        Set(vco->octave, c.octave);
        Set(vco->tune, c.tune);
        Set(vco->fm, c.fmDepth);
        Run(4);
        // The frequency is read back as 48000 / period in samples, with a tolerance of 0.01 % of
        // the target.
        EXPECT_NEAR(kRate / vco->core.period, c.hz, c.hz * 1e-4) << c.cv << " " << c.octave;
        // The increment is the per-sample phase step, the reciprocal of the period.
        EXPECT_FLOAT_EQ(vco->core.increment, 1.f / vco->core.period);
    }
}

TEST_F(VoiceModules, OscillatorSawHasThePitchAndNoAudibleAliasing) {
    auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
    Feed(vco->cvIn, 0.4f);  // 4186 Hz: harmonics far above Nyquist fold down to low bins
    // Records saw and pulse. The first 1000 samples let the cables and the start-up pass before
    // the one-second window is taken.
    auto* probe = Probe({vco->sawOut, vco->pulseOut});
    Run(1000);
    // Exactly one second, so the upward zero crossings counted below equal the frequency in Hz.
    const int n = 48000;
    Run(n);
    for (int w = 0; w < 2; ++w) {
        std::vector<float> x(probe->values[w].end() - n, probe->values[w].end());
        // A single DFT bin at an arbitrary frequency: the window-weighted samples correlated with
        // a complex exponential at hz.
        auto level = [&](double hz) {
            // Hann-windowed correlation at one frequency.
            std::complex<double> sum = 0;
            for (int i = 0; i < n; ++i) {
                double win = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
                sum += x[i] * win * std::polar(1.0, -2 * M_PI * hz * i / kRate);
            }
            return std::abs(sum);
        };
        // Four octaves above middle C: 16 × 261.63 ≈ 4186 Hz, which is what 0.4 of CV gives by the
        // pitch law.
        const double f0 = 261.6256 * 16;
        const double fundamental = level(f0);
        ASSERT_GT(fundamental, 0);
        // Harmonics 9 to 12 fold to these frequencies; a naive wave has them at -20 dB.
        for (int k = 9; k <= 12; ++k) {
            // The mirror of harmonic k about the rate. For example, k = 9 sits at 37674 Hz and
            // folds to 10326 Hz. For k = 12 the formula gives 45768 Hz, which for a real signal
            // reads the same magnitude as its fold at 2232 Hz.
            double alias = std::fabs(kRate - std::fmod(k * f0, kRate));
            double db = 20 * std::log10(level(alias) / fundamental);
            EXPECT_LT(db, -60) << "wave " << w << " harmonic " << k;
        }
        // One upward crossing per cycle. The tolerance of 2 allows for partial cycles at the
        // window's ends.
        int rises = 0;
        for (int i = 1; i < n; ++i) rises += x[i - 1] < 0 && x[i] >= 0;
        EXPECT_NEAR(rises, f0, 2) << "wave " << w;
    }
}

TEST_F(VoiceModules, StepTableRisesToExactlyOne) {
    // Two calls must give the same pointer. The first value must be within 0.01 of zero and the
    // value at kLength exactly 1, so the step lands on its target.
    const float* t = dsp::MinBlep::Table();
    EXPECT_EQ(t, dsp::MinBlep::Table());  // shared
    EXPECT_LT(std::fabs(t[0]), 0.01f);
    EXPECT_EQ(t[dsp::MinBlep::kLength], 1.f);
    float peak = 0;
    for (int i = 0; i < dsp::MinBlep::kPoints; ++i) peak = std::max(peak, t[i]);
    EXPECT_GT(peak, 1.f);  // a minimum-phase step overshoots once
    EXPECT_LT(peak, 1.3f);
}

TEST_F(VoiceModules, OscillatorOctaveTriggers) {
    auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
    auto* trig = Feed(vco->trigIn);
    // Three samples at v, then three at 0: enough for the cable delay and for the edge to count
    // once.
    auto pulse = [&](float v) {
        trig->output->out = v;
        Run(3);
        trig->output->out = 0;
        Run(3);
    };
    // Eight rising pulses stop at +6, so the shift is clamped there.
    for (int i = 0; i < 8; ++i) pulse(1.f);
    EXPECT_EQ(vco->core.octaveShift, 6);
    trig->output->out = 1.f;
    Run(20);  // staying high does not step again
    EXPECT_EQ(vco->core.octaveShift, 6);
    trig->output->out = 0;
    Run(2);
    // Negative pulses step down. Twenty of them reach the -6 clamp from +6, and one positive pulse
    // then steps back to -5.
    for (int i = 0; i < 20; ++i) pulse(-1.f);
    EXPECT_EQ(vco->core.octaveShift, -6);
    pulse(1.f);
    EXPECT_EQ(vco->core.octaveShift, -5);
    // Unplugging the trigger input returns the shift to 0.
    editor->Model().DisconnectAll(vco->trigIn);
    EXPECT_EQ(vco->core.octaveShift, 0);
}

TEST_F(VoiceModules, OscillatorPulseWidthStaysOffTheEdges) {
    struct Case {
        float knob;
        bool cvConnected;
        float cv;
        float width;  // in increments from the edge: c, 1 - c or 0.5
    } cases[] = {
        {0.f, false, 0, 0}, {1.f, false, 0, 1}, {0.f, true, 1.f, 0.5f}, {0.f, true, -1.f, 0.5f}};
    for (const auto& c : cases) {
        auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
        Feed(vco->cvIn, 0.3f);
        if (c.cvConnected) Feed(vco->pwIn, c.cv);
        Set(vco->pw, c.knob);
        auto* probe = Probe({vco->pulseOut});
        Run(4000);
        // At CV 0.3 (about 2093 Hz) the increment is about 0.0436. The cases expect the width
        // clamped one increment from either edge, and 0.5 when a PW CV of ±1 is connected with the
        // knob at 0.
        const float inc = vco->core.increment;
        float expected = c.width == 0 ? inc : c.width == 1 ? 1 - inc : 0.5f;
        EXPECT_FLOAT_EQ(vco->core.pulseWidth, expected) << c.knob << " " << c.cv;
        // Never silent: the pulse keeps swinging.
        auto& v = probe->values[0];
        // Over the last 1000 samples the pulse must swing more than 0.5 peak to peak.
        auto [lo, hi] = std::minmax_element(v.end() - 1000, v.end());
        EXPECT_GT(*hi - *lo, 0.5f) << c.knob << " " << c.cv;
    }
}

TEST_F(VoiceModules, OscillatorHardSyncResetsBothWaves) {
    auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
    // Starting at -1, so the input has to rise above 0 to cause a reset.
    auto* sync = Feed(vco->syncIn, -1.f);
    auto* probe = Probe({vco->sawOut, vco->pulseOut});
    Run(1000);
    // A signal resting at 0 never syncs: the crossing needs a value above 0.
    sync->output->out = 0;
    Run(300);
    EXPECT_GT(vco->core.sawPhase, 0.f);
    float before = vco->core.sawPhase;
    Run(1);
    EXPECT_NE(vco->core.sawPhase, 0.f);
    // The saw keeps advancing while the input rests at 0. The check allows a wrap when the
    // previous phase was within one increment of 1.
    EXPECT_GT(vco->core.sawPhase, before > 1 - vco->core.increment ? 0 : before);
    // Crossing from -1 to +1: the reset happened half a sample ago.
    sync->output->out = -1;
    Run(2);
    sync->output->out = 1;
    Run(2);  // one sample for the cable, one to apply
    // A reset half a sample back leaves half an increment of phase after this sample. The pulse
    // shares that phase and restarts low at -1.
    EXPECT_FLOAT_EQ(vco->core.sawPhase, 0.5f * vco->core.increment);
    EXPECT_FLOAT_EQ(vco->core.pulsePhase, vco->core.sawPhase);
    EXPECT_EQ(vco->core.pulseLevel, -1.f);
    for (float v : probe->values[0]) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(VoiceModules, OscillatorBendScalesByCosine) {
    // Two oscillators fed alike, one in Bend mode: with the Sync input held at +1 after its
    // crossing, the Bend saw is cos(2) times the Hard one.
    auto* hard = static_cast<S310VCO*>(Add("S310 VCO"));
    auto* bend = static_cast<S310VCO*>(Add("S310 VCO"));
    // Set runs ValueChanged, which is what turns the switch into bend = 1.
    Set(bend, bend->bendSwitch, 1.f);
    EXPECT_EQ(bend->bend, 1);
    auto* sync = Insert(new HoldModule(editor));
    sync->output->out = -1;
    editor->Model().Connect(sync->output, hard->syncIn, 1);
    editor->Model().Connect(sync->output, bend->syncIn, 1);
    auto* probe = Probe({hard->sawOut, bend->sawOut});
    Run(100);
    // With the input at -1, then 0, then +1, the ratio is cos(-2), 1 and cos(2): the Bend factor
    // follows cos of twice the Sync input.
    EXPECT_FLOAT_EQ(probe->values[1].back(), probe->values[0].back() * (float)std::cos(-2.0));
    sync->output->out = 0;  // cos(0) = 1
    Run(10);
    EXPECT_FLOAT_EQ(probe->values[1].back(), probe->values[0].back());
    sync->output->out = 1;
    Run(10);
    EXPECT_FLOAT_EQ(probe->values[1].back(), probe->values[0].back() * (float)std::cos(2.0));
}

TEST_F(VoiceModules, OscillatorSineRectification) {
    struct Case {
        float ra, raCv;
        float minimum, maximum;  // over a few cycles
    } cases[] = {{0.f, 0.f, -0.6f, 0.6f}, {1.f, 0.f, 0.f, 0.6f}, {1.f, 1.f, 1.f, 1.f}};
    for (const auto& c : cases) {
        auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
        Set(vco->ra, c.ra);
        Feed(vco->raIn, c.raCv);
        auto* probe = Probe({vco->sineOut});  // only the sine connected
        Run(20000);
        auto& v = probe->values[0];
        auto [lo, hi] = std::minmax_element(v.end() - 2000, v.end());
        // A non-negative minimum is a floor the wave must not go under (1e-6 margin); a negative
        // one is a level the wave must go below.
        if (c.minimum >= 0) {
            EXPECT_GE(*lo, c.minimum - 1e-6f) << c.ra << " " << c.raCv;
        } else {
            EXPECT_LT(*lo, c.minimum);
        }
        EXPECT_GE(*hi, c.maximum) << c.ra << " " << c.raCv;
        EXPECT_NE(vco->triangleOut->out, 0.f);  // the triangle ran for the sine
    }
}

TEST_F(VoiceModules, OscillatorBandlimitModeFollowsOversampling) {
    struct Case {
        int factor, mode, step, ring;
    } cases[] = {{1, 1, 16, 27}, {2, 0, 16, 27},  {2, 1, 8, 51},
                 {4, 1, 4, 99},  {16, 1, 1, 388}, {32, 1, 1, 388}};
    for (const auto& c : cases) {
        plugin->SetOversamplingFactor(c.factor);
        auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
        EXPECT_TRUE(vco->SetBandlimitMode(c.mode));
        EXPECT_EQ(vco->core.sawRing.Step(), c.step) << c.factor << " " << c.mode;
        EXPECT_EQ(vco->core.pulseRing.Size(), c.ring) << c.factor << " " << c.mode;
        // The threshold scales with the factor: 0.0454 at 1, 0.1816 at 4.
        EXPECT_EQ(vco->core.highFrequencyThreshold, 0.0454f * (float)c.factor);
        // A new factor reaches mode 1 through the rate change.
        plugin->SetOversamplingFactor(2);
        // Only mode 1 follows the new factor of 2 (step 8); mode 0 stays at 16.
        EXPECT_EQ(vco->core.sawRing.Step(), c.mode == 1 ? 8 : 16);
        // Back to factor 1 and the oscillator deleted, so each case starts from the base rate with
        // no other oscillator around.
        plugin->SetOversamplingFactor(1);
        editor->Model().DeleteModule(vco);
    }
}

TEST_F(VoiceModules, OscillatorPresetKeepsPhasesAndConvertsOldFm) {
    auto* vco = static_cast<S310VCO*>(Add("S310 VCO"));
    Feed(vco->cvIn, 0.05f);
    Probe({vco->sawOut, vco->pulseOut});
    Set(vco->fm, 0.5f);
    Run(777);
    const int size = vco->GetPresetSize();
    // The preset is the control values followed by eight bytes: the saw and pulse phases as two
    // floats, in that order, as the overwrite below shows.
    EXPECT_EQ(size, vco->GetControlsValuesSize() + 8);
    std::vector<char> saved(size);
    vco->SavePreset(saved.data(), size);

    auto* copy = static_cast<S310VCO*>(Add("S310 VCO"));
    // Under version 1001 the bytes load as saved. Under 1000 the same FM value is read on an older
    // scale, so 0.5 comes back as about 0.7005, and the knob's smoothed value matches at once.
    copy->LoadPreset(saved.data(), size, 1001);
    EXPECT_EQ(copy->core.sawPhase, vco->core.sawPhase);
    EXPECT_EQ(copy->core.pulsePhase, vco->core.pulsePhase);
    EXPECT_EQ(copy->fm->getValue(), 0.5f);

    auto* old = static_cast<S310VCO*>(Add("S310 VCO"));
    old->LoadPreset(saved.data(), size, 1000);
    EXPECT_NEAR(old->fm->getValue(), 0.7005f, 1e-4);
    EXPECT_NEAR(old->fm->smoothed, 0.7005, 1e-4);

    // Unusable phases restart at 0; a phase beyond 1 is wrapped.
    const int at = vco->GetControlsValuesSize();
    float bad[2] = {std::numeric_limits<float>::quiet_NaN(), 2.25f};
    // NaN for the saw phase restarts it at 0. The pulse phase of 2.25 wraps to 0.25.
    std::memcpy(saved.data() + at, bad, 8);
    copy->LoadPreset(saved.data(), size, 1001);
    EXPECT_EQ(copy->core.sawPhase, 0.f);
    EXPECT_EQ(copy->core.pulsePhase, 0.25f);
}

// ---- S201 VCF -------------------------------------------------------------------------------

TEST_F(VoiceModules, FilterGainAndCutoffRange) {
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

TEST_F(VoiceModules, FilterClosedHoldsItsOutput) {
    auto* vcf = static_cast<S201VCF*>(Add("S201 VCF"));
    auto* in = Feed(vcf->audioIn, 1.f);
    auto* cv = Feed(vcf->cutoffIn, 0.f);
    Run(20);
    const float held = vcf->output->out;
    // After 20 samples from rest with the cut CV at 0, the output is part way up. So the frozen
    // value checked below is not a rest state.
    ASSERT_GT(held, 0.05f);
    ASSERT_LT(held, 0.24f);
    cv->output->out = -0.5f;  // m = 0, g = 0
    Run(2);
    const float frozen = vcf->output->out;
    // Both stage states are kept, so the test shows that the whole filter stopped, not only its
    // output.
    const double s1 = vcf->core.outputStage.s, s2 = vcf->core.inputStage.s;
    // Flipping the input to -1 must change nothing while the filter is closed.
    in->output->out = -1.f;
    Run(100);
    EXPECT_EQ(vcf->output->out, frozen);
    EXPECT_EQ(vcf->core.outputStage.s, s1);
    EXPECT_EQ(vcf->core.inputStage.s, s2);
}

TEST_F(VoiceModules, FilterResonanceIsBoundedByTheClipLevel) {
    for (float clip : {4.f, 0.25f}) {
        auto* vcf = static_cast<S201VCF*>(Add("S201 VCF"));
        // For clip levels 4 and 0.25, the peak must stay within 1 % over the level. It must also
        // exceed 90 % of it (at most 1.5), which shows the loop really rings.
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
        // Deleted, so the next case's filter runs alone.
        editor->Model().DeleteModule(vcf);
    }
}

TEST_F(VoiceModules, FilterSilentLoopStartsFromTheOffset) {
    auto* vcf = static_cast<S201VCF*>(Add("S201 VCF"));
    Set(vcf->resonance, 1.f);
    Feed(vcf->audioIn, 0.f);
    Run(1000);
    // With zero input and full resonance the output is nonzero yet under 1e-9: the loop starts
    // from a tiny offset rather than from exact zero.
    EXPECT_NE(vcf->output->out, 0.f);
    EXPECT_LT(std::fabs(vcf->output->out), 1e-9f);
}

// ---- S500 ADSR --------------------------------------------------------------------------------

class AdsrModule : public VoiceModules {
protected:
    void SetUp() override {
        VoiceModules::SetUp();
        env = static_cast<S500ADSR*>(Add("S500 ADSR"));
        // The probe records the envelope output and EOD. Gate drives the gate feed made here.
        gate = Feed(env->gateIn);
        probe = Probe({env->output, env->eodOut});
    }
    // Runs and returns the output from the next sample on (as the envelope wrote it).
    std::vector<float> Gate(float v, int frames) {
        // Entry from is the probe's read of what the envelope wrote before this run. Dropping it
        // and running one extra sample gives exactly frames values, index i being the envelope's
        // output on the run's i-th sample.
        size_t from = probe->values[0].size();
        gate->output->out = v;
        Run(frames);
        Run(1);  // the probe is a sample late
        return std::vector<float>(probe->values[0].begin() + from + 1, probe->values[0].end());
    }
    S500ADSR* env;
    HoldModule* gate;
    Recorder* probe;
};

// Samples from the first to the last of a run of values that satisfy pred.
template <class P>
int FirstIndex(const std::vector<float>& v, P pred, int from = 0) {
    // Returns the first index at or after from whose value satisfies pred, or -1 when none does.
    for (int i = from; i < (int)v.size(); ++i)
        if (pred(v[i])) return i;
    return -1;
}

TEST_F(AdsrModule, SegmentTimes) {
    struct Case {
        float a, d, s, r;
        bool curved;
    } cases[] = {
        {0, 0, 0, 0, false}, {0.3f, 0.2f, 0.5f, 0.25f, false}, {0.3f, 0.2f, 0.5f, 0.25f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        Set(env->attack, c.a);
        Set(env->decay, c.d);
        Set(env->sustain, c.s);
        Set(env->release, c.r);
        Set(env, env->shape, c.curved ? 1.f : 0.f);
        // A segment lasts k³ of the way from its minimum up to 22 s, in samples. For example,
        // attack 0.3 gives 0.027 × (1056000 - 54.4) + 54.4 ≈ 28565 samples. A knob at 0 gives only
        // the minimum: 48000 / 882 ≈ 54.4 samples for the attack and 48000 / 490 ≈ 98 for decay
        // and release.
        auto seg = [](float k, float minimum) {
            return k * k * k * (22 * kRate - minimum) + minimum;
        };
        const float at = seg(c.a, kRate / 882), dt = seg(c.d, kRate / 490),
                    rt = seg(c.r, kRate / 490);
        auto up = Gate(1.f, (int)(at + dt) + 100);
        // The gate arrives a cable later and its edge sample changes nothing; then the k-th
        // sample of the attack reads k / A_t (curved: 1 - (1 - k / A_t)^2).
        EXPECT_EQ(up[1], 0.f);
        // Half way through the attack, u ≈ 0.5: a linear segment reads 0.5, a curved one reads 1 -
        // 0.25 = 0.75.
        const int k = (int)(at / 2);
        const float u = (float)k / at;
        EXPECT_NEAR(up[1 + k], c.curved ? 1 - (1 - u) * (1 - u) : u, 1e-4);
        EXPECT_GT(*std::max_element(up.begin(), up.end()), 0.99f);
        const int peak = (int)(std::max_element(up.begin(), up.end()) - up.begin());
        // Searched from the peak on, because the attack passes the sustain level on its way up.
        int sustain = FirstIndex(
            up, [&](float v) { return v == c.s; }, peak);
        EXPECT_NEAR(sustain, at + dt + 1, 1.5);   // a curved tail rounds to S early
        EXPECT_EQ(probe->values[1].back(), 1.f);  // EOD while sustaining
        // Gives the release rt plus 50 samples. The level is expected to reach 0 about rt + 2
        // samples in.
        auto down = Gate(0.f, (int)rt + 50);
        EXPECT_EQ(down[0], c.s);  // the falling edge changes nothing
        // With S at 0 the output is already 0, so the first zero would say nothing about the
        // release time.
        if (c.s > 0) {
            EXPECT_NEAR(FirstIndex(down, [](float v) { return v == 0.f; }), rt + 2, 1.0);
        }
        EXPECT_EQ(down.back(), 0.f);
        EXPECT_EQ(probe->values[1].back(), 0.f);
    }
}

TEST_F(AdsrModule, RestartsFromThePresentLevel) {
    for (bool curved : {false, true}) {
        SCOPED_TRACE(curved);
        Set(env, env->shape, curved ? 1.f : 0.f);
        Set(env->attack, 0.2f);
        Set(env->release, 0.3f);
        Set(env->sustain, 1.f);
        // By SegmentTimes' law, attack 0.2 takes about 8500 samples, so 20000 reach sustain 1.
        // Release 0.3 takes about 28600, so 3000 samples in, the level is still between 0.3 and
        // 0.99.
        Gate(1.f, 20000);
        auto release = Gate(0.f, 3000);
        const float level = release.back();
        ASSERT_GT(level, 0.3f);
        ASSERT_LT(level, 0.99f);
        auto again = Gate(1.f, 200);
        // The first step is measured from the last release level, so a jump at the new gate's edge
        // counts too. Every step must stay under 0.002, which means the new attack begins where
        // the release left off.
        float biggest = std::fabs(again[0] - level);
        for (size_t i = 1; i < again.size(); ++i)
            biggest = std::max(biggest, std::fabs(again[i] - again[i - 1]));
        EXPECT_LT(biggest, 0.002f);  // no jump
        EXPECT_GT(again.back(), level);
        // A long release returns to 0, so the next case starts from rest.
        Gate(0.f, 40000);
    }
}

TEST_F(AdsrModule, RetriggerAndEndOfDecay) {
    auto* retrig = Feed(env->retrigIn);
    Set(env->attack, 0.1f);
    Set(env->decay, 0.1f);
    Set(env->sustain, 0.5f);
    // Attack and decay at 0.1 take about 1110 and 1150 samples, so 3000 samples reach sustain 0.5
    // with EOD high.
    Gate(1.f, 3000);
    ASSERT_EQ(env->output->out, 0.5f);
    ASSERT_EQ(env->eodOut->out, 1.f);
    retrig->output->out = 1.f;
    Run(2);
    EXPECT_EQ(env->eodOut->out, 0.f);  // the edge sample clears EOD
    EXPECT_EQ(env->output->out, 0.5f);
    Run(100);
    EXPECT_GT(env->output->out, 0.5f);  // attacking again from 0.5
    Run(3000);
    EXPECT_EQ(env->eodOut->out, 1.f);
    // The gate falls: EOD keeps its value on that sample and drops on the next.
    gate->output->out = 0;
    Run(2);
    EXPECT_EQ(env->eodOut->out, 1.f);
    Run(1);
    EXPECT_EQ(env->eodOut->out, 0.f);
}

TEST_F(AdsrModule, TimeCvAndTriggerButton) {
    // With Time CV at -1 the envelope does not move in 500 samples. With CV 0 the same gate
    // reaches sustain. In release, CV -1 holds the level until CV 0 lets it fall.
    auto* time = Feed(env->timeIn, -1.f);
    Set(env->time, 1.f);  // tau = 0
    Set(env->sustain, 0.5f);
    Gate(1.f, 500);
    EXPECT_EQ(env->output->out, 0.f);
    time->output->out = 0;
    Gate(1.f, 500);
    EXPECT_EQ(env->output->out, 0.5f);
    time->output->out = -1;
    Gate(0.f, 500);
    EXPECT_EQ(env->output->out, 0.5f);  // the release holds its level
    time->output->out = 0;
    Run(500);
    EXPECT_EQ(env->output->out, 0.f);

    // The button is a gate of 1.25.
    env->trigButton->setValue(1.f);
    Run(500);
    EXPECT_EQ(env->output->out, 0.5f);
    // The gate state reads 1.25 while the button is down, so the button's value took the gate's
    // place.
    EXPECT_EQ(env->previousGate, 1.25f);
    env->trigButton->setValue(0.f);
    Run(500);
    EXPECT_EQ(env->output->out, 0.f);
}

// ---- S404 VCA
// -------------------------------------------------------------------------------------

class VcaModule : public VoiceModules {
protected:
    void SetUp() override {
        VoiceModules::SetUp();
        vca = static_cast<S404VCA*>(Add("S404 VCA"));
        in1 = Feed(vca->input1);
        in2 = Feed(vca->input2);
        cv = Feed(vca->cvIn);
        fade = Feed(vca->crossfadeIn);
    }
    S404VCA* vca;
    HoldModule *in1, *in2, *cv, *fade;
};

TEST_F(VcaModule, GainLaws) {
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

TEST_F(VcaModule, ClipLimitAndLedHold) {
    Set(vca->amp, 1.f);  // G = 20
    in1->output->out = 0.25f;
    Run(3);
    // 0.25 in gives 2.5 by the rule in GainLaws, below the default clip level of 4, so the LED
    // stays off.
    EXPECT_FLOAT_EQ(vca->out1->out, 2.5f);
    EXPECT_EQ(vca->clip.led->getValue(), 0.f);
    in1->output->out = 1.f;
    in2->output->out = -1.f;
    Run(3);
    // 1 in would give 10, so the output is limited to ±4 and the LED lights.
    EXPECT_EQ(vca->out1->out, 4.f);
    EXPECT_EQ(vca->out2->out, -4.f);
    EXPECT_EQ(vca->clip.led->getValue(), 1.f);
    in1->output->out = 0.f;
    in2->output->out = 0.f;
    Run(1);  // the last limited sample
    // The LED holds 9600 samples (0.2 s at 48 kHz) after the last limited sample, and is off two
    // samples later.
    Run(9600 - 1);
    EXPECT_EQ(vca->clip.led->getValue(), 1.f);
    Run(2);
    EXPECT_EQ(vca->clip.led->getValue(), 0.f);

    vca->SetClipLevel(2.f);  // +6 dB FS
    in1->output->out = 1.f;
    Run(2);
    EXPECT_EQ(vca->out1->out, 2.f);
}

TEST_F(VcaModule, Crossfade) {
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

// ---- S101 Mixer
// ------------------------------------------------------------------------------------

TEST_F(VoiceModules, MixerLaws) {
    struct Case {
        float law, knobs, master;
        float perInput;
    } cases[] = {{0.f, 0.5f, 0.5f, 0.25f},
                 {1.f, 0.5f, 0.5f, 0.125f},
                 {0.5f, 0.5f, 0.5f, 0.25f},
                 {1.f, 1.f, 1.f, 1.f}};
    for (const auto& c : cases) {
        auto* mix = static_cast<S101Mixer*>(Add("S101 Mixer"));
        Set(mix, mix->law, c.law);
        for (auto* k : mix->levels) Set(k, c.knobs);
        Set(mix->master, c.master);
        Feed(mix->inputs[2], 1.f);
        Run(2);
        EXPECT_FLOAT_EQ(mix->output->out, c.perInput) << c.law;  // unconnected inputs add 0
        for (int i : {0, 1, 3}) Feed(mix->inputs[i], 1.f);
        Run(2);
        EXPECT_FLOAT_EQ(mix->output->out, 4 * c.perInput) << c.law;  // nothing limits it
        // Deleted, so the next case's mixer is the only one in the rack.
        editor->Model().DeleteModule(mix);
    }
}

// ---- SD02 MIDI-CV/Sync
// -------------------------------------------------------------------------------

class MidiCvModule : public VoiceModules {
protected:
    void SetUp() override {
        VoiceModules::SetUp();
        cv = static_cast<SD02MCVS*>(Add("SD02 MIDI-CV/Sync"));
        source = Insert(new MidiSource(editor));
        editor->Model().Connect(source->output, cv->midiIn, 7);
    }
    // Sends one message and runs until SD02 has handled it.
    void Send(uint8_t s, uint8_t d1 = 0, uint8_t d2 = 0) {
        source->Send(s, d1, d2);
        // Two samples: one for the source to put the message on the link, one for SD02 to read it
        // off.
        Run(2);
    }
    float Note() const { return cv->noteOut->out; }
    float Gate() const { return cv->gateOut->out; }
    SD02MCVS* cv;
    MidiSource* source;
};

TEST_F(MidiCvModule, NoteStackAndRetrigger) {
    Send(0x90, 60, 127);
    EXPECT_EQ(Gate(), 1.f);
    // Note 60 reads 0. The cases below expect 0.1 per octave and 1/120 per semitone around middle
    // C.
    EXPECT_EQ(Note(), 0.f);
    // Velocity 127 reads 1; 64 later reads 64/127.
    EXPECT_EQ(cv->velocityOut->out, 1.f);
    // A second note in Multi mode drops the gate for exactly one sample.
    source->Send(0x90, 72, 64);
    // The first sample puts the second note on the link and the second is the one where the gate
    // drops. The third sample raises it again.
    Run(1);
    Run(1);
    EXPECT_EQ(Gate(), 0.f);
    EXPECT_FLOAT_EQ(Note(), 0.1f);
    EXPECT_FLOAT_EQ(cv->velocityOut->out, 64.f / 127.f);
    Run(1);
    EXPECT_EQ(Gate(), 1.f);
    // Releasing it returns to 60 without a new gate.
    Send(0x80, 72, 0);
    EXPECT_EQ(Note(), 0.f);
    EXPECT_EQ(Gate(), 1.f);
    // Released notes inside the stack are skipped.
    Send(0x90, 64, 100);
    Send(0x90, 67, 100);
    Run(2);
    Send(0x90, 64, 0);  // note-on with velocity 0 is a note-off
    EXPECT_FLOAT_EQ(Note(), 7.f / 120.f);
    Send(0x80, 67, 0);
    EXPECT_EQ(Note(), 0.f);
    EXPECT_EQ(Gate(), 1.f);
    Send(0x80, 60, 0);
    EXPECT_EQ(Gate(), 0.f);
    EXPECT_EQ(cv->currentNote, SD02MCVS::kNoNote);

    // Single mode keeps the gate up on legato notes.
    Set(cv, cv->singleMulti, 0.f);
    Send(0x90, 60, 100);
    source->Send(0x90, 62, 100);
    // In Single mode the gate stays high across the second note on each of four samples.
    for (int i = 0; i < 4; ++i) {
        Run(1);
        EXPECT_EQ(Gate(), 1.f);
    }
}

TEST_F(MidiCvModule, RetriggerGapAndAllNotesOff) {
    // Controller 80 sets the gap in milliseconds: 10 ms at 48 kHz is 480 samples.
    Send(0xB0, 80, 10);  // 10 ms
    EXPECT_EQ(cv->retriggerGap, 480);
    Send(0x90, 60, 100);
    source->Send(0x90, 62, 100);
    Run(2);
    EXPECT_EQ(Gate(), 0.f);
    Run(479);
    EXPECT_EQ(Gate(), 0.f);  // low for 480 samples
    Run(1);
    EXPECT_EQ(Gate(), 1.f);
    // Controller 123: the gate drops and the stack empties (top -1).
    Send(0xB0, 123, 0);
    EXPECT_EQ(Gate(), 0.f);
    EXPECT_EQ(cv->top, -1);
    Send(0x80, 62, 0);
    Send(0x80, 60, 0);
    // After the note-offs for notes already cleared, the fresh note 48 gets its gate at once and
    // reads -0.1, one octave below middle C.
    Send(0x90, 48, 100);  // a fresh note: gate at once, no retrigger
    EXPECT_EQ(Gate(), 1.f);
    EXPECT_FLOAT_EQ(Note(), -0.1f);
}

TEST_F(MidiCvModule, DataBytesAreSevenBit) {
    // The top bit of each data byte is masked, so these bytes read as note 60 at velocity 127.
    Send(0x90, 60 | 0x80, 127 | 0x80);
    EXPECT_EQ(Note(), 0.f);
    EXPECT_EQ(cv->currentNote, 60);
    EXPECT_EQ(cv->velocityOut->out, 1.f);
    Send(0x80, 60 | 0x80, 0);
    EXPECT_EQ(Gate(), 0.f);
}

TEST_F(MidiCvModule, GlideAndSlide) {
    Set(cv->glide, 0.5f);  // a full glide lasts 6 * 0.5^3 = 0.75 s
    // This Set overload does not call ValueChanged, so it is called here for SD02 to take the new
    // glide time.
    cv->ValueChanged(cv->glide);
    Set(cv, cv->offSlide, 0.f);  // Off: the first note jumps
    Send(0x90, 72, 100);
    EXPECT_FLOAT_EQ(Note(), 0.1f);
    // From 72 to 84, so from 0.1 to 0.2. A full glide of 0.75 s is 36000 samples; half way, 0.15
    // is expected after 18000 samples, counting Send's two. It arrives at 0.2 between 35990 and
    // 36010.
    Send(0x90, 84, 100);
    Run(18000 - 2);
    EXPECT_NEAR(Note(), 0.15f, 0.001f);
    Run(17990);
    EXPECT_LT(Note(), 0.2f);
    Run(20);
    EXPECT_EQ(Note(), 0.2f);
    // Slide on: even the first note of a phrase glides from where Note is.
    Send(0xB0, 123, 0);
    Set(cv, cv->offSlide, 1.f);
    Send(0x90, 60, 100);
    EXPECT_GT(Note(), 0.19f);
    // Glide mode set by controller 81: a constant rate of 10 / (1 - g) semitones per second.
    Send(0xB0, 81, 1);
    Run(4800);  // 0.1 s at 20 semitones per second: 2 semitones
    EXPECT_NEAR(Note(), 0.2f - 2.f / 120.f, 0.001f);
}

TEST_F(MidiCvModule, PitchBendRange) {
    struct Case {
        float range;
        uint8_t lsb, msb;
        float pitch;
    } cases[] = {{0.f, 127, 127, 1.f / 120},
                 {0.f, 0, 0, -1.f / 120},
                 {1.f, 127, 127, 77.f / 120},
                 {0.5f, 0, 64, 0.f},
                 {0.5f, 127, 127, 20.f / 120}};
    for (const auto& c : cases) {
        Set(cv->range, c.range);
        // Called again for the same reason as the glide above, so the new range takes effect.
        cv->ValueChanged(cv->range);
        Send(0xE0, c.lsb, c.msb);
        Run(20000);
        EXPECT_FLOAT_EQ(cv->pitchOut->out, c.pitch) << c.range << " " << (int)c.msb;
    }
}

TEST_F(MidiCvModule, ControllersClockAndReset) {
    // Controller 1 at 64 with no LSB reads as the 14-bit value 8192 out of 16383.
    Send(0xB0, 1, 64);
    Run(20000);
    EXPECT_NEAR(cv->modOut->out, 8192.f / 16383.f, 1e-6);
    // Controller 7 at 64 scales velocity, so a note at 127 then reads 8192 / 16383.
    Send(0xB0, 7, 64);
    Send(0x90, 60, 127);
    EXPECT_NEAR(cv->velocityOut->out, 8192.f / 16383.f, 1e-6);

    // Clock every 1000 samples: pulses of 300.
    for (int k = 0; k < 4; ++k) {
        source->Send(0xF8);
        Run(1000);
    }
    Run(1);
    // Four clocks 1000 samples apart set a pulse of 300 samples.
    EXPECT_EQ(cv->clockPulse, 300);
    source->Send(0xF8);
    Run(2);
    // High from the sample after the clock arrives, still high 298 samples later, low within the
    // next two.
    EXPECT_EQ(cv->clockOut->out, 1.f);
    Run(298);
    EXPECT_EQ(cv->clockOut->out, 1.f);
    Run(2);
    EXPECT_EQ(cv->clockOut->out, 0.f);
    struct {
        uint8_t status;
        float reset;
    } transport[] = {{0xFA, 0.f}, {0xFC, 1.f}, {0xFB, 0.f}};
    for (auto t : transport) {
        Send(t.status);
        EXPECT_EQ(cv->resetOut->out, t.reset) << (int)t.status;
        EXPECT_EQ(cv->resetLight->getValue(), t.reset);
    }
}

TEST_F(MidiCvModule, PresetStateAndOldVersions) {
    // Controllers 81, 80, 7 and 1 change state that must travel in the preset beyond the control
    // values.
    Send(0xB0, 81, 3);
    Send(0xB0, 80, 20);
    Send(0xB0, 7, 100);
    Send(0xB0, 1, 30);
    Set(cv->glide, 0.4f);
    Set(cv, cv->offSlide, 0.f);
    const int size = cv->GetPresetSize();
    // Thirteen bytes after the control values. The retrigger gap is read as a 4-byte int at offset
    // 1 past them, and the velocity scale as a float at offset 5, as the overwrites below show.
    EXPECT_EQ(size, cv->GetControlsValuesSize() + 13);
    std::vector<char> saved(size);
    cv->SavePreset(saved.data(), size);

    auto* copy = static_cast<SD02MCVS*>(Add("SD02 MIDI-CV/Sync"));
    copy->LoadPreset(saved.data(), size, 1002);
    EXPECT_EQ(copy->glideMode, 3);
    EXPECT_EQ(copy->retriggerGapMs, 20);
    // 20 ms at 48 kHz is 960 samples.
    EXPECT_EQ(copy->retriggerGap, 960);
    EXPECT_EQ(copy->velocityScale, cv->velocityScale);
    EXPECT_EQ(copy->modTarget, cv->modTarget);
    EXPECT_EQ(copy->slide, 0);

    auto* old = static_cast<SD02MCVS*>(Add("SD02 MIDI-CV/Sync"));
    // Under version 1001 the slide switch comes back at 1 with slide 127, and the glide knob is
    // rescaled by about 1.1856.
    old->LoadPreset(saved.data(), size, 1001);
    EXPECT_EQ(old->offSlide->getValue(), 1.f);
    EXPECT_EQ(old->slide, 127);
    EXPECT_NEAR(old->glide->getValue(), 0.4f * 1.18563110149669f, 1e-6);

    // A short block keeps what it cannot hold; insane values take safe ones.
    auto* shortOne = static_cast<SD02MCVS*>(Add("SD02 MIDI-CV/Sync"));
    // Eight bytes short, the block ends right after the gap, so the gap loads and the velocity
    // scale keeps its default of 1.
    shortOne->LoadPreset(saved.data(), size - 8, 1002);
    EXPECT_EQ(shortOne->retriggerGapMs, 20);
    EXPECT_EQ(shortOne->velocityScale, 1.f);
    const int at = cv->GetControlsValuesSize();
    int32_t gap = -5;
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(saved.data() + at + 1, &gap, 4);
    std::memcpy(saved.data() + at + 5, &nan, 4);
    shortOne->LoadPreset(saved.data(), size, 1002);
    // A negative gap becomes 0 ms, while the gap in samples is still 1. A NaN scale falls back to
    // 1.
    EXPECT_EQ(shortOne->retriggerGapMs, 0);
    EXPECT_EQ(shortOne->retriggerGap, 1);
    EXPECT_EQ(shortOne->velocityScale, 1.f);
}

// ---- SA03 MIDI/Sync From DAW --------------------------------------------------------------------

class MidiFromDawModule : public VoiceModules {
protected:
    void SetUp() override {
        VoiceModules::SetUp();
        // Position 0 before the module is added, so it starts at the song's start.
        CurrentHost().time.ppqPos = 0;
        daw = static_cast<SA03MSFromDAW*>(Add("SA03 MIDI/Sync From DAW"));
        midi = Insert(new MidiRecorder(editor));
        editor->Model().Connect(daw->midiOut, midi->input, 7);
    }
    // The recorder sees each message one call after SA03 sends it.
    std::vector<int> Sent(uint8_t status) const {
        auto at = midi->At(status);
        for (int& i : at) --i;
        return at;
    }
    SA03MSFromDAW* daw;
    MidiRecorder* midi;
};

TEST_F(MidiFromDawModule, EventsLeaveAtTheirSampleOnePerSample) {
    CurrentHost().time.flags = kVstTempoValid;  // stopped: no clock messages
    // Three events at sample 10 and one at 3 leave one per sample in host order, at 10, 11, 12 and
    // 13. The controller at 3 waits behind the earlier ones.
    HostBlock({Midi(10, 0x90, 60, 100), Midi(10, 0x90, 64, 100), Midi(10, 0x80, 60, 0),
               Midi(3, 0xB0, 1, 5)},
              64);
    EXPECT_EQ(Sent(0x90), (std::vector<int>{10, 11}));
    EXPECT_EQ(Sent(0x80), (std::vector<int>{12}));
    EXPECT_EQ(Sent(0xB0), (std::vector<int>{13}));  // queue order: the host's order
    // Raw entry 12 is SA03's call 11, the second note-on, with note 64.
    EXPECT_EQ(midi->bytes[12][1], 64);
    EXPECT_EQ(daw->midiLight->getValue(), 1.f);
}

TEST_F(MidiFromDawModule, OversampledEventsFallDueAtTheirHostSample) {
    CurrentHost().time.flags = kVstTempoValid;
    plugin->SetOversamplingFactor(4);
    EXPECT_EQ(daw->subSteps, 4);
    // At factor 4 SA03 runs four times per host sample, so host sample 10 is call 40 and 100 is
    // call 400.
    HostBlock({Midi(10, 0x90, 60, 100), Midi(100, 0x80, 60, 0)}, 128);
    EXPECT_EQ(Sent(0x90), (std::vector<int>{40}));
    EXPECT_EQ(Sent(0x80), (std::vector<int>{400}));
    // A module with "No Oversampling" runs once per host sample.
    daw->oversampled = false;
    daw->SetSampleRate(kRate);
    midi->oversampled = false;
    midi->bytes.clear();
    HostBlock({Midi(10, 0x90, 61, 100)}, 64);
    EXPECT_EQ(Sent(0x90), (std::vector<int>{10}));
}

TEST_F(MidiFromDawModule, QueueIsBoundedAndLeftoversFallDueAtOnce) {
    CurrentHost().time.flags = kVstTempoValid;
    std::vector<VstMidiEvent> flood;
    // 5000 note-ons at sample 300 exceed the queue, and the surplus is counted as dropped. One
    // leaves per sample from 300, so 212 leave in the 512-sample block and the rest wait.
    for (int i = 0; i < 5000; ++i) flood.push_back(Midi(300, 0x90, i % 128, 1));
    HostBlock(flood, 512);
    EXPECT_EQ(daw->Dropped(), 5000 - SA03MSFromDAW::kQueueCapacity);
    EXPECT_EQ(Sent(0x90).front(), 300);
    EXPECT_EQ(daw->Waiting(), SA03MSFromDAW::kQueueCapacity - 212);
    // Without new events what waits is overdue: it goes on from the block's first sample.
    midi->bytes.clear();
    // An empty event block: what waits is already due, so it leaves from sample 0, 512 of it in
    // this block.
    HostBlock({}, 512);
    EXPECT_EQ(midi->bytes[1][0], 0x90);  // SA03's first sample, one cable later
    EXPECT_EQ(daw->Waiting(), SA03MSFromDAW::kQueueCapacity - 212 - 512);
}

// Waiting events stay due however many event blocks arrive before the audio runs.
TEST_F(MidiFromDawModule, LeftoversStayDueAcrossEventBlocks) {
    CurrentHost().time.flags = kVstTempoValid;
    std::vector<VstMidiEvent> first;
    for (int i = 0; i < 10; ++i) first.push_back(Midi(5, 0x90, 60 + i, 1));
    // Each HostBlock here runs 0 frames, so three event blocks arrive before any audio.
    HostBlock(first, 0);
    HostBlock({Midi(200, 0x80, 1, 0)}, 0);
    HostBlock({Midi(200, 0x80, 2, 0)}, 0);
    Run(64);
    auto on = Sent(0x90);
    ASSERT_EQ(on.size(), 10u);
    // The ten note-ons from the first block are overdue and leave from sample 0. The note-off from
    // the second block is also overdue and follows at 10. The newest block's note-off waits for
    // its own sample.
    EXPECT_EQ(on.front(), 0);
    EXPECT_EQ(Sent(0x80), (std::vector<int>{10}));
    EXPECT_EQ(daw->Waiting(), 1);  // the newest block's own event waits for its sample
}

TEST_F(MidiFromDawModule, ClockFollowsTempoAndPosition) {
    struct Case {
        float divisor;
        int factor;
        int spacing, length;  // in calls
    } cases[] = {{1.f, 1, 24000, 7200}, {0.f, 1, 1000, 300}, {1.f, 2, 48000, 14400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spacing);
        plugin->SetOversamplingFactor(c.factor);
        Set(daw->divisor, c.divisor);
        daw->ValueChanged(daw->divisor);
        auto* clock = Probe({daw->clock});
        CurrentHost().time.ppqPos = 0;
        Run(c.spacing * 3 + 10);
        std::vector<int> rises;
        int high = 0;
        auto& v = clock->values[0];
        for (int i = 1; i < (int)v.size(); ++i) {
            if (v[i] == 1.f && v[i - 1] == 0.f) rises.push_back(i);
            if (rises.size() == 1 && v[i] == 1.f) ++high;
        }
        ASSERT_GE(rises.size(), 3u);
        EXPECT_EQ(rises[0], 1);  // the first sample fires (seen one cable step later)
        // A pulse due exactly on a sample boundary may land one sample late, never more.
        for (size_t k = 1; k < rises.size(); ++k)
            EXPECT_NEAR(rises[k] - rises[0], (int)k * c.spacing, 1);
        EXPECT_EQ(high, c.length);
        // The clock probe and SA03 are deleted and SA03 is rebuilt, so the next case starts fresh
        // at its factor with the MIDI link restored.
        editor->Model().DeleteModule(clock);
        editor->Model().DeleteModule(daw);
        daw = static_cast<SA03MSFromDAW*>(Add("SA03 MIDI/Sync From DAW"));
        editor->Model().Connect(daw->midiOut, midi->input, 7);
    }
}

TEST_F(MidiFromDawModule, TransportMessagesAndReset) {
    Host& h = CurrentHost();
    Set(daw->divisor, 0.f);  // 24 per quarter: a MIDI clock every 1000 samples
    daw->ValueChanged(daw->divisor);
    // Start at 0: FA first, its clock one sample later, then F8 every 1000 samples.
    Run(2500);
    EXPECT_EQ(Sent(0xFA), (std::vector<int>{0}));
    auto clocks = Sent(0xF8);
    ASSERT_EQ(clocks.size(), 3u);
    EXPECT_EQ(clocks[0], 1);
    EXPECT_NEAR(clocks[1], 1000, 1);
    EXPECT_NEAR(clocks[2], 2000, 1);
    EXPECT_EQ(daw->reset->out, 0.f);

    // Stopped mid-song: Reset 0.2, clocks stop.
    h.time.flags = kVstTempoValid | kVstPpqPosValid;
    // Stopped with a valid position at 2.5 quarters: Reset goes to 0.2 and its light to 0.5.
    h.time.ppqPos = 2.5;
    midi->bytes.clear();
    Run(3000);
    EXPECT_EQ(daw->reset->out, 0.2f);
    EXPECT_EQ(daw->resetLight->getValue(), 0.5f);
    EXPECT_TRUE(Sent(0xF8).empty());
    // Playing again from there: continue.
    h.time.flags |= kVstTransportPlaying;
    h.time.ppqPos = 2.5;
    midi->bytes.clear();
    Run(100);
    EXPECT_EQ(Sent(0xFB), (std::vector<int>{0}));
    EXPECT_EQ(daw->reset->out, 0.f);
    // Stop, rewind: stop message and Reset 1; starting again at 0 sends start.
    h.time.flags = kVstTempoValid | kVstPpqPosValid;
    Run(10);
    h.time.ppqPos = 0;
    midi->bytes.clear();
    Run(10);
    EXPECT_EQ(daw->reset->out, 1.f);
    Run(10);  // a stopped clock sends the stop message on its pending byte
    EXPECT_EQ(Sent(0xFC).size(), 1u);
    h.time.flags |= kVstTransportPlaying;
    midi->bytes.clear();
    Run(10);
    EXPECT_EQ(Sent(0xFA), (std::vector<int>{0}));

    // Sync off: clocks on the Clock jack only.
    Set(daw, daw->sync, 1.f);
    // Playing from 0.5 with sync off: no F8 reaches the link, while the Clock jack still pulses.
    h.time.ppqPos = 0.5;
    midi->bytes.clear();
    auto* clock = Probe({daw->clock});
    Run(2000);
    EXPECT_TRUE(Sent(0xF8).empty());
    EXPECT_NE(std::count(clock->values[0].begin(), clock->values[0].end(), 1.f), 0);

    // No time information at all: nothing breaks, the tempo stays.
    h.timeAvailable = false;
    Run(512);
    // Keeps 120, the last tempo the host gave in SetUp.
    EXPECT_EQ(daw->tempo, 120.0);
}

// ---- every module: broken inputs never latch ----------------------------------------------------

TEST_F(VoiceModules, BrokenInputsNeverLatch) {
    // Each module joins the same rack, with 2000 samples to settle. The modules tested earlier
    // stay wired while the next one runs.
    for (const char* name : {"S310 VCO", "S201 VCF", "S500 ADSR", "S404 VCA", "S101 Mixer"}) {
        SCOPED_TRACE(name);
        ExpectRecoversFromBrokenInputs(Add(name), 2000);
    }
}

}  // namespace
