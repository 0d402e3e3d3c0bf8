// Module libraries on Windows: Kovatine.x64.dll copied into a folder whose name is not ASCII,
// with Quillmoor.dll and its ".ini" in "Modules.x64" beside it, loaded as a host loads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/EditorAccess.h"
#include "framework/Catalogue.h"
#include "tools/vsthost/plugin.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr const char* kVendor = "Quillmoor Labs";

fs::path PathOf(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

std::string TextOf(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// A plug-in folder of its own under the temporary folder, removed afterwards.
class PluginFolder {
public:
    PluginFolder() {
        folder = fs::temp_directory_path() /
                 PathOf("Kovatine Plüg-ïns " + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder);
        fs::create_directories(Modules() / "Quillmoor");
        fs::copy_file(PathOf(KV_PLUGIN_DLL), folder / "Kovatine.x64.dll");
        for (const char* f : {"Quillmoor.dll", "Quillmoor.ini"})
            fs::copy_file(PathOf(std::string(KV_EXAMPLE_LIBRARY_DIR) + "/" + f),
                          Modules() / "Quillmoor" / f);
    }
    ~PluginFolder() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string Plugin() const { return TextOf(folder / "Kovatine.x64.dll"); }
    fs::path Modules() const { return folder / "Modules.x64"; }
    // A library DLL under `stem` with a description file of the given text.
    void Add(const std::string& dll, const std::string& stem, const std::string& ini) const {
        fs::copy_file(PathOf(dll), Modules() / (stem + ".dll"));
        std::ofstream(Modules() / (stem + ".ini")) << ini;
    }

private:
    fs::path folder;
};

struct Instance {
    explicit Instance(const std::string& path) {
        std::string error;
        EXPECT_TRUE(host.load(path, error)) << error;
        host.open();
        host.setSampleRate(48000);
        host.setBlockSize(kFrames);
        host.resume();
        rack = reinterpret_cast<RackAccess*>(
            host.vendorSpecific(kRackAccessIndex, kRackAccessValue, nullptr, 0));
        editor = reinterpret_cast<EditorAccess*>(
            host.vendorSpecific(kRackAccessIndex, kEditorAccessValue, nullptr, 0));
        EXPECT_TRUE(rack && editor);
    }
    int EntryOf(int category, const std::string& name) {
        for (int i = 0; i < editor->NumModuleMenuEntries(category); ++i)
            if (name == editor->ModuleMenuEntry(category, i)) return i;
        return -1;
    }
    // One block with a constant on both inputs; the right output's last sample.
    float Process(float in) {
        std::vector<float> inL(kFrames, in), inR(kFrames, in), outL(kFrames), outR(kFrames);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        EXPECT_TRUE(host.process(ins, outs, kFrames));
        return outR.back();
    }
    // A constant held for two blocks, so smoothing has settled.
    float Settled(float in) {
        Process(in);
        return Process(in);
    }
    static constexpr int kFrames = 256;
    vsthost::Plugin host;
    RackAccess* rack = nullptr;
    EditorAccess* editor = nullptr;
};

Bytes PatchOf(const Bytes& chunk) {
    const auto nul = std::find(chunk.begin(), chunk.end(), 0);
    return nul == chunk.end() ? Bytes() : Bytes(nul + 1, chunk.end());
}

// The host's right input through the Wavefolder (gain 3) to the host's right output: the
// library's code runs in the engine and folds at +-1 as on Linux; its patch round-trips.
TEST(WinLibraries, WavefolderFromModulesX64FoldsAndRoundTrips) {
    PluginFolder folder;
    Bytes chunk;
    float scale = 0.f;  // of the host's input and output modules, measured below the fold
    {
        Instance with(folder.Plugin());
        ASSERT_TRUE(with.editor);
        const int entry = with.EntryOf(catalogue::kModifierEffect, "Wavefolder");
        ASSERT_GE(entry, 0);
        const int fold = with.editor->PickModuleMenuEntry(catalogue::kModifierEffect, entry);
        ASSERT_EQ(fold, 0);
        EXPECT_EQ(with.editor->NumMessages(), 0);
        const int in = with.rack->AddModule("SA01 2 From DAW", catalogue::kVendor, 100, 0);
        const int out = with.rack->AddModule("SA02 2 DAW", catalogue::kVendor, 200, 0);
        ASSERT_TRUE(in >= 0 && out >= 0);
        // Out R -> In, Out -> In R.
        ASSERT_TRUE(with.rack->ConnectJacks(in, 0, fold, 1, 1));
        ASSERT_TRUE(with.rack->ConnectJacks(fold, 2, out, 0, 1));
        ASSERT_TRUE(with.rack->SetControl(fold, 0, 0.25f));

        scale = with.Settled(0.1f) / 0.3f;
        ASSERT_GT(scale, 0.1f);
        const struct {
            float in, folded;
        } cases[] = {{0.2f, 0.6f}, {0.4f, 0.8f}, {-0.45f, -0.65f}, {0.f, 0.f}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.in);
            EXPECT_NEAR(with.Settled(c.in), scale * c.folded, 1e-5f);
        }
        chunk = with.host.getChunk(false);
        with.host.close();
    }
    Instance again(folder.Plugin());
    ASSERT_EQ(again.host.setChunk(chunk.data(), chunk.size(), false), 1);
    EXPECT_EQ(again.editor->NumMessages(), 0);
    ASSERT_EQ(again.rack->NumModules(), 3);
    EXPECT_STREQ(again.rack->ModuleName(0), "Wavefolder");
    EXPECT_EQ(PatchOf(again.host.getChunk(false)), PatchOf(chunk));
    EXPECT_NEAR(again.Settled(0.4f), scale * 0.8f, 1e-5f);
}

// A description without a vendor is passed over; a library built for another interface
// version is refused with a message when picked. Neither costs the rack anything.
TEST(WinLibraries, BrokenDescriptionAndWrongVersionAreToldAndLoseNothing) {
    PluginFolder folder;
    const std::string example = std::string(KV_EXAMPLE_LIBRARY_DIR) + "/Quillmoor.dll";
    folder.Add(example, "NoVendor",
               "[Configuration\nVendor\n[Other]\nnumber_of_modules=1\nM1=Lost\n");
    folder.Add(KV_WRONG_ABI_DLL, "WrongVersion",
               "[Configuration]\nVendor=Broken\n[Other]\nnumber_of_modules=1\nM1=Old Module\n");
    Instance with(folder.Plugin());
    ASSERT_TRUE(with.editor);
    EXPECT_EQ(with.EntryOf(catalogue::kOther, "Lost"), -1);
    ASSERT_GE(with.EntryOf(catalogue::kModifierEffect, "Wavefolder"), 0);

    ASSERT_GE(with.rack->AddModule("Random Gate", kVendor, 0, 0), 0);
    const int entry = with.EntryOf(catalogue::kOther, "Old Module");
    ASSERT_GE(entry, 0);
    EXPECT_EQ(with.editor->PickModuleMenuEntry(catalogue::kOther, entry), -1);
    EXPECT_EQ(with.rack->NumModules(), 1);
    EXPECT_STREQ(with.rack->ModuleName(0), "Random Gate");
    ASSERT_EQ(with.editor->NumMessages(), 1);
    EXPECT_STREQ(with.editor->MessageTitle(0), "Module failed");
    EXPECT_NE(std::string(with.editor->MessageText(0)).find("version"), std::string::npos)
        << with.editor->MessageText(0);
    with.host.close();
}

}  // namespace
