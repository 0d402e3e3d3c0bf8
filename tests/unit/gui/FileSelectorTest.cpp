// The file selector runs the desktop's dialog as a child process: stand-in dialogs in a PATH of
// the test's own answer, cancel, or are missing; arguments reach them untouched by any shell.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/gui/cfileselector.h"
#include "tests/unit/os/TempFolder.h"

namespace {

// Each test points PATH at a temporary bin folder, so the selector can only find dialog scripts
// written there. TearDown restores the saved PATH, which is set to empty if it was unset.
class FileSelector : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
        setenv("PATH", bin.path().c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

    // A stand-in dialog: records its arguments, one per line, then runs `body`.
    void Dialog(const std::string& name, const std::string& body) {
        // The script writes each argument on its own line to work/args with printf '%s', so
        // quotes, $() and backticks are recorded literally. Mode 0755 lets the selector execute
        // it.
        const std::string file = bin / name;
        std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                            << (work / "args") << "\n"
                            << body << "\n";
        chmod(file.c_str(), 0755);
    }

    // Polls every 10 ms for at most 500 tries, about five seconds, and then returns the state,
    // which may still be kRunning.
    CFileSelector::State Wait(CFileSelector& s) {
        for (int i = 0; i < 500 && s.poll() == CFileSelector::State::kRunning; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return s.poll();
    }

    // Returns the whole args file, or an empty string before the script has written it.
    std::string Args() {
        std::ifstream in(work / "args");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder bin{"kv-bin-"};
    TempFolder work{"kv-presets-"};
    std::string savedPath;
};

// A save answer without an extension gets .srp appended, and an existing extension in any case is
// kept. A non-zero exit, a missing file on load, a missing folder, a relative path or a
// 600-character name all end cancelled with an empty path.
TEST_F(FileSelector, AnswersOfTheDesktopDialog) {
    writeBytes(work / "Pad.srp", "x");
    struct Case {
        const char* program;
        CFileSelector::Kind kind;
        std::string answer;  // what the dialog prints
        int exitCode;
        CFileSelector::State state;
        std::string path;
    };
    using K = CFileSelector::Kind;
    using S = CFileSelector::State;
    const Case cases[] = {
        {"zenity", K::kLoad, work / "Pad.srp", 0, S::kChosen, work / "Pad.srp"},
        {"zenity", K::kSave, work / "New Bass", 0, S::kChosen, work / "New Bass.srp"},
        {"kdialog", K::kSave, work / "Lead.SRP", 0, S::kChosen, work / "Lead.SRP"},
        {"zenity", K::kLoad, work / "Pad.srp", 1, S::kCancelled, ""},      // cancelled
        {"zenity", K::kLoad, work / "Missing.srp", 0, S::kCancelled, ""},  // no such file
        {"zenity", K::kSave, work / "nowhere/X.srp", 0, S::kCancelled, ""},
        {"zenity", K::kSave, "relative.srp", 0, S::kCancelled, ""},
        {"zenity", K::kSave, work / std::string(600, 'a'), 0, S::kCancelled, ""},
    };
    for (const Case& c : cases) {
        // Only the case's program exists, so it is the dialog the selector finds.
        std::filesystem::remove(bin / "zenity");
        std::filesystem::remove(bin / "kdialog");
        Dialog(c.program, "echo '" + c.answer + "'\nexit " + std::to_string(c.exitCode));
        CFileSelector s;
        ASSERT_TRUE(s.run(c.kind, "Save Preset As", work.path())) << c.program;
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(Wait(s), c.state) << c.answer;
        EXPECT_EQ(s.path(), c.path);
        EXPECT_FALSE(s.isOpen());
    }
}

// The sleeping dialog keeps the selector running, so a second run is refused. The loop waits for
// the --filename line before checking. The title's shell syntax must arrive verbatim and create no
// file, and after cancel the selector is closed and reports kCancelled.
TEST_F(FileSelector, ArgumentsArriveAsTheyAreAndOneDialogAtATime) {
    // The dialog hangs until the test ends it.
    Dialog("zenity", "exec /bin/sleep 30");
    CFileSelector s;
    const std::string title = "Open '$(touch pwned)'; `id`";
    ASSERT_TRUE(s.run(CFileSelector::Kind::kLoad, title, work.path()));
    EXPECT_FALSE(s.run(CFileSelector::Kind::kLoad, title, work.path()));  // one at a time
    for (int i = 0; i < 200 && Args().find("--filename") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string args = Args();
    EXPECT_NE(args.find("--title=" + title + "\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--filename=" + work.path() + "/\n"), std::string::npos) << args;
    EXPECT_FALSE(std::filesystem::exists(work / "pwned"));
    EXPECT_EQ(s.poll(), CFileSelector::State::kRunning);
    s.cancel();
    EXPECT_EQ(s.poll(), CFileSelector::State::kCancelled);
    EXPECT_FALSE(s.isOpen());
}

// PATH holds an empty folder, so no dialog is found. run refuses and the state stays idle.
TEST_F(FileSelector, WithoutADesktopDialogNothingRuns) {
    EXPECT_EQ(CFileSelector::desktopDialog(), "");
    CFileSelector s;
    EXPECT_FALSE(s.run(CFileSelector::Kind::kSave, "Save Preset As", work.path()));
    EXPECT_EQ(s.poll(), CFileSelector::State::kIdle);
}

}  // namespace
