// Module libraries as a host meets them: the plug-in library copied into a folder of its own
// with "Modules.x64" beside it, loaded through its entry point. The menu lists library modules
// without loading them, picking one loads its library, and the library goes only after the
// plug-in has closed its editor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LoadedLibraries.h"
#include "Support.h"
#include "editor/EditorAccess.h"
#include "framework/Catalogue.h"
#include "platform/gui/cbase.h"
#include "tools/vsthost/plugin.h"

namespace {

namespace fs = std::filesystem;
using namespace support;

constexpr const char* kVendor = kExampleVendor;

// A plug-in folder: Kovatine.so and its module folder, which the test fills.
class PluginFolder {
public:
    PluginFolder() {
        fs::copy_file(KOVATINE_PLUGIN_PATH, folder / "Kovatine.so");
        fs::create_directories(Modules());
    }
    std::string Plugin() const { return folder / "Kovatine.so"; }
    std::string Modules() const { return folder / "Modules.x64"; }
    // The example library in a subfolder; returns the library's path.
    std::string AddExample() const {
        const std::string dir = Modules() + "/Quillmoor";
        fs::create_directories(dir);
        for (const char* f : {"Quillmoor.so", "Quillmoor.ini"})
            fs::copy_file(std::string(KV_EXAMPLE_LIBRARY_DIR) + "/" + f, dir + "/" + f);
        return dir + "/Quillmoor.so";
    }
    // A broken test library declaring one module `name` in `section`.
    void AddBroken(const std::string& library, const std::string& section,
                   const std::string& name) const {
        fs::copy_file(std::string(KV_TEST_LIBRARY_DIR) + "/" + library + ".so",
                      Modules() + "/" + library + ".so");
        std::ofstream(Modules() + "/" + library + ".ini")
            << "[Configuration]\nVendor=Broken\n[" << section
            << "]\nnumber_of_modules=1\nM1=" << name << "\n";
    }

private:
    TempFolder folder{"kv-plugin-"};
};

struct Instance {
    explicit Instance(const std::string& path) {
        std::string error;
        EXPECT_TRUE(host.load(path, error)) << error;
        host.open();
        host.setSampleRate(48000);
        host.setBlockSize(256);
        host.resume();
        rack = reinterpret_cast<RackAccess*>(
            host.vendorSpecific(kRackAccessIndex, kRackAccessValue, nullptr, 0));
        editor = reinterpret_cast<EditorAccess*>(
            host.vendorSpecific(kRackAccessIndex, kEditorAccessValue, nullptr, 0));
        EXPECT_TRUE(rack && editor);
    }
    // The menu entry of a module in a category, or -1.
    int EntryOf(int category, const std::string& name) {
        for (int i = 0; i < editor->NumModuleMenuEntries(category); ++i)
            if (name == editor->ModuleMenuEntry(category, i)) return i;
        return -1;
    }
    vsthost::Plugin host;
    RackAccess* rack = nullptr;
    EditorAccess* editor = nullptr;
};

TEST(ModuleLibraries, MenuListsWithoutLoadingAndPickingLoads) {
    PluginFolder folder;
    const std::string so = folder.AddExample();
    Instance plain(KOVATINE_PLUGIN_PATH);
    Instance with(folder.Plugin());
    ASSERT_TRUE(plain.editor && with.editor);
    EXPECT_FALSE(Mapped(so));

    // After the built-in modules of their category, in ".ini" order.
    for (auto [category, name] : {std::pair{(int)catalogue::kModifierEffect, "Wavefolder"},
                                  {(int)catalogue::kClockGate, "Random Gate"}}) {
        const int builtIn = plain.editor->NumModuleMenuEntries(category);
        ASSERT_EQ(with.editor->NumModuleMenuEntries(category), builtIn + 1);
        EXPECT_STREQ(with.editor->ModuleMenuEntry(category, builtIn), name);
    }
    EXPECT_FALSE(Mapped(so));

    const int index = with.editor->PickModuleMenuEntry(
        catalogue::kModifierEffect, with.EntryOf(catalogue::kModifierEffect, "Wavefolder"));
    ASSERT_EQ(index, 0);
    EXPECT_TRUE(Mapped(so));
    EXPECT_STREQ(with.rack->ModuleName(0), "Wavefolder");
    EXPECT_EQ(with.rack->NumJacks(0), 3);
    EXPECT_EQ(with.editor->NumMessages(), 0);

    // The module runs in the engine: a constant through the folder, out to the host.
    const int daw = with.rack->AddModule("SA02 2 DAW", catalogue::kVendor, 300, 0);
    ASSERT_GE(daw, 0);
    ASSERT_TRUE(with.rack->ConnectJacks(0, 2, daw, 0, 1));
    std::vector<float> inL(256, 0.f), inR(256, 0.f), outL(256), outR(256);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    EXPECT_TRUE(with.host.process(in, out, 256));

    // The library stays until the plug-in closes, which destroys the editor and its modules
    // first (a module outliving its code would crash here).
    with.host.close();
    EXPECT_FALSE(Mapped(so));
}

// The module search lists a library's modules beside the built-in ones without loading the
// library, and places them; the keys come from the host.
TEST(ModuleLibraries, SearchFindsAndPlacesLibraryModules) {
    PluginFolder folder;
    const std::string so = folder.AddExample();
    Instance with(folder.Plugin());
    ASSERT_TRUE(with.editor);
    const auto key = [&](int character, int virt = 0, float modifiers = 0) {
        return with.host.dispatch(effEditKeyDown, character, virt, nullptr, modifiers);
    };
    EXPECT_EQ(key('f', 0, MODIFIER_CONTROL), 1);
    for (char c : std::string("folder")) EXPECT_EQ(key(c), 1);
    EXPECT_FALSE(Mapped(so));
    EXPECT_EQ(key(0, kVKeyReturn), 1);
    EXPECT_TRUE(Mapped(so));
    ASSERT_EQ(with.rack->NumModules(), 1);
    EXPECT_STREQ(with.rack->ModuleName(0), "Wavefolder");
    EXPECT_EQ(with.editor->NumMessages(), 0);
    with.host.close();
}

TEST(ModuleLibraries, FailuresFromTheMenuAreToldAndAddNothing) {
    PluginFolder folder;
    folder.AddBroken("broken-null-module", "Other", "Nothing Made");
    // A category with no built-in module yet opens once a library adds to it.
    int empty = -1;
    {
        std::vector<int> built(catalogue::kNumCategories, 0);
        for (int i = 0; i < catalogue::Count(); ++i)
            if (catalogue::At(i).create) ++built[(size_t)catalogue::At(i).category];
        for (int c = 0; c < catalogue::kNumCategories && empty < 0; ++c)
            if (!built[(size_t)c]) empty = c;
    }
    if (empty >= 0)
        folder.AddBroken("broken-refuses", catalogue::CategoryShortName(empty), "Refused");
    Instance with(folder.Plugin());
    ASSERT_TRUE(with.editor);
    if (empty >= 0) {
        EXPECT_TRUE(with.editor->ModuleMenuCategoryEnabled(empty));
    }

    ASSERT_GE(with.rack->AddModule("SA02 2 DAW", catalogue::kVendor, 300, 0), 0);
    const int entry = with.EntryOf(catalogue::kOther, "Nothing Made");
    ASSERT_GE(entry, 0);
    EXPECT_EQ(with.editor->PickModuleMenuEntry(catalogue::kOther, entry), -1);
    EXPECT_EQ(with.rack->NumModules(), 1);
    ASSERT_EQ(with.editor->NumMessages(), 1);
    EXPECT_STREQ(with.editor->MessageTitle(0), "Module failed");
    EXPECT_EQ(std::string(with.editor->MessageText(0))
                  .rfind("Module failed to load properly or was not found!", 0),
              0u)
        << with.editor->MessageText(0);
}

TEST(ModuleLibraries, PatchesFindLibraryModulesAndKeepThemWithoutTheLibrary) {
    PluginFolder folder;
    folder.AddExample();
    PluginFolder bare;
    Bytes patch;
    {
        Instance with(folder.Plugin());
        ASSERT_TRUE(with.rack);
        const int gate = with.rack->AddModule("Random Gate", kVendor, 0, 0);
        const int fold = with.rack->AddModule("Wavefolder", kVendor, 96, 0);
        ASSERT_TRUE(gate >= 0 && fold >= 0);
        ASSERT_TRUE(with.rack->ConnectJacks(gate, 2, fold, 1, 3));
        ASSERT_TRUE(with.rack->SetControl(fold, 0, 0.3f));
        patch = PatchOf(with.host.getChunk(false));
        ASSERT_FALSE(patch.empty());

        // Loaded again where the library is: the same bytes.
        Instance again(folder.Plugin());
        const Bytes chunk = with.host.getChunk(false);
        again.host.setChunk(chunk.data(), chunk.size(), false);
        EXPECT_EQ(again.rack->NumModules(), 2);
        EXPECT_EQ(again.editor->NumMessages(), 0);
        EXPECT_EQ(PatchOf(again.host.getChunk(false)), patch);

        Instance without(bare.Plugin());
        without.host.setChunk(chunk.data(), chunk.size(), false);
        EXPECT_EQ(without.rack->NumModules(), 2);
        ASSERT_EQ(without.editor->NumMessages(), 1);
        EXPECT_STREQ(without.editor->MessageTitle(0), "Module failed");
        EXPECT_EQ(PatchOf(without.host.getChunk(false)), patch);
    }
}

// What a third party does: the SDK installed into an empty folder, the example copied out of
// it, configured and built with nothing from this repository on the include path, then used.
TEST(ModuleLibraries, ExampleBuildsFromTheInstalledSdkAlone) {
#ifdef KOVATINE_SANITIZED
    GTEST_SKIP() << "a sanitizer build's SDK links only with the sanitizer's run-time";
#endif
    TempFolder tmp("kv-sdk-");
    const std::string sdk = tmp / "sdk", src = tmp / "src", build = tmp / "build";
    const std::string buildTree = BuiltFile("");
    const ToolResult install =
        RunTool({KV_CMAKE_COMMAND, "--install", buildTree, "--component", "sdk", "--prefix", sdk});
    ASSERT_EQ(install.exit, 0) << install.out << install.err;
    fs::copy(sdk + "/example", src, fs::copy_options::recursive);
    const ToolResult configure =
        RunTool({KV_CMAKE_COMMAND, "-S", src, "-B", build, "-G", "Ninja",
                 "-DCMAKE_PREFIX_PATH=" + sdk, "-DCMAKE_BUILD_TYPE=Release"});
    ASSERT_EQ(configure.exit, 0) << configure.out << configure.err;
    const ToolResult compile = RunTool({KV_CMAKE_COMMAND, "--build", build, "-j2"});
    ASSERT_EQ(compile.exit, 0) << compile.out << compile.err;
    // Nothing of the repository was seen by the compiler.
    std::ifstream commands(build + "/build.ninja");
    std::stringstream text;
    text << commands.rdbuf();
    EXPECT_EQ(text.str().find(KOVATINE_SOURCE_DIR), std::string::npos);

    PluginFolder folder;
    const std::string dir = folder.Modules() + "/Quillmoor";
    fs::create_directories(dir);
    fs::copy_file(build + "/Quillmoor.so", dir + "/Quillmoor.so");
    fs::copy_file(src + "/Quillmoor.ini", dir + "/Quillmoor.ini");
    Instance with(folder.Plugin());
    ASSERT_TRUE(with.rack);
    EXPECT_GE(with.rack->AddModule("Random Gate", kVendor, 0, 0), 0);
    EXPECT_GE(with.rack->AddModule("Wavefolder", kVendor, 96, 0), 0);
    EXPECT_EQ(with.editor->NumMessages(), 0);
}

}  // namespace
