// The 16-voice rack of the per-sample benchmarks must keep sounding the same to the bit while
// its modules are made cheaper: its render, with knobs gliding and options switched on the way,
// is pinned by a hash of the output the code produced before any of that work.
#include <cstdint>

#include "PolyRack.h"
#include "RenderHash.h"
#include "TestRack.h"

using namespace testrack;

namespace {

class PolyRackRender : public Rack {};

TEST_F(PolyRackRender, OutputMatchesTheReferenceBitForBit) {
    shared::seedRandom(12345);
    const std::vector<Module*> made = polyrack::Build(editor->Model(), 16);
    ASSERT_EQ(made.size(), 16u * 4 + 5 + 1);
    uint64_t hash = kFnvStart;
    float peak = 0;
    for (int block = 0; block < 120; ++block) {
        if (block == 40) {
            // Knobs turned by hand: they glide, so the smoothing path is part of the sound.
            for (int v = 0; v < 16; v += 3) {
                static_cast<ModuleKnob*>(RackModel::SavedControlOf(made[4 * v + 1], 1))
                    ->setValue(0.7f);
                static_cast<ModuleKnob*>(RackModel::SavedControlOf(made[4 * v + 3], 3))
                    ->setValue(0.2f);
                static_cast<ModuleKnob*>(RackModel::SavedControlOf(made[4 * v], 2))->setValue(0.6f);
                static_cast<ModuleKnob*>(RackModel::SavedControlOf(made[4 * v + 2], 1))
                    ->setValue(0.5f);
            }
            static_cast<ModuleKnob*>(RackModel::SavedControlOf(made[64], 0))->setValue(0.9f);
        }
        if (block == 80) {
            // Options switched: the mixers' and amplifiers' laws, the LFOs' waveforms.
            for (int v = 0; v < 16; v += 2) {
                polyrack::Set(made[4 * v + 3], 11, v % 4 ? 0.5f : 1.f);
                polyrack::Set(made[4 * v + 2], 3, v % 4 ? 3.f / 6.f : 5.f / 6.f);
            }
            polyrack::Set(made[65], 10, 1.f);
        }
        std::vector<float> right;
        const std::vector<float> left = Run(512, {}, {}, &right);
        hash = Fnv1a(Fnv1a(hash, left), right);
        for (float x : left) peak = std::max(peak, std::fabs(x));
    }
    EXPECT_GT(peak, 0.05f);
    EXPECT_EQ(hash, 0xaf8d55c3fb1a1479ull) << std::hex << hash;
}

}  // namespace
