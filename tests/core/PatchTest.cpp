// Patches: the exact byte layout, save / load round trips through files and host chunks, the
// chunk prefix, and hostile input that must be refused without touching the rack.
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "TestRack.h"
#include "framework/Catalogue.h"
#include "patches/Patch.h"
#include "platform/os/files.h"

using namespace testrack;
using patches::CableRecord;
using patches::ModuleRecord;
using patches::PatchData;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// Whatever a save writes and a load reads, for an editor or a bare model.
template <class R>
std::vector<uint8_t> Save(R& r) {
    return SavedPatch(r);
}
template <class R>
bool Load(R& r, const std::vector<uint8_t>& patch, const std::string& prefix = "") {
    return LoadPatchBytes(r, patch, prefix);
}
template <class R>
int Modules(R& r) {
    return r.Model().NumModules();
}

// Every module built so far, with moved controls, options, a moved parameter tag, cables of
// every kind the modules offer, oversampling and preset texts.
void Populate(RackModel& rack, patches::PresetInfo& preset) {
    rack.SetRowCount(12);
    int x = 0, y = 0;
    std::vector<Module*> ms;
    for (int i = 0; i < catalogue::Count(); ++i) {
        const catalogue::Entry& e = catalogue::At(i);
        if (!e.create) continue;
        Module* m = rack.CreateModule(e.name, catalogue::kVendor);
        ASSERT_NE(m, nullptr) << e.name;
        if (x + m->getWidth() > RackModel::kRackWidth) {
            x = 0;
            y += RackModel::kRowHeight;
        }
        ASSERT_LT(y, 12 * RackModel::kRowHeight);
        ASSERT_TRUE(rack.InsertModule(m, x, y, true));
        x += m->getWidth();
        ms.push_back(m);
    }
    ASSERT_GE(ms.size(), 6u);
    for (size_t i = 0; i < ms.size(); ++i) {
        Module* m = ms[i];
        int index = m->rackIndex;
        for (int k = 0; k < rack.NumControls(index); ++k)
            if (isParameterTag(rack.ControlTag(index, k)))
                rack.SetControl(index, k, std::fmod(0.137f * (float)(k + 1) + 0.05f * i, 1.f));
        rack.SetAlwaysOn(m, i % 2 == 1);
        rack.SetModuleOversampled(m, i % 3 != 0);
        if (m->clipLevel > -1.f) rack.SetModuleClipLevel(m, (int)i % 7);
        if (m->bandlimitMode != -1) rack.SetModuleBandlimit(m, (int)i % 2);
    }
    // Cables between neighbours, up to two per pair, wherever a drop would be accepted.
    for (size_t i = 0; i + 1 < ms.size(); ++i) {
        int made = 0;
        for (int a = 0; PatchPoint* from = RackModel::JackOf(ms[i], a); ++a)
            for (int b = 0; PatchPoint* to = RackModel::JackOf(ms[i + 1], b); ++b) {
                if (made == 2 || from->kind == PatchPoint::kInput || to->source ||
                    !RackModel::CanConnect(from, to))
                    continue;
                int colour = from->signalClass == PatchPoint::kMidiLink ? 7 : 1 + (int)i % 6;
                ASSERT_NE(rack.Connect(to, from, colour), nullptr);
                ++made;
            }
    }
    ASSERT_GT(rack.CableCount(), 3);
    // A parameter tag the host automates under another number than the one first given.
    CControl* knob = rack.ControlForTag(0);
    ASSERT_NE(knob, nullptr);
    rack.UnregisterControl(knob);
    ASSERT_TRUE(rack.RegisterControl(knob, 777));
    rack.SetOversamplingFilter(7);
    rack.SetOversamplingFactor(4);
    preset.author = "Ann";
    preset.description = "every module";
}

// A tempo clock cabled into a host output's right input; x advances past both.
std::pair<Module*, Module*> ClockIntoOutput(RackModel& rack, int& x) {
    Module* clock = AddAt(rack, "SA04 Tempo From DAW", x);
    Module* out = AddAt(rack, "SA02 2 DAW", x);
    EXPECT_TRUE(rack.ConnectJacks(clock->rackIndex, 1, out->rackIndex, 1, 3));
    return {clock, out};
}

