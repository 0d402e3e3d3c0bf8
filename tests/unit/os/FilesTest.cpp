/*
 * Tests for the path, wildcard, folder, file and documents-folder helpers, each run against a
 * fresh TempFolder that is removed with its contents afterwards. Files are written with writeBytes
 * and symbolic links with symlink, so listings see real entries. Environment changes HOME and
 * XDG_CONFIG_HOME for a single test and puts the old values back when it goes out of scope. No
 * test depends on another's state.
 */
#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>

#include "TempFolder.h"

namespace {

using Names = std::vector<std::string>;

// joinPath leaves exactly one slash between the parts, even when both sides already carry one, and
// an empty side gives back the other part unchanged.
TEST(Paths, JoinAndFolderOf) {
    EXPECT_EQ(os::joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(os::joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(os::joinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(os::joinPath("", "b"), "b");
    EXPECT_EQ(os::joinPath("a", ""), "a");

    // folderOf keeps everything up to and including the last slash. A path ending in a slash is
    // therefore its own folder, and a bare name has an empty folder.
    EXPECT_EQ(os::folderOf("/usr/lib/Kovatine.so"), "/usr/lib/");
    EXPECT_EQ(os::folderOf("/usr/lib/"), "/usr/lib/");
    EXPECT_EQ(os::folderOf("/file"), "/");
    EXPECT_EQ(os::folderOf("Kovatine.so"), "");
    EXPECT_EQ(os::folderOf(""), "");
}

// Matching ignores case. "*" matches any run, including an empty one, and "?" matches exactly one
// character, whether it takes one byte or two. "*.*" accepts a name with no dot, and repeated
// stars act as one.
TEST(Paths, WildcardMatching) {
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"Bass.kvp", "*.kvp", true},
        {"BASS.KVP", "*.kvp", true},
        {"bass.kvpx", "*.kvp", false},
        {"bass.kvp", "b?ss.*", true},
        {"bss.kvp", "b?ss.*", false},
        {"abc", "*", true},
        {"", "*", true},
        {"", "?", false},
        {"README", "*.*", true},
        {"a.b", "a.b", true},
        {"a.b", "a.c", false},
        {"aXbXc", "a*b*c", true},
        {"aXbXd", "a*b*c", false},
        {"\xC3\xA9.kvp", "?.kvp", true},  // one character
        {"ab", "a**b", true},
        {"abc", "abc*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::matchesWildcard(c.name, c.pattern), c.matches)
            << c.name << " vs " << c.pattern;
    }
    // Backtracking stays linear: this would take ages with naive recursion.
    const std::string name(20000, 'a');
    // Each of the eight stars could split the 20000 'a's in many ways, and the final 'b' never
    // matches. A matcher whose cost grows with the number of splits would therefore run past the
    // two-second bound.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(os::matchesWildcard(name, "*a*a*a*a*a*a*a*a*b"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// createFolder makes every missing level and succeeds again on an existing folder, with or without
// a trailing slash. It fails when a file lies on the path or the path is empty.
TEST(Folders, CreateNestedAndFailOnFiles) {
    TempFolder folder;
    const std::string nested = folder / "one/two/three";
    EXPECT_TRUE(os::createFolder(nested));
    EXPECT_TRUE(os::folderExists(nested));
    EXPECT_TRUE(os::createFolder(nested + "/"));  // already there
    EXPECT_FALSE(os::fileExists(nested));

    writeBytes(folder / "file", "x");
    EXPECT_TRUE(os::fileExists(folder / "file"));
    EXPECT_FALSE(os::folderExists(folder / "file"));
    EXPECT_FALSE(os::createFolder(folder / "file"));
    EXPECT_FALSE(os::createFolder(folder / "file/below"));
    EXPECT_FALSE(os::createFolder(""));
    EXPECT_FALSE(os::fileExists(""));
}

// Symbolic links are listed by the kind of their target, and the dangling one appears in neither
// list. Names sort without regard to case, so "a", "Bass", "lead". With no pattern there are 6
// files: the five written plus link.kvp.
TEST(Folders, ListingFiltersSortsAndSkipsTheOtherKind) {
    TempFolder folder;
    for (const char* name : {"lead.kvp", "Bass.KVP", "pad.kvpx", "notes.txt", "a.kvp"}) {
        writeBytes(folder / name, "x");
    }
    ASSERT_TRUE(os::createFolder(folder / "Sub.kvp"));
    ASSERT_TRUE(os::createFolder(folder / "other"));
    ASSERT_EQ(symlink("lead.kvp", (folder / "link.kvp").c_str()), 0);
    ASSERT_EQ(symlink("other", (folder / "linked folder").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (folder / "dangling.kvp").c_str()), 0);

    EXPECT_EQ(os::listFiles(folder.path(), "*.kvp"),
              (Names{"a.kvp", "Bass.KVP", "lead.kvp", "link.kvp"}));
    EXPECT_EQ(os::listFiles(folder.path(), "?ead.*"), (Names{"lead.kvp"}));
    EXPECT_EQ(os::listFiles(folder.path(), "*.TXT"), (Names{"notes.txt"}));
    EXPECT_EQ(os::listFiles(folder.path()).size(), 6u);
    EXPECT_EQ(os::listFolders(folder.path()), (Names{"linked folder", "other", "Sub.kvp"}));
    // A missing folder, or a file passed as a folder, gives an empty list.
    EXPECT_TRUE(os::listFiles(folder / "missing", "*").empty());
    EXPECT_TRUE(os::listFolders(folder / "notes.txt").empty());
}

// The bytes include a NUL and a CR-LF, and they must come back unchanged. A limit of 5 below the
// 6-byte size gives nullopt. The final listing shows only data.bin, so the atomic write leaves no
// temporary file behind.
TEST(Files, ReadAndAtomicWrite) {
    TempFolder folder;
    const std::string path = folder / "data.bin";
    const std::string bytes("a\0b\r\nc", 6);
    ASSERT_TRUE(os::writeFileAtomically(path, bytes));
    EXPECT_EQ(os::readFile(path), bytes);
    EXPECT_EQ(os::readFile(path, 5), std::nullopt);  // larger than allowed
    EXPECT_EQ(os::readFile(folder / "missing"), std::nullopt);
    EXPECT_EQ(os::readFile(folder.path()), std::nullopt);
    EXPECT_FALSE(os::writeFileAtomically(folder / "missing/data.bin", "x"));
    EXPECT_EQ(os::listFiles(folder.path()), (Names{"data.bin"}));
}

// Sets environment variables for one test and puts the old values back.
class Environment {
public:
    // The old value is saved only on the first set of a name. Later sets of the same name
    // therefore still restore the value from before the test.
    void set(const char* name, const std::optional<std::string>& value) {
        if (saved_.find(name) == saved_.end()) {
            const char* old = getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // nullopt records a variable that was absent, so the destructor unsets it rather than setting
    // it to an empty string.
    std::map<std::string, std::optional<std::string>> saved_;
};

// With no user-dirs.dirs present, the documents folder defaults to HOME/Documents.
TEST(Folders, DocumentsFolderFollowsXdgConfiguration) {
    TempFolder home;
    Environment env;
    env.set("HOME", home.path());
    env.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(os::documentsFolder(), home / "Documents");

    ASSERT_TRUE(os::createFolder(home / ".config"));
    // The file is read from HOME/.config. $HOME is expanded, \" becomes a quote and the trailing
    // slash is dropped.
    writeBytes(home / ".config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\n"
               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"/\"\n");
    EXPECT_EQ(os::documentsFolder(), home / "My \"Docs\"");

    ASSERT_TRUE(os::createFolder(home / "cfg"));
    writeBytes(home / "cfg/user-dirs.dirs",
               "XDG_DOCUMENTS_DIR=\"$HOME/first\"\r\nXDG_DOCUMENTS_DIR=\"/srv/papers\"\r\n");
    // XDG_CONFIG_HOME, when set, replaces HOME/.config as the place to look. CR-LF endings are
    // accepted.
    env.set("XDG_CONFIG_HOME", home / "cfg");
    EXPECT_EQ(os::documentsFolder(), "/srv/papers");  // the last line wins, as in a shell

    // A relative documents path is not used, so the result falls back to the default.
    writeBytes(home / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"relative/path\"\n");
    EXPECT_EQ(os::documentsFolder(), home / "Documents");

    env.set("XDG_CONFIG_HOME", "relative");  // ignored: must be absolute
    EXPECT_EQ(os::documentsFolder(), home / "My \"Docs\"");

    // An empty or unset HOME gives an empty result rather than a relative folder.
    env.set("HOME", "");
    EXPECT_EQ(os::documentsFolder(), "");
    env.set("HOME", std::nullopt);
    EXPECT_EQ(os::documentsFolder(), "");
}

}  // namespace
