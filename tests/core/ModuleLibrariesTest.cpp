// Module libraries in a bare rack: the scan of the module folder, creation through the library
// (lazy, with every refusal leaving the rack as it was), and patches that hold library modules
// with or without their library.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LoadedLibraries.h"
#include "TestRack.h"
#include "editor/ModuleLibraries.h"
#include "framework/Catalogue.h"
#include "tests/unit/os/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace testrack;

constexpr const char* kVendor = kExampleVendor;

// A library file (its contents, or an empty file when `from` is empty) with its ".ini".
void AddLibrary(const std::string& folder, const std::string& stem, const std::string& ini,
                const std::string& from = "") {
    fs::create_directories(folder);
    if (from.empty())
        std::ofstream(folder + "/" + stem + ".so");
    else
        fs::copy_file(from, folder + "/" + stem + ".so", fs::copy_options::overwrite_existing);
    std::ofstream(folder + "/" + stem + ".ini") << ini;
}

std::string ExampleIni() {
    std::ifstream in(std::string(KV_EXAMPLE_LIBRARY_DIR) + "/Quillmoor.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void AddExample(const std::string& folder) {
    AddLibrary(folder, "Quillmoor", ExampleIni(),
               std::string(KV_EXAMPLE_LIBRARY_DIR) + "/Quillmoor.so");
}

TEST(ModuleLibraryScan, FindsDeclaredModulesInOrderAndSkipsWhatItMust) {
    TempFolder tmp("kv-libs-");
    const std::string root = tmp.path() + "/";
    AddLibrary(root, "Alpha",
               "[Configuration]\nVendor=V1\n[Filter]\nnumber_of_modules=2\nM1=Dup\nM2=Two\n");
    AddLibrary(root + "b", "Tools",
               "[Configuration]\nVendor=V1\n[Filter]\nnumber_of_modules=1\nM1=Dup\n");
    AddLibrary(root + ".hidden", "Hidden",
               "[Configuration]\nVendor=V1\n[Filter]\nnumber_of_modules=1\nM1=Hidden\n");
    fs::create_directory_symlink(root + "b", root + "link");
    // A one-letter stem, the keys past "M9", a negative count and a missing key.
    AddLibrary(root, "x",
               "[Configuration]\nVendor=V2\n[Other]\nnumber_of_modules=11\nM1=One\nM:=Ten\n"
               "M;=Eleven\n[ClockGate]\nnumber_of_modules=-5\nM1=Negative\n");
    AddLibrary(root, "NoVendor", "[Filter]\nnumber_of_modules=1\nM1=Lost\n");
    AddLibrary(root, "Empty", "[Configuration]\nVendor=V1\n[Filter]\nM1=Undeclared\n");
    // Far more than the keys can name: read up to the last distinct key, "M`".
    AddLibrary(root, "Many",
               "[Configuration]\nVendor=V3\n[Modulator]\nnumber_of_modules=5000\nM1=First\n"
               "M`=Last\n");
    std::string deep = root + "deep";
    AddLibrary(deep + "/1", "Shallow",
               "[Configuration]\nVendor=V4\n[Filter]\nnumber_of_modules=1\nM1=S\n");
    for (int d = 1; d <= ModuleLibraries::kMaxDepth + 1; ++d) deep += "/" + std::to_string(d);
    AddLibrary(deep, "Deep", "[Configuration]\nVendor=V4\n[Filter]\nnumber_of_modules=1\nM1=D\n");

    ModuleLibraries libs;
    libs.Scan(root);
    std::vector<std::string> seen;
    for (ModuleDescriptor* d : libs.Descriptors())
        seen.push_back(fs::path(d->library->path).stem().string() + ":" + d->name + ":" +
                       std::to_string(d->category) + ":" + std::to_string(d->nameLength));
    // Subfolders first, depth first, names sorted; hidden folders, links and the deepest
    // folder are not searched.
    EXPECT_EQ(seen, (std::vector<std::string>{"Tools:Dup:1:3", "Shallow:S:1:1", "Alpha:Dup:1:3",
                                              "Alpha:Two:1:3", "Many:First:4:5", "Many:Last:4:4",
                                              "x:One:13:3", "x:Ten:13:3", "x:Eleven:13:6"}));
    for (ModuleDescriptor* d : libs.Descriptors()) {
        EXPECT_EQ(d->factory, nullptr);
        EXPECT_EQ(d->menuEntry, nullptr);
        EXPECT_TRUE(libs.Owns(d));
    }
    // Duplicates resolve to the first library the scan found; the vendor must match.
    ASSERT_NE(libs.Find("Dup", "V1"), nullptr);
    EXPECT_EQ(fs::path(libs.Find("Dup", "V1")->library->path).stem(), "Tools");
    EXPECT_EQ(libs.Find("Dup", "V2"), nullptr);
    EXPECT_EQ(libs.Find("Hidden", "V1"), nullptr);
    EXPECT_FALSE(libs.Owns(&seen));
}

TEST(ModuleLibraryScan, MissingFolderDeclaresNothing) {
    ModuleLibraries libs;
    libs.Scan("/nonexistent-kovatine-folder/Modules.x64/");
    EXPECT_EQ(libs.NumLibraries(), 0);
    EXPECT_EQ(ModuleLibraries::ModuleFolder(""), "");
    EXPECT_EQ(ModuleLibraries::ModuleFolder("/p/"), "/p/Modules.x64/");
}

class LibraryRack : public BareRack {
protected:
    void Scan() { model.Libraries().Scan(tmp.path() + "/"); }
    TempFolder tmp{"kv-libs-"};
};

TEST_F(LibraryRack, LoadsOnFirstModuleAndBuildsWorkingModules) {
    AddExample(tmp.path());
    Scan();
    const std::string so = tmp.path() + "/Quillmoor.so";
    EXPECT_FALSE(Mapped(so));
    int x = 0;
    Module* fold = AddAt(model, "Wavefolder", x);
    ASSERT_EQ(fold, nullptr) << "a library module is never taken for a built-in one";
    fold = model.NewModule("Wavefolder", kVendor, 0, 0);
    ASSERT_NE(fold, nullptr) << model.Libraries().LastError();
    EXPECT_TRUE(Mapped(so));
    EXPECT_STREQ(fold->GetName(), "Wavefolder");
    EXPECT_STREQ(fold->GetVendorName(), kVendor);
    Module* gate = model.NewModule("Random Gate", kVendor, 96, 0);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(model.NumModules(), 2);

    // Fold 1/8 doubles the input: 0.75 -> 1.5 folds back to 0.5, 0.25 -> 0.5 stays.
    ASSERT_TRUE(model.SetControl(fold->rackIndex, 0, 0.125f));
    PatchPoint* in = RackModel::JackOf(fold, 1);
    PatchPoint* out = RackModel::JackOf(fold, 2);
    for (auto [v, expected] : {std::pair{0.75f, 0.5f}, {0.25f, 0.5f}, {-0.75f, -0.5f}}) {
        in->in = v;
        fold->ProcessSample();
        EXPECT_FLOAT_EQ(out->out, expected) << v;
    }
    // A sure gate passes the clock pulse and closes with it.
    ASSERT_TRUE(model.SetControl(gate->rackIndex, 0, 1.f));
    PatchPoint* clock = RackModel::JackOf(gate, 1);
    PatchPoint* gateOut = RackModel::JackOf(gate, 2);
    for (auto [c, expected] : {std::pair{0.f, 0.f}, {1.f, 1.f}, {1.f, 1.f}, {0.f, 0.f}}) {
        clock->in = c;
        gate->ProcessSample();
        EXPECT_EQ(gateOut->out, expected);
    }
}

struct Refusal {
    const char* library;
    const char* why;
};

TEST_F(LibraryRack, EveryRefusalLeavesTheRackAsItWas) {
    const Refusal refusals[] = {
        {"broken-no-entry", "has no GetDllModule"},
        {"broken-refuses", "does not provide"},
        {"broken-no-factory", "has no factory"},
        {"broken-null-module", "could not build"},
        {"broken-wrong-abi", "built for module interface version 2"},
        {"broken-no-abi", "does not say which module interface"},
        {"missing", "cannot be loaded"},
    };
    for (const Refusal& r : refusals)
        AddLibrary(tmp.path() + "/" + r.library, r.library,
                   std::string("[Configuration]\nVendor=") + r.library +
                       "\n[Other]\nnumber_of_modules=1\nM1=Thing\n",
                   std::strcmp(r.library, "missing") == 0
                       ? ""
                       : std::string(KV_TEST_LIBRARY_DIR) + "/" + r.library + ".so");
    Scan();
    Module* kept = model.NewModule(catalogue::At(0).name, catalogue::kVendor, 0, 0);
    ASSERT_NE(kept, nullptr);
    for (const Refusal& r : refusals) {
        EXPECT_EQ(model.NewModule("Thing", r.library, 100, 0), nullptr) << r.library;
        EXPECT_NE(model.Libraries().LastError().find(r.why), std::string::npos)
            << r.library << ": " << model.Libraries().LastError();
        // Asked again, a library that stayed loaded is not asked twice; the answer is the same.
        EXPECT_EQ(model.NewModule("Thing", r.library, 100, 0), nullptr) << r.library;
        EXPECT_EQ(model.NumModules(), 1);
        EXPECT_EQ(model.ModuleAt(0), kept);
    }
    // Libraries built for another interface are not kept loaded.
    EXPECT_FALSE(Mapped("broken-wrong-abi.so"));
    EXPECT_FALSE(Mapped("broken-no-abi.so"));
    EXPECT_TRUE(Mapped("broken-refuses.so"));
}

// Two example modules, one cable between them and a knob turned.
std::vector<uint8_t> ExamplePatch(BareModel& bare) {
    RackModel& model = bare.Model();
    Module* gate = model.NewModule("Random Gate", kVendor, 0, 0);
    Module* fold = model.NewModule("Wavefolder", kVendor, 96, 0);
    EXPECT_TRUE(gate && fold);
    if (!gate || !fold) return {};
    EXPECT_NE(model.Connect(RackModel::JackOf(gate, 2), RackModel::JackOf(fold, 1), 2), nullptr);
    EXPECT_TRUE(model.SetControl(fold->rackIndex, 0, 0.4f));
    return SavedPatch(bare);
}

TEST_F(LibraryRack, PatchesKeepLibraryModulesWithOrWithoutTheLibrary) {
    AddExample(tmp.path());
    Scan();
    const std::vector<uint8_t> patch = ExamplePatch(bare);
    ASSERT_FALSE(patch.empty());

    BareModel again;
    again.Model().Libraries().Scan(tmp.path() + "/");
    ASSERT_TRUE(LoadPatchBytes(again, patch));
    EXPECT_TRUE(again.messages.empty());
    ASSERT_EQ(again.Model().NumModules(), 2);
    EXPECT_STREQ(again.Model().ModuleAt(1)->GetName(), "Wavefolder");
    EXPECT_EQ(again.Model().NumCables(), 1);
    EXPECT_TRUE(SameBytes(SavedPatch(again), patch));

    // Without the library the modules stand in, told once, and save as they came.
    BareModel without;
    without.Model().Libraries().Scan(tmp.path() + "/nothing-here/");
    ASSERT_TRUE(LoadPatchBytes(without, patch));
    ASSERT_EQ(without.messages.size(), 1u);
    EXPECT_EQ(without.messages[0].title, "Module failed");
    EXPECT_EQ(without.messages[0].text,
              "Quillmoor Labs Random Gate failed to load properly or was not found!\n"
              "Quillmoor Labs Wavefolder failed to load properly or was not found!");
    EXPECT_EQ(without.Model().NumModules(), 2);
    EXPECT_TRUE(SameBytes(SavedPatch(without), patch));
}

// Host buffers through jack lists, as a library's host-audio module would use them: the last
// jack of the list counts too, and the entries with no service behind them answer 0.
class JackListModule : public Module {
public:
    explicit JackListModule(SynEditor* editor)
        : Module(CRect(0, 0, 48, 291), editor->getFrame(), nullptr, &editor->Services()) {
        listener = editor;
        for (int c = 0; c < 2; ++c) {
            outs[c] = AddInput(12, 20 + 30 * c, "Out");
            ins[c] = AddOutput(36, 20 + 30 * c, "In");
        }
    }
    bool GetAlwaysOnDefault() override { return true; }
    bool IsDAWOutput() override { return true; }
    void ProcessSample() override {
        GetDAWInputsToJacks(ins);
        for (int c = 0; c < 2; ++c) outs[c]->in = 2.f * ins[c]->out;
        SetDAWOutputsFromJacks(outs);
    }
    PatchPoint* outs[3] = {};
    PatchPoint* ins[3] = {};
};

TEST_F(Rack, JackListServicesReachEveryChannelAndEmptyEntriesAnswerZero) {
    Insert(new JackListModule(editor));
    std::vector<float> right;
    const std::vector<float> left =
        Run(4, {0.25f, 0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f, 0.5f}, &right);
    EXPECT_FLOAT_EQ(left[3], 0.5f);
    EXPECT_FLOAT_EQ(right[3], 1.f);
    const HostServices& s = editor->Services();
    for (void* none : {s.unused1, s.unused5, s.unused8, s.unused25, s.unused26, s.unused27,
                       s.unused28, s.unused29}) {
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(reinterpret_cast<intptr_t (*)()>(none)(), 0);
    }
}

}  // namespace