// The patch of ClockIntoOutput with two modules this program lacks: "Acme Wobbler 3000" after
// the clock, cabled between clock and output, and our own mixer's name under Acme's vendor at
// the end, cabled to the wobbler.
PatchData WithStandIns(const std::vector<uint8_t>& bytes) {
    PatchData p;
    std::string why;
    EXPECT_EQ(patches::Decode(bytes.data(), bytes.size(), p, why), patches::DecodeResult::kOk);
    ModuleRecord w;
    w.name = "Wobbler 3000";
    w.vendor = "Acme";
    w.version = 7;
    w.savedControls = 5;
    w.jacks = 3;
    w.x = 300;
    w.y = 291;
    w.oversampled = false;
    w.alwaysOn = true;
    w.bandlimit = 1;
    w.clipLevel = 1.5f;
    w.hasClipLevel = true;
    for (int i = 0; i < 27; ++i) w.state.push_back((uint8_t)(i * 7));
    std::memcpy(w.state.data(), "\0\0\0\0\0\0\x80\x3f", 8);  // two finite leading values
    for (int t : {900, 901, 0x7ffffff8, 2, 3}) patches::PutI32(w.tags, t);
    ModuleRecord mixer = w;
    mixer.name = "S101 Mixer";
    mixer.jacks = 1;
    mixer.savedControls = 1;
    mixer.tags.resize(4);
    mixer.state.resize(4);
    mixer.x = 0;
    p.modules.insert(p.modules.begin() + 1, w);
    p.modules.push_back(mixer);
    // Clock (jacks 0, 1) -> wobbler jack 0 (2); wobbler jack 2 (4) -> out In L (5) and -> the
    // stand-in mixer (7), a cable between two stand-ins; the old cable from the clock to In R
    // moves up by three jacks.
    p.cables = {{2, 1, 5}, {5, 4, 2}, {6, 1, 3}, {7, 4, 4}};
    p.jackTotal = 8;
    return p;
}

// Patches on a rack model with no plug-in.
class Patches : public BareRack {
protected:
    void SetUp() override {
        folder = ::testing::TempDir() + "kv-patch-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        os::createFolder(folder);
        bare.presetsFolder = folder + "Presets/";
    }

    std::string folder;
};

// ---- the byte layout ------------------------------------------------------------------------

TEST_F(Patches, EmptyRackBytes) {
    std::string path = folder + "empty.srp";
    ASSERT_TRUE(bare.SavePatch(path.c_str(), true));
    const std::vector<uint8_t> expected = {
        0x1e, 0x05, 0, 0, 24, 0, 0, 0, 3,  0, 0, 0, 0, 0, 0, 0,  // version, marker, rows, block
        1,    0,    0, 0, 1,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0,  // factor, filter, modules, jacks
        1,    0,    0, 0, 0,                                     // author ""
        1,    0,    0, 0, 0,                                     // description ""
        8,    0,    0, 0, 0,  0, 0, 0, 12, 0, 0, 0};             // cable section, no cables
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(bare.preset.path, path);

    // Loading it gives back an empty rack with three rows.
    model.AddRow();
    Add("SA02 2 DAW");
    ASSERT_TRUE(bare.LoadPatch(path.c_str(), true, 0));
    EXPECT_EQ(Modules(bare), 0);
    EXPECT_EQ(model.Rows(), 3);
    EXPECT_TRUE(bare.messages.empty());
}

// Save -> load -> save gives the same bytes, into the same rack and into a fresh one through a
// file.
TEST_F(Patches, RoundTripOfEveryBuiltModule) {
    Populate(model, bare.preset);
    const std::vector<uint8_t> first = Save(bare);
    PatchData decoded;
    std::string why;
    ASSERT_EQ(patches::Decode(first.data(), first.size(), decoded, why), patches::DecodeResult::kOk)
        << why;
    EXPECT_EQ(decoded.modules.size(), (size_t)Modules(bare));
    EXPECT_EQ(decoded.cables.size(), (size_t)model.CableCount());
    EXPECT_TRUE(SameBytes(patches::Encode(decoded), first));

    ASSERT_TRUE(Load(bare, first));
    EXPECT_TRUE(bare.messages.empty()) << bare.messages[0].text;
    EXPECT_TRUE(SameBytes(Save(bare), first));

    BareModel other(bare.presetsFolder);
    std::string path = folder + "all.srp";
    ASSERT_TRUE(bare.SavePatch(path.c_str(), true));
    ASSERT_TRUE(other.LoadPatch(path.c_str(), true, 0));
    EXPECT_EQ(other.preset.author, "Ann");
    EXPECT_EQ(other.preset.description, "every module");
    EXPECT_EQ(other.model.OversamplingFactor(), 4);
    EXPECT_EQ(other.model.OversamplingFilter(), 7);
    EXPECT_EQ(Save(other), first);
    // The knob moved to tag 777 answers the host there again.
    CControl* knob = other.model.ControlForTag(777);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getParentView(), other.model.modules[0]);
}

