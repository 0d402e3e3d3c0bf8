// The file selector on Windows: the system's open and save dialogs. They are modal, so poll()
// shows them from the editor's idle, where nothing is half-handled, rather than run() from
// inside a click.
#include <windows.h>

#include <commdlg.h>

#include "platform/gui/cfileselector.h"
#include "platform/os/files.h"
#include "platform/os/win/wide.h"

std::string CFileSelector::desktopDialog() {
    return "comdlg32";
}

bool CFileSelector::run(Kind k, const std::string& dialogTitle, const std::string& start) {
    if (state == State::kRunning) return false;
    kind = k;
    title = dialogTitle;
    folder = start;
    chosen.clear();
    state = State::kRunning;
    return true;
}

CFileSelector::State CFileSelector::poll() {
    if (state != State::kRunning) return state;
    // The dialog's own loop may run the editor's idle again: it finds this one showing.
    static bool showing = false;
    if (showing) return state;
    showing = true;
    wchar_t file[kMaxPath] = {};
    const std::wstring wideTitle = os::win::widen(title), wideFolder = os::win::widen(folder);
    static const wchar_t kFilter[] = L"Kovatine Preset (*.srp)\0*.srp\0All files\0*.*\0";
    OPENFILENAMEW o{};
    o.lStructSize = sizeof o;
    // Modal to the host's window that holds the editor.
    HWND focus = GetFocus();
    o.hwndOwner = focus ? GetAncestor(focus, GA_ROOT) : nullptr;
    o.lpstrFilter = kFilter;
    o.lpstrFile = file;
    o.nMaxFile = kMaxPath;
    o.lpstrInitialDir = wideFolder.empty() ? nullptr : wideFolder.c_str();
    o.lpstrTitle = wideTitle.c_str();
    o.lpstrDefExt = L"srp";
    o.Flags = OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    bool ok;
    if (kind == Kind::kSave) {
        o.Flags |= OFN_OVERWRITEPROMPT;
        ok = GetSaveFileNameW(&o);
    } else {
        o.Flags |= OFN_FILEMUSTEXIST;
        ok = GetOpenFileNameW(&o);
    }
    showing = false;
    // cancel() while the dialog was up wins.
    if (state != State::kRunning) return state;
    chosen = ok ? checkedPath(os::win::narrow(file), kind) : std::string();
    state = chosen.empty() ? State::kCancelled : State::kChosen;
    return state;
}

void CFileSelector::cancel() {
    if (state == State::kRunning) state = State::kCancelled;
}
