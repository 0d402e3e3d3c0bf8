// Undo and redo over a bare rack: every kind of change, taken back and done again, gives the
// rack's patch bytes exactly; a long random session unwinds to its first bytes.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TestRack.h"
#include "editor/History.h"
#include "patches/Patch.h"

namespace {

using namespace testrack;

using Bytes = std::vector<uint8_t>;

class Undo : public BareRack {
protected:
    void SetUp() override {
        history.SetHooks({nullptr,
                          [this](const Bytes& b, const patches::PresetInfo&) {
                              history.Suspend();
                              const bool ok = LoadPatchBytes(bare, b);
                              history.Resume();
                              return ok;
                          },
                          nullptr});
    }

    // A small voice with cables, and a module this program cannot build (a stand-in).
    void BuildVoice() {
        history.Suspend();
        vco = Add("S310 VCO");
        vcf = Add("S201 VCF");
        env = Add("S500 ADSR");
        vca = Add("S404 VCA");
        model.Connect(Jack(vco, "saw"), Jack(vcf, "Audio In"), 2);
        model.Connect(Jack(vcf, "Output"), Jack(vca, "Input 1"), 3);
        model.Connect(Jack(env, "Output"), Jack(vca, "CV"), 4);
        model.Connect(Jack(env, "Output"), Jack(vcf, "Frq CV"), 5);
        model.SetControl(vcf->rackIndex, 1, 0.3f);
        // The filter's record renamed: it loads back as a stand-in with its cables.
        Add("S201 VCF");
        Module* spare = model.modules[model.modules.top];
        model.Connect(Jack(vco, "pulse"), Jack(spare, "Audio In"), 6);
        patches::PatchData patch;
        std::string why;
        Bytes bytes = SavedPatch(bare);
        ASSERT_EQ(patches::Decode(bytes.data(), bytes.size(), patch, why),
                  patches::DecodeResult::kOk);
        patch.modules.back().name = "S299 Unknown";
        ASSERT_TRUE(LoadPatchBytes(bare, patches::Encode(patch)));
        ASSERT_EQ(bare.messages.size(), 1u);
        vco = model.modules[0];
        vcf = model.modules[1];
        env = model.modules[2];
        vca = model.modules[3];
        history.Resume();
    }

    Bytes Save() { return SavedPatch(bare); }

    History history{bare.Model()};
    Module *vco = nullptr, *vcf = nullptr, *env = nullptr, *vca = nullptr;
};

// Each kind of change: undone, the rack saves the bytes it saved before; redone, the bytes it
// saved after; and the step has the name a menu shows.
TEST_F(Undo, EveryKindOfChangeComesBackExactly) {
    struct Case {
        const char* step;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"Add S303 Noise", [&] { model.NewModule("S303 Noise", "Dunmarrow", 600, 0); }},
        {"Delete S201 VCF", [&] { model.DeleteModule(model.modules[1]); }},
        {"Delete S299 Unknown", [&] { model.DeleteModule(model.modules[4]); }},
        {"Move S500 ADSR",
         [&] {
             history.Begin("Move S500 ADSR");
             for (int x = 300; x <= 720; x += 12) model.MoveModule(model.modules[2], x, 291);
             history.End();
         }},
        {"Connect Cable",
         [&] {
             model.Connect(Jack(model.modules[0], "sine"), Jack(model.modules[3], "Input 2"), 1);
         }},
        {"Remove Cable", [&] { model.Disconnect(model.CableAt(1)); }},
        {"Move Cable",
         [&] {
             // Taken off the filter's input and dropped on the amplifier's second input.
             history.Begin("Move Cable");
             Connection* c = model.FeedOf(Jack(model.modules[1], "Audio In"));
             PatchPoint* feeder = c->output;
             model.Disconnect(c);
             model.Patch(feeder, Jack(model.modules[3], "Input 2"), 2);
             history.End();
         }},
        {"Change S201 VCF", [&] { model.SetControl(1, 4, 0.9f); }},
        {"Change S310 VCO", [&] { model.SetControl(0, 4, 1.f); }},
        {"Always ON S404 VCA", [&] { model.SetAlwaysOn(model.modules[3], true); }},
        {"No Oversampling S310 VCO", [&] { model.SetModuleOversampled(model.modules[0], false); }},
        {"Clip Level S201 VCF", [&] { model.SetModuleClipLevel(model.modules[1], 2); }},
        {"Add Row", [&] { model.AddRow(); }},
        {"Remove Row",
         [&] {
             // The last row's modules go with it.
             history.Begin("Remove Row");
             model.RemoveRow(true);
             history.End();
         }},
        {"Oversampling", [&] { model.SetOversamplingFactor(4); }},
        {"Oversampling", [&] { model.SetOversamplingFilter(7); }},
        {"Load Preset",
         [&] {
             const Bytes before = Save();
             history.Suspend();
             model.DeleteModule(model.modules[0]);
             history.Resume();
             history.RecordLoad(before, {}, Save(), {});
         }},
    };
    BuildVoice();
    // Something in the last row for "Remove Row".
    history.Suspend();
    model.MoveModule(model.modules[2], 0, 2 * 291);
    history.Resume();
    history.Clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const Bytes before = Save();
        c.change();
        const Bytes after = Save();
        ASSERT_NE(before, after);
        ASSERT_EQ(history.UndoName(), c.step);
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(Save(), before);
        EXPECT_EQ(history.RedoName(), c.step);
        ASSERT_TRUE(history.Redo());
        EXPECT_EQ(Save(), after);
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(Save(), before);
        history.Clear();
        // A stand-in comes back without a word; only loading a patch speaks of it.
        if (std::string(c.step) != "Load Preset") {
            EXPECT_EQ(bare.messages.size(), 1u);
        }
    }
}

