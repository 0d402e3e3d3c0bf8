/*
 * Tests for PresetLibrary, which turns a presets folder on disk into a tree of folder and preset
 * entries, and for the free helpers NextVersionPath, AuthorLineShown and PresetDisplayName. The
 * fixture builds a temporary folder holding presets with mixed-case extensions, non-preset files,
 * an empty and a hidden folder, a folder named like a preset, and links that lead nowhere. Dump,
 * ForEachEntry and At let the tests compare the whole tree as text, visit every entry, and reach
 * one entry by its child indexes. The library tests check, in turn, menu order, path round trips,
 * Select with and without adding, stepping through presets, Refresh, a missing root, and link
 * loops.
 */
#include "patches/PresetLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "patches/PatchFormat.h"
#include "platform/os/files.h"
#include "tests/unit/os/TempFolder.h"

using patches::PresetLibrary;
using Entry = PresetLibrary::Entry;

namespace {

// The tree as text: folders as "Name/[...]", presets by their menu text, in menu order.
std::string Dump(const Entry& folder) {
    // Entries are joined by single spaces, and each folder's children are dumped recursively
    // inside its brackets, so an empty folder shows as "Name/[]".
    std::string text;
    for (size_t i = 0; i < folder.Count(); ++i) {
        const Entry& e = folder.Child(i);
        if (!text.empty()) text += ' ';
        text += e.IsFolder() ? e.Text() + "/[" + Dump(e) + "]" : e.Text();
    }
    return text;
}

// Visits each entry before its children, recursing into every child, so the lambdas in the tests
// see the whole tree in menu order.
void ForEachEntry(const Entry& folder, const std::function<void(const Entry&)>& visit) {
    for (size_t i = 0; i < folder.Count(); ++i) {
        visit(folder.Child(i));
        ForEachEntry(folder.Child(i), visit);
    }
}

class PresetLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        // Every path below is built on the temporary folder, so setup stops here if it was not
        // created.
        ASSERT_FALSE(temp.path().empty());
        for (const char* folder :
             {"Ambient/Deep", "Ambient/Empty", "bass", "Keys/Nothing", "Weird.srp", ".hidden"})
            ASSERT_TRUE(os::createFolder(presets + folder));
        for (const char* file :
             {"Ambient/Deep/Drone.SRP", "Ambient/Pad.srp", "bass/Sub.srp", ".hidden/Secret.srp",
              "arp.srp", "Lead.Srp", "notes.txt", "Old.srp.bak"})
            File(file);
        // Links that lead nowhere are neither folders nor presets.
        ASSERT_EQ(::symlink("/nonexistent/kv", (presets + "Dangling").c_str()), 0);
        // This link ends in the preset extension, so it checks that a name alone does not make an
        // entry; kTree has no "Broken" entry.
        ASSERT_EQ(::symlink("/nonexistent/kv.srp", (presets + "Broken.srp").c_str()), 0);
    }

    // Creates the parent folders first, so nested names such as "New/Deeper/Fresh.srp" can be
    // written in one call; the content is the single byte "x".
    void File(const std::string& relative) {
        ASSERT_TRUE(os::createFolder(os::folderOf(presets + relative)));
        ASSERT_TRUE(writeBytes(presets + relative, "x"));
    }

    // Follows one child index per level from the root; for example, {0, 0, 0} is Ambient, then
    // Deep, then Drone. An empty list returns the root.
    const Entry& At(const PresetLibrary& library, std::vector<size_t> indexes) {
        const Entry* e = &library.Root();
        for (size_t i : indexes) e = &e->Child(i);
        return *e;
    }

    // temp is declared before presets, so it already exists when presets is built from it; presets
    // ends with a separator, and the paths are built by appending to it.
    TempFolder temp{"kv-presets-"};
    std::string presets = temp / "Presets/";
};

// Folders come before presets, and both are sorted without regard to case (Ambient, bass, Keys).
// Extensions are dropped from preset text whatever their case. Empty folders stay in the tree,
// while .hidden, notes.txt, Old.srp.bak and both dangling links are left out.
constexpr const char* kTree =
    "Ambient/[Deep/[Drone] Empty/[] Pad] bass/[Sub] Keys/[Nothing/[]] Weird.srp/[] arp Lead";

