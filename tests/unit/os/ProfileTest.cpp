/*
 * Tests the ini-style profile functions: how sections and keys are found, how integers are parsed,
 * the cap on value length, edits that keep the rest of the file byte for byte, writes refused
 * because they would not read back, and survival on malformed files. Read tests run on kSample
 * three ways, as LF, CR-LF and behind a byte order mark, and the same expectations must hold for
 * each. Each test writes into its own TempFolder.
 */
#include "platform/os/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <random>

#include "TempFolder.h"
#include "platform/os/files.h"

namespace {

using namespace std::string_literals;

// Each line exercises one reading rule. "Other" sits in a second copy of the section, which reads
// ignore. Big and Small lie outside the range of int.
const char* const kSample =
    "; settings written by hand\n"
    "[General]\n"
    "Name =   Kovatine  \n"
    "  Quoted=\"  spaced value  \"\n"
    "Single='single'\n"
    "Mismatch=\"half'\n"
    "Empty=\n"
    "NoEquals\n"
    ";Commented=1\n"
    "  ; Indented=comment\n"
    "Dup=first\n"
    "Dup=second\n"
    "\n"
    "[general]\n"
    "Other=in the second copy of the section\n"
    "[Numbers]\n"
    "Plain=42\n"
    "Neg=-17\n"
    "Plus=+8\n"
    "Trailing=12abc\n"
    "Garbage=abc\n"
    "Sign=-\n"
    "Big=99999999999999999999\n"
    "Small=-99999999999999\n"
    "Max=2147483647\n"
    "Min=-2147483648\n"
    "Quoted=\"55\"\n"
    "Spaced = 7 8\n"
    "Empty=\n"
    "  [  Spaced Section ]  \n"
    " key with spaces = v\n";

struct StringCase {
    const char* section;
    const char* key;
    const char* expected;
};

struct IntCase {
    const char* key;
    int expected;
};

class ProfileRead : public ::testing::TestWithParam<const char*> {
protected:
    // With "crlf" every \n becomes \r\n, with "bom" the three-byte mark goes in front, and "lf"
    // writes the sample unchanged.
    void SetUp() override {
        // The same content with each line ending style, and behind a byte order mark.
        std::string text = kSample;
        if (std::string(GetParam()) == "crlf") {
            std::string converted;
            for (char c : text) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = converted;
        } else if (std::string(GetParam()) == "bom") {
            text = "\xEF\xBB\xBF" + text;
        }
        path_ = folder_ / "sample.ini";
        writeBytes(path_, text);
    }