// Versions: 1299 has no clip level, 1310 is ours, 1311 is refused and the rack is kept.
TEST_F(Patches, Versions) {
    // A module that offers the "Clip Level" menu, set away from its default.
    Module* clipped = nullptr;
    for (int i = 0; i < catalogue::Count() && !clipped; ++i) {
        if (!catalogue::At(i).create) continue;
        Module* m = Add(catalogue::At(i).name);
        if (m->clipLevel > -1.f)
            clipped = m;
        else
            model.DeleteModule(m);
    }
    ASSERT_NE(clipped, nullptr);
    const float defaultClip = clipped->clipLevel;
    ASSERT_TRUE(model.SetModuleClipLevel(clipped, 0));
    auto bytes = Save(bare);
    PatchData p;
    std::string why;
    ASSERT_EQ(patches::Decode(bytes.data(), bytes.size(), p, why), patches::DecodeResult::kOk);
    EXPECT_EQ(p.modules[0].clipLevel, 0.25f);

    p.version = 1299;
    auto old = patches::Encode(p);
    EXPECT_EQ(old.size() + 4, bytes.size());
    ASSERT_TRUE(Load(bare, old));
    ASSERT_EQ(Modules(bare), 1);
    EXPECT_EQ(model.modules[0]->clipLevel, defaultClip);

    p.version = 1310;
    ASSERT_TRUE(Load(bare, patches::Encode(p)));
    EXPECT_EQ(model.modules[0]->clipLevel, 0.25f);
    EXPECT_TRUE(SameBytes(Save(bare), bytes));

    p.version = 1311;
    Module* kept = model.modules[0];
    bare.preset.path = "/somewhere/Kept.srp";
    std::string path = folder + "later.srp";
    WriteBytes(path, patches::Encode(p));
    for (bool fromFile : {true, false}) {
        bare.messages.clear();
        auto later = patches::Encode(p);
        bool loaded = fromFile ? bare.LoadPatch(path.c_str(), true, 0) : Load(bare, later);
        EXPECT_FALSE(loaded);
        ASSERT_EQ(bare.messages.size(), 1u);
        EXPECT_EQ(bare.messages[0].title, "Later Version!!");
        EXPECT_EQ(bare.messages[0].width, 400);
        EXPECT_EQ(bare.messages[0].text,
                  std::string("This preset was saved with a later version. Please download the\n"
                              "latest version of Kovatine") +
                      (fromFile ? "." : ""));
        ASSERT_EQ(Modules(bare), 1);
        EXPECT_EQ(model.modules[0], kept);
        EXPECT_EQ(bare.preset.path, "/somewhere/Kept.srp");
    }
}

// Stored parameter tags come back exactly, also swapped within a module; a tag that cannot be
// had (out of range, or taken by an earlier module of the same patch) gets a fresh slot.
TEST_F(Patches, StoredControlTagsComeBackExactly) {
    struct Case {
        const char* what;
        int first, second;  // tags stored for S201's first two knobs
        int otherFirst;     // tag stored for the second S201's first knob
        bool firstKept, secondKept, otherKept;
    };
    const Case cases[] = {
        {"swapped", 11, 10, 500, true, true, true},
        {"out of range", 1000, 10, 500, true, true, true},
        {"taken by the first module", 20, 21, 20, true, true, false},
    };
    for (const Case& c : cases) {
        bare.Model().DeleteAllModules();
        nextX = 0;
        Add("S201 VCF");
        Add("S201 VCF");
        PatchData patch;
        std::string why;
        const auto bytes = SavedPatch(bare);
        ASSERT_EQ(patches::Decode(bytes.data(), bytes.size(), patch, why),
                  patches::DecodeResult::kOk);
        auto setTag = [](ModuleRecord& r, int control, int tag) {
            for (int b = 0; b < 4; ++b)
                r.tags[(size_t)(4 * control + b)] = (uint8_t)(tag >> (8 * b));
        };
        setTag(patch.modules[0], 0, c.first);
        setTag(patch.modules[0], 1, c.second);
        setTag(patch.modules[1], 0, c.otherFirst);
        ASSERT_TRUE(LoadPatchBytes(bare, patches::Encode(patch))) << c.what;
        RackModel& model = bare.Model();
        const int got0 = model.ControlTag(0, 0), got1 = model.ControlTag(0, 1);
        const int other = model.ControlTag(1, 0);
        EXPECT_EQ(got0 == c.first, c.firstKept && isParameterTag(c.first)) << c.what;
        EXPECT_EQ(got1, c.second) << c.what;
        EXPECT_EQ(other == c.otherFirst, c.otherKept) << c.what;
        // Every saved knob holds a slot of its own.
        std::set<int> seen;
        for (int m = 0; m < 2; ++m)
            for (int k = 0; k < 5; ++k) {
                const int tag = model.ControlTag(m, k);
                EXPECT_TRUE(isParameterTag(tag)) << c.what;
                EXPECT_TRUE(seen.insert(tag).second) << c.what << " tag " << tag << " twice";
                EXPECT_EQ(model.ControlForTag(tag),
                          RackModel::SavedControlOf(model.ModuleAt(m), k));
            }
    }
}