TEST_F(PresetLibraryTest, FoldersFirstThenPresetsSortedWithoutHiddenFolders) {
    PresetLibrary library(presets);
    EXPECT_EQ(Dump(library.Root()), kTree);
    // The separator is added when the caller leaves it off.
    EXPECT_EQ(Dump(PresetLibrary(temp / "Presets").Root()), kTree);

    // Text drops the extension, but FileName keeps the name exactly as it is on disk.
    const Entry& drone = At(library, {0, 0, 0});
    EXPECT_EQ(drone.FileName(), "Drone.SRP");
    EXPECT_EQ(drone.Parent()->Parent(), &At(library, {0}));
    // Index is the position within the parent: Pad comes after the folders Deep and Empty.
    EXPECT_EQ(At(library, {0, 2}).Index(), 2u);
    EXPECT_TRUE(At(library, {3}).IsFolder());
}

TEST_F(PresetLibraryTest, EveryPresetPathLeadsBackToItsEntry) {
    PresetLibrary library(presets);
    EXPECT_EQ(library.PathOf(At(library, {0, 0, 0})), presets + "Ambient/Deep/Drone.SRP");
    EXPECT_EQ(library.PathOf(At(library, {5})), presets + "Lead.Srp");
    // A folder's path has no trailing separator.
    EXPECT_EQ(library.PathOf(At(library, {0, 1})), presets + "Ambient/Empty");

    int presetsSeen = 0;
    ForEachEntry(library.Root(), [&](const Entry& e) {
        if (e.IsFolder()) return;
        ++presetsSeen;
        EXPECT_TRUE(os::fileExists(library.PathOf(e))) << library.PathOf(e);
        // Select with add set to false, given a preset's own path, returns that same entry and
        // makes it current.
        EXPECT_EQ(library.Select(library.PathOf(e), false), &e) << library.PathOf(e);
        EXPECT_EQ(library.Current(), &e);
    });
    EXPECT_EQ(presetsSeen, 5);
}

TEST_F(PresetLibraryTest, SelectChecksTheChainAndFailsOutsideOrWhenMissing) {
    PresetLibrary library(presets);
    const Entry* drone = library.Select(presets + "Ambient/Deep/Drone.SRP", false);
    ASSERT_NE(drone, nullptr);
    // Selecting Drone checks its whole chain of ancestor folders, Ambient and Deep, but not other
    // folders or sibling presets.
    for (const std::vector<size_t>& checked : std::vector<std::vector<size_t>>{{0}, {0, 0}})
        EXPECT_TRUE(library.IsChecked(At(library, checked)));
    EXPECT_FALSE(library.IsChecked(At(library, {1})));
    EXPECT_FALSE(library.IsChecked(At(library, {0, 2})));

    const uint64_t revision = library.Revision();
    const std::string sibling = temp / "Presets2/a.srp";
    // Without adding, Select fails for a missing file or folder, for a path without the extension,
    // for folder paths, and for paths outside the root. Presets2 shares the root's name as a
    // prefix but is still outside it.
    for (const std::string& path :
         {presets + "Ambient/Missing.srp", presets + "Nowhere/Pad.srp", presets + "Ambient/Pad",
          presets + "Ambient/", presets, sibling, std::string("/elsewhere/a.srp")})
        EXPECT_EQ(library.Select(path, false), nullptr) << path;
    // Even with adding, Select refuses paths outside the root, ".." escapes and folder paths.
    for (const std::string& path :
         {sibling, std::string("/elsewhere/a.srp"), presets + "../Escaped.srp",
          presets + "Ambient/../../Escaped.srp", presets + "Ambient/", presets})
        EXPECT_EQ(library.Select(path, true), nullptr) << path;
    // A failed Select leaves the current preset, the revision and the tree as they were.
    EXPECT_EQ(library.Current(), drone);
    EXPECT_EQ(library.Revision(), revision);
    EXPECT_EQ(Dump(library.Root()), kTree);

    // Doubled separators and "." name the same preset.
    EXPECT_EQ(library.Select(presets + "Ambient//./Pad.srp", false), &At(library, {0, 2}));
    // A folder cannot be current; setting one leaves no current preset.
    library.SetCurrent(&At(library, {0}));
    EXPECT_EQ(library.Current(), nullptr);
}

