// The Windows file layer: UTF-8 at our interface, names outside the ANSI code page on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/library.h"

namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Built from a u8string so the bytes are read as UTF-8; a narrow std::string would be taken in the
// ANSI code page on Windows.
fs::path pathOf(const std::string& utf8Path) {
    return fs::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

// A fresh folder whose name no ANSI code page holds, removed afterwards.
class WinFiles : public ::testing::Test {
protected:
    // The random seed gives each run its own folder; remove_all first clears one left by an
    // earlier run with the same seed.
    void SetUp() override {
        root = fs::temp_directory_path() /
               pathOf("kv-Ünïcödé-音楽-" +
                      std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(root);
        fs::create_directories(root);
        folder = utf8(root);
    }
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string at(const std::string& name) const { return os::joinPath(folder, name); }

    fs::path root;
    std::string folder;
};

TEST_F(WinFiles, CreatesListsAndSortsUnicodeNames) {
    // Mixed backslash and slash separators, and two levels that do not yet exist, so createFolder
    // must create every missing level.
    const std::string nested = at("Presets\\Факторы/深い");
    EXPECT_TRUE(os::createFolder(nested));
    EXPECT_TRUE(os::folderExists(nested));
    EXPECT_TRUE(os::createFolder(nested + "\\"));  // already there
    EXPECT_FALSE(os::fileExists(nested));

    // Files are written through std::filesystem, not the layer under test, so listing is checked
    // against an independent writer.
    for (const char* name : {"b.srp", "Ä.srp", "a.SRP", "c.txt", "ß-z.srp"})
        std::ofstream(pathOf(at(name))) << name;
    fs::create_directory(pathOf(at("Zebra.srp")));  // a folder is no file

    // Matching ignores case, so a.SRP is listed, and sorting puts it before b.srp; c.txt and the
    // folder Zebra.srp are left out.
    EXPECT_EQ(os::listFiles(folder, "*.srp"),
              (std::vector<std::string>{"a.SRP", "b.srp", "Ä.srp", "ß-z.srp"}));
    // "?" stands for one character: Ä, two bytes in UTF-8, matches, while ß-z, three characters,
    // does not.
    EXPECT_EQ(os::listFiles(folder, "?.srp"),
              (std::vector<std::string>{"a.SRP", "b.srp", "Ä.srp"}));
    EXPECT_EQ(os::listFolders(folder), (std::vector<std::string>{"Presets", "Zebra.srp"}));
    EXPECT_TRUE(os::fileExists(at("Ä.srp")));
    EXPECT_FALSE(os::isSymbolicLink(at("Ä.srp")));
    // A folder that does not exist lists as empty rather than failing.
    EXPECT_TRUE(os::listFiles(at("missing")).empty());
    EXPECT_FALSE(os::createFolder(at("c.txt\\below")));  // under a file
}

TEST_F(WinFiles, ReadsAndReplacesAtomically) {
    const std::string path = at("Paths ünï.ini");
    EXPECT_FALSE(os::readFile(path).has_value());
    // Fourteen bytes with a NUL and 0xff inside; the explicit length keeps what follows the NUL.
    std::string bytes("line\r\n\0binary\xff", 14);
    ASSERT_TRUE(os::writeFileAtomically(path, bytes));
    EXPECT_EQ(os::readFile(path), bytes);

    // Replacing keeps a reader's view whole and leaves no temporary file behind.
    fs::permissions(pathOf(path), fs::perms::owner_read, fs::perm_options::replace);
    // The target was just made owner-read-only, yet replacing it still succeeds.
    ASSERT_TRUE(os::writeFileAtomically(path, "second"));
    EXPECT_EQ(os::readFile(path), std::string("second"));
    // Only the replaced file remains, so the temporary file used for the replacement was removed.
    EXPECT_EQ(os::listFiles(folder), (std::vector<std::string>{"Paths ünï.ini"}));

    // "second" is six bytes, one over the limit of 5, so nothing is returned.
    EXPECT_FALSE(os::readFile(path, 5).has_value());  // over the limit
    EXPECT_FALSE(os::writeFileAtomically(at("no folder\\x.ini"), "x"));
    EXPECT_FALSE(os::writeFileAtomically(folder, "x"));  // a folder is never replaced
    EXPECT_FALSE(os::writeFileAtomically(folder + "\\", "x"));
    EXPECT_FALSE(os::readFile(folder).has_value());
    EXPECT_FALSE(os::readFile("\xff\xfe").has_value());  // no UTF-8: no such file
}

TEST(WinPaths, SeparatorsAndFolders) {
    // Exactly one separator joins the parts, in the style the folder already uses.
    EXPECT_EQ(os::joinPath("C:\\a", "b"), "C:\\a\\b");
    EXPECT_EQ(os::joinPath("C:\\a\\", "\\b"), "C:\\a\\b");
    EXPECT_EQ(os::joinPath("C:/a/", "b"), "C:/a/b");
    EXPECT_EQ(os::folderOf("C:\\Plug-ins\\Kovatine.x64.dll"), "C:\\Plug-ins\\");
    EXPECT_EQ(os::folderOf("C:/Plug-ins/Kovatine.x64.dll"), "C:/Plug-ins/");
    for (const char* absolute : {"C:\\x", "c:/x", "\\\\server\\share", "//server/share"})
        EXPECT_TRUE(os::isAbsolutePath(absolute)) << absolute;
    // "C:x" names a drive without its root and "\x" the root of no drive, so neither counts as
    // absolute.
    for (const char* relative : {"", "x", "C:x", "\\x", "..\\x"})
        EXPECT_FALSE(os::isAbsolutePath(relative)) << relative;

    const std::string documents = os::documentsFolder();
    ASSERT_GE(documents.size(), 3u);
    EXPECT_EQ(documents.substr(1, 2), ":\\");
}

TEST(WinLibrary, FindsItsOwnFileAndLoadsByUnicodePath) {
    // Any address inside this executable maps back to the executable's own file.
    const std::string self = os::libraryPathOf((const void*)&utf8);
    EXPECT_TRUE(os::fileExists(self)) << self;
    EXPECT_EQ(fs::path(pathOf(self)).filename(), "kv_windows_tests.exe");
    EXPECT_EQ(os::libraryPathOf(nullptr), "");

    // The plug-in copied under a name outside the code page loads and resolves both entries.
    const fs::path copy = fs::temp_directory_path() / pathOf("kv-Плагин-é.dll");
    fs::copy_file(KV_PLUGIN_DLL, copy, fs::copy_options::overwrite_existing);
    {
        // Scoped so the library is closed before its copy is deleted, since Windows will not
        // delete a loaded DLL.
        os::DynamicLibrary library;
        ASSERT_TRUE(library.open(utf8(copy))) << library.error();
        void* entry = library.symbol("VSTPluginMain");
        EXPECT_NE(entry, nullptr);
        EXPECT_EQ(library.symbol("main"), entry);
        // A failed lookup answers null and leaves the missing name in error().
        EXPECT_EQ(library.symbol("GetDllModule"), nullptr);
        EXPECT_NE(library.error().find("GetDllModule"), std::string::npos);
        // Its own path, asked from inside, is the Unicode one.
        EXPECT_TRUE(fs::equivalent(pathOf(os::libraryPathOf(entry)), copy));
    }
    fs::remove(copy);

    os::DynamicLibrary missing;
    // Opening a missing file fails, and the error names that file.
    EXPECT_FALSE(missing.open(utf8(fs::temp_directory_path() / "no such.dll")));
    EXPECT_NE(missing.error().find("no such.dll"), std::string::npos);
}

}  // namespace