    TempFolder folder_;
    std::string path_;
};

// Sections and keys match without regard to case or surrounding spaces. Unquoted values are
// trimmed, and matching quotes are removed with their inner spaces kept, while mismatched quotes
// stay. A key with no '=' reads as empty. A ';' after leading spaces starts a comment. The first
// of two duplicate keys wins, and an empty key gives the default.
TEST_P(ProfileRead, StringsFollowProfileSemantics) {
    const StringCase cases[] = {
        {"general", "name", "Kovatine"},
        {"GENERAL", "  Name  ", "Kovatine"},
        {"General", "Quoted", "  spaced value  "},
        {"General", "Single", "single"},
        {"General", "Mismatch", "\"half'"},
        {"General", "Empty", ""},
        {"General", "NoEquals", ""},
        {"General", "Commented", "<default>"},
        {"General", "; Indented", "<default>"},
        {"General", "Dup", "first"},
        {"General", "Other", "<default>"},  // only the first section of a name counts
        {"General", "Plain", "<default>"},  // keys of the next section are not this one's
        {"Missing", "Name", "<default>"},
        {"General", "Missing", "<default>"},
        {"General", "", "<default>"},
        {"Spaced Section", "KEY WITH SPACES", "v"},
    };
    for (const StringCase& c : cases) {
        EXPECT_EQ(os::getProfileString(c.section, c.key, "<default>", path_), c.expected)
            << "[" << c.section << "] " << c.key;
    }
}

// An optional sign is read, then digits up to the first non-digit, so "12abc" gives 12 and "7 8"
// gives 7. A value with no digits gives 0; the default applies only when the key is absent.
// Out-of-range values clamp to INT_MIN or INT_MAX, and quotes are removed first.
TEST_P(ProfileRead, IntegersReadTheLeadingDecimalAndSaturate) {
    const IntCase cases[] = {
        {"Plain", 42},  {"Neg", -17},     {"Plus", 8},        {"Trailing", 12}, {"Garbage", 0},
        {"Sign", 0},    {"Big", INT_MAX}, {"Small", INT_MIN}, {"Max", INT_MAX}, {"Min", INT_MIN},
        {"Quoted", 55}, {"Spaced", 7},    {"Empty", 0},       {"Missing", -99},
    };
    for (const IntCase& c : cases) {
        EXPECT_EQ(os::getProfileInt("Numbers", c.key, -99, path_), c.expected) << c.key;
    }
    EXPECT_EQ(os::getProfileInt("NoSuchSection", "Plain", 5, path_), 5);
}

INSTANTIATE_TEST_SUITE_P(LineEndings, ProfileRead, ::testing::Values("lf", "crlf", "bom"));

// A missing file, a folder or an empty path all give the default instead of an error.
TEST(Profile, MissingFileOrFolderGivesDefaults) {
    TempFolder folder;
    EXPECT_EQ(os::getProfileString("A", "B", "fallback", folder / "none.ini"), "fallback");
    EXPECT_EQ(os::getProfileInt("A", "B", 3, folder / "none.ini"), 3);
    EXPECT_EQ(os::getProfileString("A", "B", "fallback", folder.path()), "fallback");
    EXPECT_EQ(os::getProfileString("A", "B", "fallback", ""), "fallback");
}

// Values are cut to 259 bytes whether quoted or not. In Accent, the 258 'a's are followed by a
// two-byte character in bytes 259 and 260. Cutting at 259 would split it, so the result ends at
// 258.
TEST(Profile, LongValuesAreCutTo259Bytes) {
    TempFolder folder;
    const std::string path = folder / "long.ini";
    const std::string exact(259, 'x');
    // A two-byte character straddling the cut is dropped whole rather than split.
    const std::string accented = std::string(258, 'a') + "\xC3\xA9" + "tail";
    writeBytes(path, "[S]\nExact=" + exact + "\nLong=" + std::string(5000, 'y') +
                         "\nQuotedLong=\"" + std::string(300, 'z') + "\"\nAccent=" + accented +
                         "\n");
    EXPECT_EQ(os::getProfileString("S", "Exact", "", path), exact);
    EXPECT_EQ(os::getProfileString("S", "Long", "", path), std::string(259, 'y'));
    EXPECT_EQ(os::getProfileString("S", "QuotedLong", "", path), std::string(259, 'z'));
    EXPECT_EQ(os::getProfileString("S", "Accent", "", path), std::string(258, 'a'));
}

// An existing key keeps its line, indentation and " = " spacing, and only its value changes. A new
// key goes after the section's last non-blank line, so Grid lands before the blank line. A bare
// key gains '=', and an unknown section is appended at the end. The ';' in Theme's value is left
// as it was.
TEST(Profile, WritesChangeOnlyWhatTheyMust) {
    TempFolder folder;
    const std::string path = folder / "edit.ini";
    writeBytes(path,
               "; keep me\n"
               "[View]\n"
               "  Zoom = 100\n"
               "Theme=dark ; not a comment\n"
               "\n"
               "[Paths]\n"
               "Presets=/tmp/presets\n"
               "NoEquals\n");
    ASSERT_TRUE(os::writeProfileString("view", "zoom", "125", path));       // in place
    ASSERT_TRUE(os::writeProfileString("VIEW", "Grid", "on", path));        // end of section
    ASSERT_TRUE(os::writeProfileString("paths", "noequals", "set", path));  // key without '='
    ASSERT_TRUE(os::writeProfileInt("Window", "Width", -640, path));        // new section
    EXPECT_EQ(readBytes(path),
              "; keep me\n"
              "[View]\n"
              "  Zoom = 125\n"
              "Theme=dark ; not a comment\n"
              "Grid=on\n"
              "\n"
              "[Paths]\n"
              "Presets=/tmp/presets\n"
              "NoEquals=set\n"
              "[Window]\n"
              "Width=-640\n");
    EXPECT_EQ(os::getProfileInt("Window", "Width", 0, path), -640);
    EXPECT_EQ(os::getProfileString("View", "Grid", "", path), "on");
}

// Inserted lines reuse the file's CR-LF endings. An unterminated last line is ended first, so
// Three does not join Two=2.
TEST(Profile, WritesKeepCrlfAndFinishAnUnterminatedLastLine) {
    TempFolder folder;
    const std::string path = folder / "crlf.ini";
    writeBytes(path, "[A]\r\nOne=1\r\n\r\n[B]\r\nTwo=2");
    ASSERT_TRUE(os::writeProfileString("B", "Three", "3", path));
    ASSERT_TRUE(os::writeProfileString("A", "One", "uno", path));
    ASSERT_TRUE(os::writeProfileString("C", "Four", "4", path));
    EXPECT_EQ(readBytes(path),
              "[A]\r\nOne=uno\r\n\r\n[B]\r\nTwo=2\r\nThree=3\r\n[C]\r\nFour=4\r\n");

    const std::string plain = folder / "plain.ini";
    writeBytes(plain, "[A]\nOne=1");
    ASSERT_TRUE(os::writeProfileString("Z", "Key", "v", plain));
    EXPECT_EQ(readBytes(plain), "[A]\nOne=1\n[Z]\nKey=v\n");
}

// Values with edge spaces, quotes, or '=' and ';', as well as empty ones, read back as written.
// Each write therefore quotes whatever needs it.
TEST(Profile, ValuesReadBackExactlyAsWritten) {
    TempFolder folder;
    const std::string path = folder / "roundtrip.ini";
    for (const std::string value :
         {"plain", "  padded  ", "\"quoted\"", "'single'", "", "a=b;c", "\"", "ünïcode ✓"}) {
        ASSERT_TRUE(os::writeProfileString("S", "K", value, path)) << value;
        EXPECT_EQ(os::getProfileString("S", "K", "<default>", path), value);
    }
    // The file now holds one section with one key: every write replaced the same line.
    EXPECT_EQ(readBytes(path),
              "[S]\nK=\xC3\xBCn\xC3\xAF"
              "code \xE2\x9C\x93\n");
}

// Refused are CR, LF or NUL in any part, an empty or blank key, a key holding '=' or starting with
// ';' or '[', an empty section, and a section holding a newline. After all of them the file is
// unchanged.
TEST(Profile, RefusesWritesThatWouldNotReadBack) {
    TempFolder folder;
    const std::string path = folder / "safe.ini";
    writeBytes(path, "[S]\nK=v\n");
    const struct {
        std::string section, key, value;
    } refused[] = {
        {"S", "K", "two\nlines"},
        {"S", "K", "carriage\rreturn"},
        {"S", "K", std::string("nul\0x", 5)},
        {"S", "", "v"},
        {"S", "   ", "v"},
        {"S", "a=b", "v"},
        {"S", ";comment", "v"},
        {"S", "[x]", "v"},
        {"", "K", "v"},
        {"S\n[Injected]", "K", "v"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(os::writeProfileString(r.section, r.key, r.value, path)) << r.key;
    }
    EXPECT_EQ(readBytes(path), "[S]\nK=v\n");
}

// The first write creates the file with only the section and key. The listing of dot-files shows
// no hidden temporary was left behind. The missing parent folders are not created.
TEST(Profile, CreatesTheFileButNotItsFolderAndLeavesNoTemporaries) {
    TempFolder folder;
    const std::string path = folder / "new.ini";
    ASSERT_TRUE(os::writeProfileInt("Section", "Value", 7, path));
    EXPECT_EQ(readBytes(path), "[Section]\nValue=7\n");
    ASSERT_TRUE(os::writeProfileInt("Section", "Value", 8, path));
    EXPECT_EQ(os::listFiles(folder.path(), "*"), std::vector<std::string>{"new.ini"});
    EXPECT_EQ(os::listFiles(folder.path(), ".*"), std::vector<std::string>{});

    EXPECT_FALSE(os::writeProfileInt("S", "K", 1, folder / "missing/sub/new.ini"));
    EXPECT_FALSE(os::folderExists(folder / "missing"));
    EXPECT_FALSE(os::writeProfileInt("S", "K", 1, folder.path()));  // a folder, not a file
}

// Writing through a link keeps the link a link. The target gets the new content and keeps its 0600
// mode.
TEST(Profile, WritesKeepPermissionsAndSymbolicLinks) {
    TempFolder folder;
    const std::string target = folder / "real.ini";
    const std::string link = folder / "link.ini";
    writeBytes(target, "[S]\nK=1\n");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    ASSERT_TRUE(os::writeProfileInt("S", "K", 2, link));
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readBytes(target), "[S]\nK=2\n");
}

TEST(Profile, FileTooLargeToReadIsNeverReplaced) {
    // Past the size the profile code reads, a write would have to drop the file's contents.
    TempFolder folder;
    const std::string path = folder / "huge.ini";
    writeBytes(path, "[S]\nK=1\n");
    // 80 << 20 is 83886080 bytes. The read gives the default, the write is refused, and the size
    // is unchanged afterwards.
    const off_t size = off_t(80) << 20;
    ASSERT_EQ(truncate(path.c_str(), size), 0);  // sparse: takes no disk space
    EXPECT_EQ(os::getProfileInt("S", "K", -1, path), -1);
    EXPECT_FALSE(os::writeProfileInt("S", "Other", 2, path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, size);
}

TEST(Profile, HostileFilesNeverCrashAndKeepTheirBytes) {
    TempFolder folder;
    // The fixed seed makes the 64 KiB of random bytes the same on every run.
    std::mt19937 random(1234);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) c = char(random() & 0xFF);

    const std::string longLine(2 << 20, 'k');
    // The cases cover a 2 MiB key and value, NULs inside keys, values and sections, malformed
    // brackets, 100000 blank lines, 100000 '[', and CR-only line endings.
    const std::string files[] = {
        garbage,
        "[S]\n" + longLine + "=" + longLine + "\n",
        "[S]\nK=before\0after\nNul\0Key=1\n[T\0]\n"s,
        "[unterminated\nK=1\n]\n=\n==\n[]\n=v\n[S]K=x\n"s,
        std::string(100000, '\n') + "[S]\nK=deep\n",
        std::string(100000, '['),
        "\r\r\r[S]\rK=1\r",
    };
    for (size_t i = 0; i < std::size(files); ++i) {
        const std::string path = folder / ("hostile" + std::to_string(i) + ".ini");
        writeBytes(path, files[i]);
        // Reads find what is there or give the default; what matters is they return.
        os::getProfileString("S", "K", "d", path);
        os::getProfileInt("S", longLine, 0, path);
        ASSERT_TRUE(os::writeProfileString("Added", "Key", "value", path)) << i;
        EXPECT_EQ(os::getProfileString("Added", "Key", "", path), "value") << i;
        // A result of zero means the file still starts with the original bytes, so the write only
        // appended to them.
        EXPECT_EQ(readBytes(path).compare(0, files[i].size(), files[i]), 0) << i;
    }
    // The NUL ends the value at "before". The key is still found after 100000 blank lines. An
    // empty key gives the default even though "=v" lines exist.
    EXPECT_EQ(os::getProfileString("S", "K", "", folder / "hostile2.ini"), "before");
    EXPECT_EQ(os::getProfileString("S", "K", "", folder / "hostile4.ini"), "deep");
    EXPECT_EQ(os::getProfileString("S", "", "d", folder / "hostile3.ini"), "d");
}

}  // namespace
