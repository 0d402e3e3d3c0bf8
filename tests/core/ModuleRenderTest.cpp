// Every module family's output pinned to the bit while the modules are made cheaper: each module
// renders with all its inputs moving, its knobs turned by hand (they glide) and then loaded (no
// glide), and a hash of every output is checked against the one the code produced before any
// speed work. A hash changes only with a deliberate change of sound.
#include <cctype>
#include <cmath>
#include <cstdint>

#include "RenderHash.h"
#include "TestRack.h"
#include "editor/RackModel.h"
#include "framework/Catalogue.h"
#include "framework/SharedResources.h"

using namespace testrack;

namespace {

// A 97-sample triangle from -1 to 2 on every input: CVs sweep and gates open and close.
class TriangleSource : public Module {
public:
    explicit TriangleSource(SynEditor* editor)
        : Module(CRect(0, 0, 12, 291), editor->getFrame(), nullptr, &editor->Services()) {
        // Registers the editor as the listener, as the module constructors in this rack expect.
        listener = editor;
        output = AddOutput(6, 100, "Out");
    }
    void ProcessSample() override {
        // n is advanced before it is used, so it cycles 1..96 then 0 and the period is 97 samples.
        n = n + 1 < 97 ? n + 1 : 0;
        // The rising half goes from n=0 (-1) to n=47 (47/16-1 = 1.9375) in steps of 1/16. The
        // falling half goes from n=48 (2) down to n=96 (2-48/16 = -1).
        output->out = n < 48 ? (float)n / 16.f - 1.f : 2.f - (float)(n - 48) / 16.f;
    }
    PatchPoint* output;
    int n = 0;
};

// name is the catalogue name that Render hands to Add, and hash is the value Render must return
// for it.
struct Pinned {
    const char* name;
    uint64_t hash;
};

// Google Test calls this to print a parameter in test output, so a failure shows the module name
// rather than the struct's raw bytes.
void PrintTo(const Pinned& p, std::ostream* os) {
    *os << p.name;
}

class ModuleRender : public Rack, public ::testing::WithParamInterface<Pinned> {
protected:
    // Every knob to a new value, as a hand turns it (`settle` false: it glides) or as a patch
    // loads it.
    static void TurnKnobs(Module* m, float by, bool settle) {
        // SavedControlOf returns null past the last index, which ends the walk.
        for (int i = 0; CControl* c = RackModel::SavedControlOf(m, i); ++i) {
            if (!c->isTypeOf("ModuleKnob")) continue;
            auto* k = static_cast<ModuleKnob*>(c);
            // fmod keeps the new value inside the knob's range by wrapping, so 0.8 turned by 0.37
            // becomes 0.17 rather than 1.17.
            k->setValue(std::fmod(ValueOf(k) + by, 1.f));
            if (settle) k->Settle();
            // The module is told of each change after the value is set (and settled), so it reads
            // the final value.
            m->ValueChanged(k);
        }
    }