TEST_F(PresetLibraryTest, SelectWithAddPutsNewPresetsWhereARescanWould) {
    PresetLibrary library(presets);
    const uint64_t revision = library.Revision();
    // The list mixes new nested folders, names that sort before and after the existing entries,
    // and one existing preset, bass/Sub.srp, which is selected rather than added again.
    const std::vector<std::string> saved = {
        "New/Deeper/Fresh.srp",    "Bass2.srp",  "aaa.srp",     "Ambient/Calm.srp",
        "Keys/Nothing/Rhodes.srp", "Zulu/Z.srp", "bass/Sub.srp"};
    for (const std::string& relative : saved) {
        const Entry* added = library.Select(presets + relative, true);
        ASSERT_NE(added, nullptr) << relative;
        EXPECT_EQ(library.Current(), added);
        EXPECT_EQ(library.PathOf(*added), presets + relative);
        EXPECT_FALSE(added->IsFolder());
    }
    EXPECT_GT(library.Revision(), revision);
    EXPECT_EQ(library.Current()->Text(), "Sub");
    // With Zulu and New added, the order is Ambient, bass, Keys, New, Weird.srp, Zulu, so index 1
    // is still bass, which is checked because Sub is current.
    EXPECT_TRUE(library.IsChecked(At(library, {1})));

    // Writing the same files and rescanning must give the same text, which shows that each
    // insertion landed where sorting would put it.
    for (const std::string& relative : saved) File(relative);
    const std::string added = Dump(library.Root());
    library.Refresh();
    EXPECT_EQ(Dump(library.Root()), added);
    // Indexes were renumbered after each insertion.
    ForEachEntry(library.Root(),
                 [&](const Entry& e) { EXPECT_EQ(&e.Parent()->Child(e.Index()), &e); });
}

TEST_F(PresetLibraryTest, StepWalksTheTreeBothWaysAndStopsAtTheEnds) {
    PresetLibrary library(presets);
    const std::vector<std::string> order = {"Drone", "Pad", "Sub", "arp", "Lead"};

    std::vector<std::string> forward;
    while (const Entry* e = library.Step(+1)) forward.push_back(e->Text());
    // With no current preset, Step(+1) starts at the first one. At the end it returns null and the
    // current preset stays on Lead.
    EXPECT_EQ(forward, order);
    EXPECT_EQ(library.Current()->Text(), "Lead");

    std::vector<std::string> back;
    while (const Entry* e = library.Step(-1)) back.push_back(e->Text());
    // Going back from Lead yields arp, Sub, Pad, Drone, and Drone remains current once null comes
    // back.
    EXPECT_EQ(back, std::vector<std::string>(order.rbegin() + 1, order.rend()));
    EXPECT_EQ(library.Current()->Text(), "Drone");

    // Without a current preset, back starts from the last one.
    library.SetCurrent(nullptr);
    ASSERT_NE(library.Step(-1), nullptr);
    EXPECT_EQ(library.Current()->Text(), "Lead");

    // Out of a folder into the next one, skipping empty ones.
    library.Select(presets + "bass/Sub.srp", false);
    // From Sub, the next preset is arp: the empty Nothing and Weird.srp folders hold no presets
    // and are passed over.
    EXPECT_EQ(library.Step(+1)->Text(), "arp");
    library.Select(presets + "Ambient/Pad.srp", false);
    EXPECT_EQ(library.Step(-1)->Text(), "Drone");
}

TEST_F(PresetLibraryTest, RefreshRereadsTheDiskAndClearsTheCurrentPreset) {
    PresetLibrary library(presets);
    const uint64_t revision = library.Revision();
    ASSERT_NE(library.Select(presets + "arp.srp", false), nullptr);
    File("Keys/Organ.srp");
    std::filesystem::remove_all(presets + "Ambient");
    library.Refresh();
    EXPECT_EQ(library.Current(), nullptr);
    EXPECT_NE(library.Revision(), revision);
    // Ambient is gone, and Organ sorts after the folder Nothing. Index 3 is now arp, which was
    // selected before Refresh but is no longer checked.
    EXPECT_EQ(Dump(library.Root()), "bass/[Sub] Keys/[Nothing/[] Organ] Weird.srp/[] arp Lead");
    EXPECT_FALSE(library.IsChecked(At(library, {3})));
    // With no current preset after Refresh, stepping forward starts at the first preset.
    EXPECT_EQ(library.Step(+1)->Text(), "Sub");
}

TEST_F(PresetLibraryTest, MissingFolderGivesAnEmptyLibrary) {
    // Both a path that does not exist and an empty string give a library with no entries, where
    // stepping either way returns null.
    for (const std::string& folder : {temp / "Absent/Presets/", std::string()}) {
        PresetLibrary library(folder);
        EXPECT_EQ(library.Root().Count(), 0u);
        EXPECT_EQ(library.Step(+1), nullptr);
        EXPECT_EQ(library.Step(-1), nullptr);
        EXPECT_EQ(library.Current(), nullptr);
    }
}