TEST_F(Patches, CatalogueAliasAndVendor) {
    const catalogue::Entry* e = catalogue::Find("SB12 Racheting Trigger Sequencer", "Dunmarrow");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "SB12 Ratcheting Trigger Sequencer");
    EXPECT_EQ(e, catalogue::Find("SB12 Ratcheting Trigger Sequencer", "Dunmarrow"));
    EXPECT_EQ(catalogue::Find("SB12 Racheting Trigger Sequencer", "Acme"), nullptr);
    EXPECT_EQ(catalogue::Find("S101 Mixer", "dunmarrow"), nullptr);
    EXPECT_EQ(catalogue::Find("s101 mixer", "Dunmarrow"), nullptr);
    // A record under the old spelling loads as the sequencer and is saved under its name; while
    // the sequencer is not built it stays a stand-in that keeps the record as it was.
    ModuleRecord r;
    r.name = "SB12 Racheting Trigger Sequencer";
    r.vendor = "Dunmarrow";
    r.version = 1000;
    Module* built = model.CreateModule(e->name, "Dunmarrow");
    if (built) {
        int next = 0;
        r = patches::RecordOf(bare.Model(), built, next);
        r.name = "SB12 Racheting Trigger Sequencer";
        model.DeleteModule(built);
    }
    PatchData p;
    p.modules.push_back(r);
    ASSERT_TRUE(Load(bare, patches::Encode(p)));
    ASSERT_EQ(Modules(bare), 1);
    EXPECT_EQ(patches::IsMissingModule(model.modules[0]), built == nullptr);
    EXPECT_STREQ(model.modules[0]->GetName(), built ? e->name : r.name.c_str());

    for (int i = 0; i < catalogue::Count(); ++i) {
        const catalogue::Entry& entry = catalogue::At(i);
        EXPECT_EQ(catalogue::Find(entry.name, "Dunmarrow"), &entry);
        EXPECT_EQ(std::string(entry.panelBitmap),
                  std::string(entry.className) +
                      (std::strcmp(entry.className, "SA12AudioCVToDAW") == 0 ? "_NoOvers" : "") +
                      ".png");
    }
}

// ---- modules this program does not have -------------------------------------------------------

// An unknown module's record, and every cable to it, survive loading and saving unchanged; a
// built-in name under another vendor is not the built-in module.
TEST_F(Patches, UnknownModuleSurvivesLoadAndSave) {
    ClockIntoOutput(model, nextX);
    PatchData p = WithStandIns(Save(bare));
    auto patch = patches::Encode(p);

    ASSERT_TRUE(Load(bare, patch)) << bare.messages.back().text;
    ASSERT_EQ(Modules(bare), 4);
    EXPECT_EQ(model.CableCount(), 4);
    ASSERT_EQ(bare.messages.size(), 1u);
    EXPECT_EQ(bare.messages[0].title, "Module failed");
    EXPECT_EQ(bare.messages[0].width, 600);
    EXPECT_EQ(bare.messages[0].text,
              "Acme Wobbler 3000 failed to load properly or was not found!\n"
              "Acme S101 Mixer failed to load properly or was not found!");
    EXPECT_TRUE(patches::IsMissingModule(model.modules[1]));
    EXPECT_TRUE(patches::IsMissingModule(model.modules[3]));
    // Saved again: the stand-ins' records come back as they were, every cable with them, and
    // the jacks of the modules after a stand-in keep their numbers.
    auto saved = Save(bare);
    PatchData q;
    std::string why;
    ASSERT_EQ(patches::Decode(saved.data(), saved.size(), q, why), patches::DecodeResult::kOk);
    ASSERT_EQ(q.modules.size(), 4u);
    for (size_t i : {1u, 3u}) {
        const ModuleRecord& a = q.modules[i];
        const ModuleRecord& b = p.modules[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.vendor, b.vendor);
        EXPECT_EQ(std::tie(a.version, a.savedControls, a.jacks, a.x, a.y, a.oversampled, a.alwaysOn,
                           a.bandlimit, a.clipLevel),
                  std::tie(b.version, b.savedControls, b.jacks, b.x, b.y, b.oversampled, b.alwaysOn,
                           b.bandlimit, b.clipLevel));
        EXPECT_EQ(a.state, b.state);
        EXPECT_EQ(a.tags, b.tags);
    }
    ASSERT_EQ(q.cables.size(), p.cables.size());
    for (size_t i = 0; i < q.cables.size(); ++i)
        EXPECT_EQ(std::tie(q.cables[i].input, q.cables[i].output, q.cables[i].colour),
                  std::tie(p.cables[i].input, p.cables[i].output, p.cables[i].colour));
    ASSERT_TRUE(Load(bare, saved));
    EXPECT_TRUE(SameBytes(Save(bare), saved));
}

