// The file selector on Linux: zenity or kdialog as a child process the editor polls.
#include <string>
#include <vector>

#include "platform/gui/cfileselector.h"
#include "platform/os/files.h"

// Runs zenity, or kdialog when zenity is not found, as a child process to open or save a preset.
// run() refuses while a dialog is already running or when neither program exists. poll() does
// nothing until the child exits, then takes the first line of its output as the path. cancel()
// stops the child.
std::string CFileSelector::desktopDialog() {
    for (const char* name : {"zenity", "kdialog"}) {
        std::string found = os::findProgram(name);
        if (!found.empty()) return found;
    }
    return {};
}

bool CFileSelector::run(Kind k, const std::string& title, const std::string& folder) {
    if (state == State::kRunning) return false;
    const std::string program = desktopDialog();
    if (program.empty()) return false;
    std::string start = folder.empty() ? std::string() : folder;
    // The trailing slash makes both dialogs start in the folder rather than treat it as a file
    // name.
    if (!start.empty() && start.back() != '/') start += '/';
    std::vector<std::string> args;
    // The program is picked by the last seven characters of its path, so "/usr/bin/kdialog" counts
    // as kdialog and any other path is treated as zenity.
    const bool kde = program.size() >= 7 && program.compare(program.size() - 7, 7, "kdialog") == 0;
    if (kde) {
        args = {k == Kind::kSave ? "--getsavefilename" : "--getopenfilename",
                start.empty() ? "." : start, "*.srp|Kovatine Preset", "--title", title};
    } else {
        args = {"--file-selection", "--title=" + title,
                "--file-filter=Kovatine Preset | *.srp *.SRP"};
        if (!start.empty()) args.push_back("--filename=" + start);
        if (k == Kind::kSave) {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
    }
    // The state changes only once the child has started, so a failed start leaves the previous
    // result untouched.
    if (!child.start(program, args)) return false;
    kind = k;
    chosen.clear();
    state = State::kRunning;
    return true;
}

CFileSelector::State CFileSelector::poll() {
    if (state != State::kRunning) return state;
    int exitCode = 0;
    if (!child.poll(exitCode)) return state;
    std::string answer = child.output();
    // One path on one line.
    const size_t end = answer.find('\n');
    if (end != std::string::npos) answer.resize(end);
    // A non-zero exit, such as the user closing the dialog, or a path that checkedPath rejects
    // ends as kCancelled.
    chosen = exitCode == 0 ? checkedPath(answer, kind) : std::string();
    state = chosen.empty() ? State::kCancelled : State::kChosen;
    return state;
}

void CFileSelector::cancel() {
    child.stop();
    if (state == State::kRunning) state = State::kCancelled;
}
