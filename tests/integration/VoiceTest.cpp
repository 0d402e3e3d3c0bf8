// One voice played through the plug-in's entry point: host MIDI -> SA03 -> SD02 -> S310 ->
// S201 -> S404 (S500 on its CV) -> SA02, built through the editor's model.
#include <cmath>

#include "KovatineHost.h"
#include "Support.h"

using namespace support;

namespace {

class VoiceRack : public KovatineHost {
protected:
    void SetUp() override {
        KovatineHost::SetUp();
        fromDaw = rack->AddModule("SA03 MIDI/Sync From DAW", "Dunmarrow", 0, 0);
        toCv = rack->AddModule("SD02 MIDI-CV/Sync", "Dunmarrow", 48, 0);
        vco = rack->AddModule("S310 VCO", "Dunmarrow", 144, 0);
        vcf = rack->AddModule("S201 VCF", "Dunmarrow", 264, 0);
        env = rack->AddModule("S500 ADSR", "Dunmarrow", 360, 0);
        vca = rack->AddModule("S404 VCA", "Dunmarrow", 456, 0);
        out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 552, 0);
        for (int m : {fromDaw, toCv, vco, vcf, env, vca, out}) ASSERT_GE(m, 0);
        struct Cable {
            int a, jackA, b, jackB;
        } cables[] = {
            {fromDaw, 0, toCv, 2},  // MIDI out -> MIDI in
            {toCv, 4, vco, 0},      // Note -> CV
            {toCv, 3, env, 1},      // Gate -> Gate
            {vco, 6, vcf, 0},       // saw -> Audio In
            {vcf, 4, vca, 0},       // Output -> Input 1
            {env, 4, vca, 2},       // envelope -> CV
            {vca, 5, out, 1},       // Out1 -> In L
            {vca, 5, out, 0},       // Out1 -> In R
        };
        for (const auto& c : cables)
            ASSERT_TRUE(rack->ConnectJacks(c.a, c.jackA, c.b, c.jackB, 1)) << c.a << " " << c.b;
        // Controls by saved index (jacks count): S500 S = 3, R = 11; S404 CV depth = 2;
        // S201 Cut = 1.
        ASSERT_TRUE(rack->SetControl(env, 3, 1.f));
        ASSERT_TRUE(rack->SetControl(env, 11, 0.3f));
        ASSERT_TRUE(rack->SetControl(vca, 2, 1.f));
        SetKnob(vcf, 1, 0.7f);
    }

    std::vector<float> Block(const std::vector<VstMidiEvent>& events, int frames) {
        if (!events.empty()) host.processEvents(events);
        return Render(std::vector<float>(frames), {}, nullptr, frames);
    }

    int fromDaw, toCv, vco, vcf, env, vca, out;
};

double Rms(const std::vector<float>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += (double)v[i] * v[i];
    return std::sqrt(sum / (double)(to - from));
}

// Upward zero crossings, interpolated, between two sample indexes.
double MeasuredFrequency(const std::vector<float>& v, size_t from, size_t to, float rate) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (v[i - 1] < 0 && v[i] >= 0) {
            double t = (double)(i - 1) + v[i - 1] / (double)(v[i - 1] - v[i]);
            if (first < 0) first = t;
            last = t;
            ++count;
        }
    return count > 1 ? (count - 1) / (last - first) * rate : 0;
}

TEST_F(VoiceRack, HostNotePlaysAtItsPitchFromItsSampleAndDecaysAfterRelease) {
    const int block = 512;
    std::vector<float> sound;
    auto add = [&](const std::vector<float>& part) {
        sound.insert(sound.end(), part.begin(), part.end());
    };
    add(Block({vsthost::midi(100, 0x90, 69, 100)}, block));  // A4
    for (int i = 1; i < 48; ++i) add(Block({}, block));
    const size_t release = sound.size() + 37;
    add(Block({vsthost::midi(37, 0x80, 69, 0)}, block));
    for (int i = 0; i < 140; ++i) add(Block({}, block));

    // Silence until the note's sample; the cables between the five modules delay the onset by
    // a handful of samples.
    for (size_t i = 0; i <= 100; ++i) ASSERT_EQ(sound[i], 0.f) << i;
    size_t onset = 0;
    while (onset < sound.size() && sound[onset] == 0.f) ++onset;
    EXPECT_LE(onset, 100u + 8u);
    EXPECT_GT(Rms(sound, 200, 1200), 0.05);

    EXPECT_NEAR(MeasuredFrequency(sound, 2000, release - 100, 48000.f), 440.0, 0.5);
    const double held = Rms(sound, release - 4800, release);
    EXPECT_GT(held, 0.1);

    // After the release the level falls, and the envelope's end leaves exact silence.
    const double early = Rms(sound, release + 500, release + 5300);
    const double later = Rms(sound, release + 10000, release + 14800);
    EXPECT_LT(early, held);
    EXPECT_LT(later, early * 0.8);
    for (size_t i = sound.size() - 4800; i < sound.size(); ++i) ASSERT_EQ(sound[i], 0.f) << i;
}

// Note and Pitch summed by an S101 Mixer at unity drive the oscillator.
TEST_F(VoiceRack, LegatoNotesChangePitchAndAPitchBendRaisesIt) {
    int mixer = rack->AddModule("S101 Mixer", "Dunmarrow", 648, 0);
    ASSERT_GE(mixer, 0);
    ASSERT_TRUE(rack->DisconnectJack(vco, kVcoCv));
    ASSERT_TRUE(rack->ConnectJacks(toCv, kMidiCvNote, mixer, kMixerIn1, 1));
    ASSERT_TRUE(rack->ConnectJacks(toCv, kMidiCvPitch, mixer, kMixerIn2, 1));
    ASSERT_TRUE(rack->ConnectJacks(mixer, kMixerOut, vco, kVcoCv, 1));
    for (int knob : {0, 1}) ASSERT_TRUE(rack->SetControl(mixer, knob, 1.f));
    SetKnob(mixer, 4, 1.f);
    const int block = 480;
    std::vector<float> sound;
    auto add = [&](const std::vector<float>& part) {
        sound.insert(sound.end(), part.begin(), part.end());
    };
    add(Block({vsthost::midi(0, 0x90, 57, 100)}, block));  // A3
    for (int i = 1; i < 50; ++i) add(Block({}, block));
    add(Block({vsthost::midi(0, 0x90, 64, 100)}, block));  // E4 over it
    for (int i = 1; i < 50; ++i) add(Block({}, block));
    add(Block({vsthost::midi(0, 0xE0, 127, 127)}, block));  // one semitone up
    for (int i = 1; i < 50; ++i) add(Block({}, block));
    const double a3 = 220.0, e4 = 220.0 * std::pow(2.0, 7 / 12.0);
    EXPECT_NEAR(MeasuredFrequency(sound, 4800, 24000, 48000.f), a3, 0.3);
    EXPECT_NEAR(MeasuredFrequency(sound, 28800, 48000, 48000.f), e4, 0.4);
    EXPECT_NEAR(MeasuredFrequency(sound, 52800, 72000, 48000.f), e4 * std::pow(2.0, 1 / 12.0), 0.5);
}

}  // namespace