    uint64_t Render(const char* name) {
        // Seeding comes before Add, so anything random the module draws while it is built or run
        // repeats on every run and the hash stays reproducible.
        shared::seedRandom(4242);
        Module* m = Add(name);
        // An unknown name returns 0, which no pinned hash equals, so the test fails rather than
        // being skipped.
        if (!m) return 0;
        auto* source = Insert(new TriangleSource(editor));
        std::vector<PatchPoint*> outputs;
        // JackOf returns null past the last jack. Outputs are kept for the probe, inputs of class
        // kSignal all take the triangle, and other inputs stay unpatched.
        for (int j = 0; PatchPoint* jack = RackModel::JackOf(m, j); ++j) {
            if (jack->kind == PatchPoint::kOutput)
                outputs.push_back(jack);
            else if (jack->signalClass == PatchPoint::kSignal)
                editor->Model().Connect(source->output, jack, 1);
        }
        // The recorder gets one jack per output, so module outputs that never reach the host still
        // go into the hash.
        auto* probe = Insert(new Recorder(editor, (int)outputs.size()));
        for (size_t i = 0; i < outputs.size(); ++i)
            editor->Model().Connect(outputs[i], probe->jacks[i], 1);
        // The host's input: a slow sine left, a faster one right.
        std::vector<float> inL(256), inR(256);
        uint64_t hash = kFnvStart;
        // 24 blocks of 256 samples: blocks 0-7 run with knobs as built, 8-15 while hand-turned
        // knobs glide, and 16-23 after loaded values.
        for (int block = 0; block < 24; ++block) {
            if (block == 8) TurnKnobs(m, 0.37f, false);
            if (block == 16) TurnKnobs(m, 0.29f, true);
            for (int i = 0; i < 256; ++i) {
                // The sample index 256*block+i keeps the sines continuous across blocks. For
                // example, block 1 starts at index 256 instead of restarting at 0.
                inL[i] = 0.5f * std::sin(0.01f * (float)(256 * block + i));
                inR[i] = 0.5f * std::sin(0.07f * (float)(256 * block + i));
            }
            std::vector<float> right;
            const std::vector<float> left = Run(256, inL, inR, &right);
            // Left then right of each block are folded in order, so swapping channels or blocks
            // changes the hash.
            hash = Fnv1a(Fnv1a(hash, left), right);
        }
        // The recorder's values are folded in last, after every host block.
        for (const auto& v : probe->values) hash = Fnv1a(hash, v);
        return hash;
    }
};

// Hashes taken before the knob watching and coefficient caches went in.
const Pinned kPinned[] = {
    {"S101 Mixer", 0x96d1a4a02968d455ull},
    {"S102 Unity Mixer", 0xba6c79549011d902ull},
    {"S110 Dual VC Panner", 0x15a2a7c18203e6bbull},
    {"S116 VC Cross Fader", 0xbed3427755e2ad84ull},
    {"S202 HP/Low Shelf VCF", 0x11814bb390eca4d0ull},
    {"S205 Low Pass Gate", 0x2cd98c583f7560b3ull},
    {"S206 Pole Separation LP VCF", 0x8aff6290fa508facull},
    {"S212 VCF", 0x7fa25478d379e6c2ull},
    {"S213 Morphing VCF", 0x9e2ef3c8f389b6baull},
    {"S223 Dual Tap Comb Filter", 0xc2d15704684a20edull},
    {"S224 Allpass Diffusion Filter", 0xda571e3190598a27ull},
    {"S225 Allpass Phase Shifter", 0xe71e39113d7c8971ull},
    {"S302 Dual Sub/Sin VCO", 0xd997f68355900984ull},
    {"S303 Noise", 0xb1cba36dcf185c0dull},
    {"S321 FM/PM VCO", 0xfa746f5a52a83075ull},
    {"S400 Dual VCA", 0x34671930e6e082e5ull},
    {"S401 Multi db VCA/Attenuator", 0xdcfbebe61ef4a60dull},
    {"S516 R-S&H", 0x250c265fc02e7f65ull},
    {"S525 VC Envelope Generator/LFO", 0x6341e196ea927d66ull},
    {"S602 VC Delay", 0x962a5446e879d503ull},
    {"S605 RM/AM", 0xf86fc138f13cd476ull},
    {"S606 VC Ring Modulator", 0xb42b3b52a333b533ull},
    {"S607 Aliasing Waveshaper", 0xe4e108170c204265ull},
    {"S609 VC Bit Crusher", 0x9e9e8132639f0feeull},
    {"S612 Octet Chorus", 0xb35aa6017af29ff7ull},
    {"S616 Stereo Reverb", 0x61cbc58748cc1ba4ull},
    {"S620 Frequency Shifter", 0x47f9a6c1311626b8ull},
    {"S626 Dual Band Phaser", 0xd897314c0607b916ull},
    {"S702 Reset Clock Divider", 0x1a0564b2e8de2325ull},
    {"S703 Clock Divider", 0x6347a51e7eaa7218ull},
    {"S704 Dual Gate to Trigger Converter", 0x4cfd56af11bc4f25ull},
    {"S705 Gate Length Processor", 0x59969a22306770a5ull},
    {"S709 Manual Trigger/Gate", 0xf5edab31b6802325ull},
    {"S713 Swing/Rotate Clock Divider/Multiplier", 0x01a2728bcfaf2325ull},
    {"S806 VC Sequential Switch", 0x68c00ea49d512325ull},
    {"S902 EG/LFO Level Converter", 0x588666b590546188ull},
    {"S903 Dual Offset Generator", 0x4795708e9239bdddull},
    {"S904 VC Attenuator/Inverter", 0x8ef4868ab3e22a4dull},
    {"S905 Slew Limiter", 0x5ed197a3cae0316dull},
    {"S906 Envelope Follower", 0xbe212aaa18e1af5bull},
    {"S910 Unary Tools", 0x6c9efc529833cc3cull},
    {"S911 Binary Tools", 0x19275a0d79ac97ddull},
    {"S913 Pitch Transpose", 0xa8090058b8dd7e9dull},
    {"S914 Tunable Quantizer", 0xb399632044fcf047ull},
    {"S921 Quad Mixing Polarizer", 0xab9a7d4ffa722d6eull},
    {"SA01 2 From DAW", 0xd497dd2ae184bdf9ull},
    {"SA02 2 DAW", 0x2b9643ec8a1424ddull},
    {"SA03 MIDI/Sync From DAW", 0xfed60e815c2a6496ull},
    {"SA04 Tempo From DAW", 0xa9ba221c9b088195ull},
    {"SA05 2 DAW 12db Amplifier", 0xa2182384d6d76aedull},
    {"SA06 MIDI To DAW", 0x68c00ea49d512325ull},
    {"SA11 Audio/CV From DAW", 0xa971c9681b3c2325ull},
    {"SB11 CV Sequencer", 0x7a2b33159ba1b425ull},
    {"SB12 Ratcheting Trigger Sequencer", 0x815bb645bc46a325ull},
    {"SC03 Logic Tools", 0x07db4adcc1482238ull},
    {"SD02 MIDI-CV/Sync", 0x45645dd35575a325ull},
    {"SD05 MIDI Poly Chainer", 0xcd3d81a7020d2325ull},
    {"SE01 Sample Delay", 0xf43111de3b8e0995ull},
    {"SE06 Hardware Tuner", 0xf5edab31b6802325ull},
    {"SE10 Dual Volt Meter", 0xf5edab31b6802325ull},
    {"SA12 Audio/CV To DAW", 0x68c00ea49d512325ull},
};

TEST_P(ModuleRender, SoundsAsBefore) {
    const Pinned& p = GetParam();
    const uint64_t hash = Render(p.name);
    // On a mismatch the message is a ready kPinned entry carrying the new hash.
    EXPECT_EQ(hash, p.hash) << "{\"" << p.name << "\", 0x" << std::hex << hash << "ull},";
}

INSTANTIATE_TEST_SUITE_P(Families, ModuleRender, ::testing::ValuesIn(kPinned),
                         [](const ::testing::TestParamInfo<Pinned>& info) {
                             // Test names may hold only letters, digits and underscores, so "S202
                             // HP/Low Shelf VCF" becomes "S202_HP_Low_Shelf_VCF".
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum((unsigned char)c)) c = '_';
                             return n;
                         });

}  // namespace
