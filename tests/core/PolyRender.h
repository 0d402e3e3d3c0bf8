// Renders the polyphonic rack with batching on and off and compares the two to the bit: the
// outputs, what a test snapshots of the rack after every block, and the patch saved mid-render.
#pragma once

#include <cstring>
#include <functional>

#include "PolyRack.h"
#include "TestRack.h"
#include "engine/batch/Batch.h"

namespace polyrender {

// What a case does to the rack before block `b` (after it was built).
using Change = std::function<void(Kovatine*, RackModel&, const std::vector<Module*>&, int b)>;

struct Case {
    const char* name;
    int voices;
    Change change;
};

struct Render {
    std::vector<float> left, right;
    std::vector<uint8_t> patch;
    // After every block, what the test's snapshot appends.
    std::vector<float> state;
    int batchedBlocks = 0;
};

// Loads a module's own state with its last two saved floats (an oscillator's phases)
// replaced, as a patch would.
inline void LoadPhases(Module* m, float a, float b) {
    std::vector<char> bytes((size_t)m->GetPresetSize());
    m->SavePreset(bytes.data(), (int)bytes.size());
    std::memcpy(bytes.data() + bytes.size() - 8, &a, 4);
    std::memcpy(bytes.data() + bytes.size() - 4, &b, 4);
    m->LoadPreset(bytes.data(), (int)bytes.size(), 1001);
}

class Fixture : public testrack::Rack {
protected:
    // Appends what must match of voice v's modules after a block.
    using Snapshot = std::function<void(const std::vector<Module*>&, int v, std::vector<float>&)>;

    Fixture(const polyrack::Oscillator& oscillator, Snapshot snapshot)
        : oscillator(oscillator), snapshot(std::move(snapshot)) {}

    void TearDown() override {
        batch::SetEnabled(true);
        batch::ClearForcedPath();
        Rack::TearDown();
    }

    // A fresh plug-in for every render, so nothing carries over but the case.
    Render RenderWith(const Case& c, bool batched) {
        Rack::TearDown();
        Rack::SetUp();
        testrack::Quiet(editor);
        batch::SetEnabled(batched);
        shared::seedRandom(777);
        plugin->setSampleRate(48000);
        RackModel& model = editor->Model();
        const std::vector<Module*> made = polyrack::Build(model, c.voices, oscillator);
        EXPECT_FALSE(made.empty());
        Render r;
        for (int b = 0; b < 32; ++b) {
            if (c.change) c.change(plugin, model, made, b);
            std::vector<float> right;
            const std::vector<float> left = Run(256, {}, {}, &right);
            r.left.insert(r.left.end(), left.begin(), left.end());
            r.right.insert(r.right.end(), right.begin(), right.end());
            if (b == 21) r.patch = testrack::SavedPatch(*editor);
            for (int v = 0; v < c.voices; ++v) snapshot(made, v, r.state);
            r.batchedBlocks += plugin->Batches().Ran();
        }
        return r;
    }

    void ExpectSame(const Case& c, batch::Path path) {
        SCOPED_TRACE(c.name);
        const Render plain = RenderWith(c, false);
        ASSERT_TRUE(batch::ForcePath(path));
        const Render batched = RenderWith(c, true);
        EXPECT_EQ(plain.batchedBlocks, 0);
        EXPECT_GT(batched.batchedBlocks, 0);
        ASSERT_EQ(plain.left.size(), batched.left.size());
        EXPECT_EQ(0, std::memcmp(plain.left.data(), batched.left.data(), 4 * plain.left.size()));
        EXPECT_EQ(0, std::memcmp(plain.right.data(), batched.right.data(), 4 * plain.right.size()));
        ASSERT_EQ(plain.state.size(), batched.state.size());
        EXPECT_EQ(0, std::memcmp(plain.state.data(), batched.state.data(), 4 * plain.state.size()));
        EXPECT_TRUE(testrack::SameBytes(plain.patch, batched.patch));
    }

private:
    const polyrack::Oscillator& oscillator;
    Snapshot snapshot;
};

}  // namespace polyrender