// ---- the chunk prefix ---------------------------------------------------------------------------

TEST_F(Patches, ChunkPrefix) {
    struct Case {
        const char* prefix;
        const char* relative;  // "" when the prefix is ignored
    } cases[] = {
        {"Lead.srp", "Lead.srp"},
        {"Bass\\Deep.srp", "Bass/Deep.srp"},
        {"Bass/Deep.srp", "Bass/Deep.srp"},
        {"A\\B/C.v2.srp", "A/B/C.v2.srp"},
        {"", ""},
        {"..\\..\\evil.srp", ""},
        {"Bass/../../evil.srp", ""},
        {"..", ""},
        {"/etc/passwd", ""},
        {"\\\\server\\share\\x.srp", ""},
        {"C:\\Presets\\x.srp", ""},
        {"c:x.srp", ""},
        {"Bass\\\\x.srp", ""},
        {"tab\there.srp", ""},
        {"bell\x07.srp", ""},
        {"./x.srp", ""},
    };
    std::string folderOfPresets = bare.presetsFolder;
    ASSERT_FALSE(folderOfPresets.empty());
    Add("SA02 2 DAW");
    auto bytes = Save(bare);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(patches::RelativePresetPath(c.prefix), c.relative);
        bare.preset.path = "/old/path.srp";
        bare.preset.loadedFromChunk = false;
        ASSERT_TRUE(Load(bare, bytes, c.prefix));
        EXPECT_TRUE(bare.preset.loadedFromChunk);
        EXPECT_EQ(bare.preset.path, *c.relative ? folderOfPresets + c.relative : "");
    }

    // Written back with backslashes inside the presets folder, as a display name outside it.
    struct Out {
        std::string path;
        const char* prefix;
    } outs[] = {
        {folderOfPresets + "Bass/Deep.srp", "Bass\\Deep.srp"},
        {folderOfPresets + "Lead.srp", "Lead.srp"},
        {"/home/someone/elsewhere/Lead.v3.srp", "Lead.v3.srp"},
        {"/home/someone/elsewhere/Pad.final.srp", "Pad.srp"},
        {"", ""},
    };
    for (const auto& o : outs) {
        bare.preset.path = o.path;
        ASSERT_TRUE(bare.SavePatch(nullptr, false));
        const auto& chunk = bare.preset.chunk;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data())), o.prefix);
    }
}

// ---- hostile input ------------------------------------------------------------------------------

class HostilePatches : public Patches {
protected:
    // A small rack with a bit of everything: built modules, a stand-in, cables.
    void SetUp() override {
        Patches::SetUp();
        std::tie(clock, out) = ClockIntoOutput(model, nextX);
        ASSERT_TRUE(model.SetControl(out->rackIndex, 0, 0.3f));
        bare.preset.author = "Ann";
        bare.preset.path = "/kept/Kept.srp";
        good = Save(bare);
        messagesBefore = bare.messages.size();
    }

    // The refused patch changed nothing and said why.
    void ExpectRefused(const std::vector<uint8_t>& patch, const std::string& prefix = "") {
        if (Load(bare, patch, prefix)) {
            ADD_FAILURE() << "the patch was accepted";
            // Back to the rack the next case expects.
            ASSERT_TRUE(Load(bare, good));
            clock = model.modules[0];
            out = model.modules[1];
            bare.preset.path = "/kept/Kept.srp";
            bare.preset.loadedFromChunk = false;
            messagesBefore = bare.messages.size();
            return;
        }
        ASSERT_EQ(Modules(bare), 2);
        EXPECT_EQ(model.modules[0], clock);
        EXPECT_EQ(model.modules[1], out);
        EXPECT_EQ(model.CableCount(), 1);
        EXPECT_FLOAT_EQ(model.ControlValue(out->rackIndex, 0), 0.3f);
        EXPECT_EQ(bare.preset.path, "/kept/Kept.srp");
        EXPECT_EQ(bare.preset.author, "Ann");
        EXPECT_FALSE(bare.preset.loadedFromChunk);
        ASSERT_GT(bare.messages.size(), messagesBefore);
        EXPECT_FALSE(bare.messages.back().text.empty());
        messagesBefore = bare.messages.size();
    }

