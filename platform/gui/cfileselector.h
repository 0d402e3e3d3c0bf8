// The file selector for presets: the desktop's own file dialog (zenity or kdialog) run as a
// child process, so it never blocks the host's user-interface thread (on Windows the system's
// file dialog); the editor starts it,
// polls it from its idle and refuses a second one while one is open. Without a desktop dialog
// the editor shows its in-window file panel instead.
#pragma once

#include <string>

#include "platform/os/process.h"

class CFileSelector {
public:
    enum class Kind { kLoad, kSave };
    enum class State { kIdle, kRunning, kChosen, kCancelled };

    // The longest path the editor keeps, NUL included.
    static constexpr size_t kMaxPath = 520;

    // The program that shows the desktop's dialog ("zenity" or "kdialog" with their folders),
    // or empty when none is installed.
    static std::string desktopDialog();

    // Starts the desktop dialog in `folder`, for presets ("*.srp"); false when there is none,
    // it cannot start, or one is already open.
    bool run(Kind kind, const std::string& title, const std::string& folder);
    bool isOpen() const { return state == State::kRunning; }
    // Never blocks: collects the answer once the dialog has gone.
    State poll();
    // The chosen path, checked (see checkedPath); valid after poll() answered kChosen.
    const std::string& path() const { return chosen; }
    // Closes a dialog that is still open, without an answer.
    void cancel();

    // A path the editor can use, or empty: absolute, shorter than kMaxPath, in a folder that
    // exists, naming no folder; a file to save gets ".srp" when it has no such ending.
    static std::string checkedPath(std::string path, Kind kind);

private:
    os::ChildProcess child;
    // Windows: the system's dialog is modal, so run() only asks for it and poll() shows it.
    std::string title, folder;
    Kind kind = Kind::kLoad;
    State state = State::kIdle;
    std::string chosen;
};