TEST_F(PresetLibraryTest, LinkLoopsEndWithinTheBounds) {
    // Two links back to the presets folder would double the tree at every level.
    ASSERT_EQ(::symlink(".", (presets + "Again").c_str()), 0);
    ASSERT_EQ(::symlink("..", (presets + "Keys/Up").c_str()), 0);
    PresetLibrary library(presets);

    int folders = 0;
    size_t deepest = 0;
    ForEachEntry(library.Root(), [&](const Entry& e) {
        if (!e.IsFolder()) return;
        ++folders;
        size_t depth = 0;
        // Depth counts the steps up to the root, so a child of the root has depth 1.
        for (const Entry* p = &e; p->Parent() != nullptr; p = p->Parent()) ++depth;
        deepest = std::max(deepest, depth);
    });
    EXPECT_LE(folders, PresetLibrary::kMaxFolders);
    // Following the loops, the scan must reach exactly kMaxDepth while staying within kMaxFolders.
    EXPECT_EQ(deepest, (size_t)PresetLibrary::kMaxDepth);
    // The real presets keep their own entries beside the repeated ones.
    const Entry* lead = library.Select(presets + "Lead.Srp", false);
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->Parent(), &library.Root());
}

TEST(PresetVersionTest, NextVersionNamesSkipTakenOnesAndGiveUpPast1000) {
    TempFolder temp{"kv-versions-"};
    ASSERT_TRUE(os::createFolder(temp / "my.folder"));
    const std::string dir = temp.path() + "/";
    const struct {
        std::string from, to;
    } cases[] = {
        {"Bass.srp", "Bass.v2.srp"},
        {"Bass.v7.srp", "Bass.v8.srp"},
        {"Bass.V7.srp", "Bass.v8.srp"},
        {"Bass.final.srp", "Bass.v2.srp"},
        {"Bass.vintage.srp", "Bass.v2.srp"},
        {"Bass", "Bass.v2.srp"},
        {"my.folder/Bass.srp", "my.folder/Bass.v2.srp"},
        {"my.folder/Bass", "my.folder/Bass.v2.srp"},
        {"X.v99999999999999.srp", "X.v2.srp"},
        {"X.v999.srp", "X.v1000.srp"},
        {"X.v1000.srp", "X.v2.srp"},
        {"X.v0.srp", "X.v2.srp"},
        {"X.v.srp", "X.v2.srp"},
        {"X.v1.b.srp", "X.v2.srp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patches::NextVersionPath(dir + c.from), dir + c.to) << c.from;

    // Taken names, files or folders, are skipped.
    ASSERT_TRUE(writeBytes(temp / "Bass.v2.srp", "x"));
    EXPECT_EQ(patches::NextVersionPath(dir + "Bass.srp"), dir + "Bass.v3.srp");
    ASSERT_TRUE(writeBytes(temp / "Bass.v3.srp", "x"));
    ASSERT_TRUE(os::createFolder(temp / "Bass.v4.srp"));
    EXPECT_EQ(patches::NextVersionPath(dir + "Bass.v2.srp"), dir + "Bass.v5.srp");

    // Top.v999 can only become Top.v1000, which is taken, so no name is returned rather than
    // wrapping around.
    ASSERT_TRUE(writeBytes(temp / "Top.v1000.srp", "x"));
    EXPECT_EQ(patches::NextVersionPath(dir + "Top.v999.srp"), std::nullopt);
    EXPECT_EQ(patches::NextVersionPath(dir + "Top.v1000.srp"), dir + "Top.v2.srp");

    // An empty path or a folder path has no file name to version.
    for (const std::string& none : {std::string(), dir, dir + "my.folder/"})
        EXPECT_EQ(patches::NextVersionPath(none), std::nullopt) << none;
}

TEST(PresetDisplayTest, AuthorLineAlternatesOnlyForRealAuthors) {
    const struct {
        const char* author;
        int64_t ms;
        bool shown;
    } cases[] = {
        {"Jo", 0, false},     {"Jo", 4999, false},       {"Jo", 5000, true},
        {"Jo", 6999, true},   {"Jo", 7000, false},       {"Jo", 12000, true},
        {"Jo", 14000, false}, {"Jo", -1, false},         {"J", 5000, false},
        {"", 5000, false},    {"\xc3\xa9", 5000, false}, {"\xc3\xa9r", 5000, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patches::AuthorLineShown(c.author, c.ms), c.shown) << c.author << " at " << c.ms;
}

TEST(PresetDisplayTest, DisplayNameKeepsTheVersion) {
    const std::pair<const char*, const char*> cases[] = {
        {"/p/Lead.srp", "Lead"},         {"/p/Lead.v3.srp", "Lead.v3"},
        {"/p/Lead.V12.srp", "Lead.V12"}, {"/p/Lead.final.srp", "Lead"},
        {"/my.folder/Pad", "Pad"},       {"Pad.v2", "Pad.v2"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(patches::PresetDisplayName(path), name) << path;
}

}  // namespace