    PatchData Decoded() {
        PatchData p;
        std::string why;
        EXPECT_EQ(patches::Decode(good.data(), good.size(), p, why), patches::DecodeResult::kOk);
        return p;
    }

    Module* clock = nullptr;
    Module* out = nullptr;
    std::vector<uint8_t> good;
    size_t messagesBefore = 0;
};

TEST_F(HostilePatches, EveryTruncationIsRefused) {
    auto full = ChunkOf("Bass\\Deep.srp", good);
    for (size_t n = 1; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(bare.LoadPatch(full.data(), false, n));
        ASSERT_EQ(Modules(bare), 2);
        ASSERT_EQ(model.modules[1], out);
    }
    // A prefix without its NUL, and one longer than 519 bytes.
    std::vector<uint8_t> noNul(600, 'a');
    EXPECT_FALSE(bare.LoadPatch(noNul.data(), false, noNul.size()));
    EXPECT_EQ(Modules(bare), 2);
    ExpectRefused({}, std::string(519, 'a'));
    // Trailing bytes after the cable list are ignored.
    auto longer = good;
    longer.insert(longer.end(), 5, 0xee);
    EXPECT_TRUE(Load(bare, longer));
}

TEST_F(HostilePatches, DamagedFieldsAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(PatchData&);
    } cases[] = {
        {"no rows", [](PatchData& p) { p.rows = 0; }},
        {"65 rows", [](PatchData& p) { p.rows = 65; }},
        {"module below the last row", [](PatchData& p) { p.modules[1].y = 3 * 291; }},
        {"module right of the rack", [](PatchData& p) { p.modules[1].x = 960; }},
        {"negative x", [](PatchData& p) { p.modules[0].x = -12; }},
        {"flag byte 2", [](PatchData& p) { p.modules[0].alwaysOn = true, p.modules[0].x = 0; }},
        {"bandlimit 2", [](PatchData& p) { p.modules[0].bandlimit = 2; }},
        {"bandlimit -2", [](PatchData& p) { p.modules[0].bandlimit = -2; }},
        {"NaN clip level", [](PatchData& p) { p.modules[0].clipLevel = std::nanf(""); }},
        {"NaN control value",
         [](PatchData& p) {
             float nan = std::nanf("");
             std::memcpy(p.modules[1].state.data(), &nan, 4);
         }},
        {"infinite control value",
         [](PatchData& p) {
             float inf = INFINITY;
             std::memcpy(p.modules[1].state.data() + 4, &inf, 4);
         }},
        {"more jacks than controls", [](PatchData& p) { p.modules[0].jacks = 99; }},
        {"negative control count", [](PatchData& p) { p.modules[0].savedControls = -1; }},
        {"a stand-in of 1025 jacks",
         [](PatchData& p) {
             p.modules[0].name = "Unknown";
             p.modules[0].jacks = p.modules[0].savedControls = 1025;
             p.modules[0].state.assign(4 * 1025, 0);
             p.modules[0].tags.assign(4 * 1025, 0);
             p.cables.clear();
         }},
        {"short tag block", [](PatchData& p) { p.modules[0].tags.resize(4); }},
        {"cable to jack -1", [](PatchData& p) { p.cables[0].input = -1; }},
        {"cable past the jack table", [](PatchData& p) { p.cables[0].output = p.jackTotal; }},
        {"colour 0", [](PatchData& p) { p.cables[0].colour = 0; }},
        {"colour 8", [](PatchData& p) { p.cables[0].colour = 8; }},
        {"a jack to itself", [](PatchData& p) { p.cables[0].input = 1; }},
        {"input to input",
         [](PatchData& p) {
             p.cables[0] = {2, 3, 1};
         }},
        {"input fed twice",
         [](PatchData& p) {
             p.cables.push_back({3, 1, 2});
         }},
        {"cable to a jack the module lacks",
         [](PatchData& p) {
             // The record claims a jack more than the output module has.
             p.modules[1].jacks += 1;
             p.modules[1].savedControls += 1;
             patches::PutI32(p.modules[1].tags, 0x7ffffff8);
             p.jackTotal += 1;
             p.cables.push_back({4, 1, 1});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatchData p = Decoded();
        c.damage(p);
        auto bytes = patches::Encode(p);
        if (std::string(c.what) == "flag byte 2") {
            // The always-on byte of the first record: after the header, the texts, two names,
            // the marker and five fields, and the oversampled byte.
            size_t at = 32 + (4 + 4) + (4 + 1) + (4 + 20) + (4 + 10) + 4 + 5 * 4 + 1;
            ASSERT_EQ(bytes[at], 1);
            bytes[at] = 2;
        }
        ExpectRefused(bytes);
    }
}

TEST_F(HostilePatches, DamagedCountsAndTextsAreRefused) {
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
    } cases[] = {
        {"huge module count", 24, 0x7fffffff},
        {"negative module count", 24, -1},
        {"module count one too many", 24, 3},
        {"negative jack total", 28, -5},
        {"huge jack total", 28, 0x40000000},
        {"jack total off by one", 28, 5},
        {"author count 0", 32, 0},
        {"author count -1", 32, -1},
        {"author count huge", 32, 0x7fffffff},
        {"author count 521", 32, 521},
        {"author without its NUL", 32, 3},
        {"first name count huge", 45, 0x7ffffff0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        ExpectRefused(bytes);
    }
    // Block sizes and the cable count, found from the end of the patch.
    PatchData p = Decoded();
    size_t cableCount = good.size() - 12 * p.cables.size() - 8;
    size_t lastTagSize = cableCount - 4 - p.modules.back().tags.size() - 4;
    size_t lastStateSize = lastTagSize - 4 - p.modules.back().state.size();
    for (auto [offset, value] : std::vector<std::pair<size_t, int32_t>>{{cableCount, 0x7fffffff},
                                                                        {cableCount, -1},
                                                                        {cableCount, 2},
                                                                        {lastTagSize, -4},
                                                                        {lastTagSize, 0x7ffffffc},
                                                                        {lastStateSize, -1},
                                                                        {lastStateSize, 0x7fffffff},
                                                                        {lastStateSize, 1 << 20}}) {
        SCOPED_TRACE(std::to_string(offset) + " := " + std::to_string(value));
        auto bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        ExpectRefused(bytes);
    }
    // A file that cannot be read.
    EXPECT_FALSE(bare.LoadPatch((folder + "none.srp").c_str(), true, 0));
    EXPECT_EQ(Modules(bare), 2);
    EXPECT_EQ(bare.messages.back().title, "Preset failed");
}

// Random damage anywhere in a patch of every built module: never a crash (this runs under the
// sanitizers too), and whatever is accepted saves as a patch that reads back.
TEST_F(Patches, RandomDamageIsRefusedOrLoadsCleanly) {
    Populate(model, bare.preset);
    const std::vector<uint8_t> good = Save(bare);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int loaded = 0;
    for (int i = 0; i < 1500; ++i) {
        auto bytes = good;
        for (int n = 1 + (int)(next() % 4); n > 0; --n) {
            size_t at = next() % bytes.size();
            // Small numbers, sign flips and byte noise.
            uint32_t kind = next() % 3;
            bytes[at] = kind == 0 ? (uint8_t)(next() % 4) : kind == 1 ? 0xff : (uint8_t)next();
        }
        if (!Load(bare, bytes)) continue;
        ++loaded;
        auto again = Save(bare);
        PatchData p;
        std::string why;
        ASSERT_EQ(patches::Decode(again.data(), again.size(), p, why), patches::DecodeResult::kOk)
            << why;
        ASSERT_TRUE(Load(bare, again));
    }
    EXPECT_GT(loaded, 0);
    bare.messages.clear();
}

// Settings outside the menus fall back to the defaults instead of refusing the patch.
TEST_F(HostilePatches, OversamplingOutsideTheMenusTakesTheDefaults) {
    for (auto [factor, filter] : {std::pair{3, 25}, {512, -1}, {0, 20}, {-4, 7}}) {
        PatchData p = Decoded();
        p.oversamplingFactor = factor;
        p.oversamplingFilter = filter;
        model.SetOversamplingFactor(8);
        ASSERT_TRUE(Load(bare, patches::Encode(p)));
        EXPECT_EQ(model.OversamplingFactor(), 1);
        EXPECT_EQ(model.OversamplingFilter(), filter == 7 ? 7 : 1);
    }
}

// ---- saving -------------------------------------------------------------------------------------

// A save that fails half-way keeps the old file whole and says so.
TEST_F(Patches, FailedSaveKeepsTheOldFile) {
    std::string path = folder + "keep.srp";
    std::vector<uint8_t> old(40, 0x5a);
    WriteBytes(path, old);
    Populate(model, bare.preset);

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = bare.SavePatch(path.c_str(), true);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(path), old);
    ASSERT_FALSE(bare.messages.empty());
    EXPECT_EQ(bare.messages.back().title, "Save failed");
    EXPECT_EQ(os::listFiles(folder).size(), 1u);  // no temporary file left behind
    EXPECT_TRUE(bare.preset.path.empty());

    EXPECT_FALSE(bare.SavePatch((folder + "no/such/folder/x.srp").c_str(), true));
    EXPECT_FALSE(bare.SavePatch(folder.c_str(), true));
    EXPECT_TRUE(os::folderExists(folder));
    ASSERT_TRUE(bare.SavePatch(path.c_str(), true));
    EXPECT_GT(ReadBytes(path).size(), 100u);
}