// A long session of random edits unwinds to the first bytes and winds forward to the last.
TEST_F(Undo, RandomSessionUnwindsToItsStart) {
    BuildVoice();
    history.Clear();
    const Bytes first = Save();
    std::mt19937 random(20261213);
    auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
    const char* kinds[] = {"S303 Noise", "S201 VCF", "S515 VCLFO", "S400 Dual VCA"};
    int steps = 0;
    while (steps < 200) {
        const int n = model.NumModules();
        const size_t before = history.Steps();
        switch (pick(7)) {
            case 0:
                if (n < 12) model.NewModule(kinds[pick(4)], "Dunmarrow", 12 * pick(70), 0);
                break;
            case 1:
                if (n > 2) model.DeleteModule(model.modules[pick(n)]);
                break;
            case 2:
                model.MoveModule(model.modules[pick(n)], 12 * pick(70), 291 * pick(3));
                break;
            case 3: {
                Module* a = model.modules[pick(n)];
                Module* b = model.modules[pick(n)];
                const int ja = pick(std::max(model.NumJacks(a->rackIndex), 1));
                const int jb = pick(std::max(model.NumJacks(b->rackIndex), 1));
                model.Patch(RackModel::JackOf(a, ja), RackModel::JackOf(b, jb), 1 + pick(6));
                break;
            }
            case 4:
                if (model.CableCount() > 0)
                    model.Disconnect(model.CableAt(pick(model.CableCount())));
                break;
            case 5: {
                const int m = pick(n);
                model.SetControl(m, pick(std::max(model.NumControls(m), 1)),
                                 (float)pick(1001) / 1000.f);
                break;
            }
            case 6:
                model.SetModuleOversampled(model.modules[pick(n)], pick(2) != 0);
                break;
        }
        steps += (int)(history.Steps() - before);
    }
    ASSERT_EQ(history.Steps(), 200u);
    const Bytes last = Save();
    ASSERT_NE(last, first);
    int undone = 0;
    while (history.Undo()) ++undone;
    EXPECT_EQ(undone, 200);
    EXPECT_EQ(Save(), first);
    while (history.Redo()) {
    }
    EXPECT_EQ(Save(), last);
}

// The history keeps its newest steps within bounds; a new change forgets what could be redone.
TEST_F(Undo, StaysBounded) {
    Module* vcf = Add("S201 VCF");
    history.Clear();
    for (int i = 0; i < 500; ++i) model.SetControl(vcf->rackIndex, 1, (float)(i % 2));
    EXPECT_EQ(history.Steps(), History::kMaxSteps);
    EXPECT_LT(history.Bytes(), 200u * 1024);
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(history.CanRedo());
    model.SetControl(vcf->rackIndex, 2, 0.25f);
    EXPECT_FALSE(history.CanRedo());
    // Big steps: patch loads of a large rack give way by memory, not only by count.
    for (int i = 0; i < 40; ++i) history.RecordLoad(Bytes(4u << 20, 1), {}, Bytes(4u << 20, 2), {});
    EXPECT_LE(history.Bytes(), History::kMaxBytes);
    EXPECT_GE(history.Steps(), 7u);
}

}  // namespace