// ---- what needs the engine, the plug-in's chunk calls or the editor's options -------------

class PluginPatches : public Rack {
protected:
    void SetUp() override {
        Rack::SetUp();
        Quiet(editor);
    }
};

TEST_F(PluginPatches, AuthorRule) {
    // An empty author takes the default author, and so does every save with "overwrite_author".
    editor->options.defaultAuthor = "Ann";
    auto bytes = Save(*editor);
    EXPECT_EQ(editor->preset.author, "Ann");
    EXPECT_EQ(bytes[32], 4);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 39), "Ann");
    editor->preset.author = "Bob";
    Save(*editor);
    EXPECT_EQ(editor->preset.author, "Bob");
    editor->options.overwriteAuthor = true;
    Save(*editor);
    EXPECT_EQ(editor->preset.author, "Ann");
}

// The host's chunk calls carry a rack of every built module into another instance and back out
// unchanged.
TEST_F(PluginPatches, ChunkRoundTripOfEveryBuiltModule) {
    Populate(editor->Model(), editor->preset);
    auto* other = new Kovatine(HostCallback);
    other->open();
    other->setSampleRate(48000);
    Quiet(other->Editor());
    void* data = nullptr;
    VstInt32 size = plugin->getChunk(&data, false);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    EXPECT_EQ(other->setChunk(chunk.data(), (VstInt32)chunk.size(), false), 1);
    EXPECT_TRUE(other->Editor()->preset.loadedFromChunk);
    void* again = nullptr;
    VstInt32 againSize = other->getChunk(&again, false);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(again),
                                   static_cast<uint8_t*>(again) + againSize),
              chunk);
    EXPECT_EQ(other->setChunk(chunk.data(), 0, false), 0);
    other->close();
    delete other;
}

// Loading restores what the engine runs: the process list, rates, cables feeding inputs.
TEST_F(PluginPatches, LoadedRackRuns) {
    Module* clock = Add("SA04 Tempo From DAW");
    Module* out = Add("SA02 2 DAW");
    editor->Model().SetControl(out->rackIndex, 0, 1.f);
    editor->Model().SetControl(out->rackIndex, 2, 1.f);
    ASSERT_TRUE(editor->Model().ConnectJacks(clock->rackIndex, 1, out->rackIndex, 1, 2));
    editor->Model().SetModuleOversampled(out, false);
    editor->Model().SetOversamplingFactor(2);
    auto bytes = Save(*editor);
    editor->Model().DeleteAllModules();
    editor->Model().SetOversamplingFactor(1);
    ASSERT_TRUE(Load(*editor, bytes));
    ASSERT_EQ(Modules(*editor), 2);
    Module* c = editor->Model().modules[0];
    Module* o = editor->Model().modules[1];
    EXPECT_NE(c->processIndex, -1);
    EXPECT_NE(o->processIndex, -1);
    EXPECT_EQ(c->GetSampleRate(), 96000.f);
    EXPECT_EQ(o->GetSampleRate(), 48000.f);
    EXPECT_EQ(editor->Model().DawOutputModules(), 1);
    float peak = 0;
    for (int i = 0; i < 20; ++i)
        for (float v : Run(4800)) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.5f);
}

// The rest of a rack with stand-ins runs: the clock still reaches the output through its own
// cable.
TEST_F(PluginPatches, RackWithStandInsRuns) {
    ClockIntoOutput(editor->Model(), nextX);
    ASSERT_TRUE(Load(*editor, patches::Encode(WithStandIns(Save(*editor)))));
    ASSERT_EQ(Modules(*editor), 4);
    float peak = 0;
    for (int i = 0; i < 10; ++i)
        for (float v : Run(4800)) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.f);
}

}  // namespace
