// What the editor's menus do: the knob copy / paste menu, the module context menu, the main
// menu's file commands and options, and the preset library's picks and steps.
#include <algorithm>

#include "editor/SynEditor.h"
#include "platform/os/files.h"
#include "platform/os/profile.h"

namespace {

// The default author is kept to what the configuration file stores.
constexpr size_t kMaxAuthor = 259;

// Line breaks would end the configuration file's line; a patch keeps them.
std::string OneLine(std::string text) {
    // Replaces both carriage returns and line feeds, so a CR-LF pair becomes two spaces.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

// ---- controls and modules ---------------------------------------------------------------------

void SynEditor::CopyControl(CControl* c) {
    // A null control is ignored. The value stays until the next copy and can be pasted any number
    // of times.
    if (c) copiedValue = c->getValue();
}

// The model lock is held across the whole changing/changed bracket, so the history records the
// paste as one change of the control's parent module.
void SynEditor::PasteControl(CControl* c) {
    if (!c) return;
    os::ScopedLock lock(model.ModelLock());
    auto* m = static_cast<Module*>(c->getParentView());
    // As a user's own change: the host records one edit of the parameter, and so does the
    // history.
    history.ModuleStateChanging(m);
    SetControlAsUser(c, copiedValue);
    history.ModuleStateChanged(m);
}

// Both toggles hand the inverse of the module's current flag to the model, which makes and records
// the change.
void SynEditor::ToggleNoOversampling(Module* m) {
    if (m) model.SetModuleOversampled(m, !m->oversampled);
}

void SynEditor::ToggleAlwaysOn(Module* m) {
    if (m) model.SetAlwaysOn(m, !m->alwaysOn);
}

// ---- files ------------------------------------------------------------------------------------

bool SynEditor::StartFileSelector(FileAction action) {
    // Only one selector at a time. The desktop dialog runs asynchronously and PollFileSelector
    // acts on its result. If that dialog exists but could not start, the user is told and nothing
    // opens. With no desktop dialog at all, the editor's own panel is used instead, with a
    // callback.
    if (FileSelectorOpen()) return false;
    // Where the current preset lies, else the presets folder.
    std::string folder = os::folderOf(preset.path);
    if (folder.empty() || !os::folderExists(folder)) folder = presetsFolder;
    const bool save = action == FileAction::kSaveAs;
    const CFileSelector::Kind kind = save ? CFileSelector::Kind::kSave : CFileSelector::Kind::kLoad;
    const char* title = save ? "Save Preset As" : "Open Preset";
    if (fileSelector.run(kind, title, folder)) {
        pendingFile = action;
        return true;
    }
    if (!CFileSelector::desktopDialog().empty()) {
        ShowMessage("File selector", "The desktop's file dialog could not be started.", 400);
        return false;
    }
    // No desktop dialog: the editor's own panel, drawn over everything else.
    if (!filePanel) filePanel = FilePanel::create(frame);
    if (!filePanel) return false;
    // The panel is offered the preset's last path component as the file name, the whole path when
    // it has no slash, or "Untitled.srp" when there is no preset path.
    const size_t slash = preset.path.find_last_of('/');
    const std::string name = preset.path.empty()          ? std::string("Untitled.srp")
                             : slash == std::string::npos ? preset.path
                                                          : preset.path.substr(slash + 1);
    // An empty path from the panel means the user cancelled, so nothing is loaded or saved.
    filePanel->show(kind, title, folder, name, [this, action](const std::string& path) {
        if (path.empty()) return;
        if (action == FileAction::kOpen)
            LoadPresetFile(path);
        else
            SavePresetTo(path);
    });
    return true;
}

// Clearing pendingFile first makes PollFileSelector ignore whatever the cancelled dialog reports.
void SynEditor::CloseFileSelector() {
    pendingFile = FileAction::kNone;
    fileSelector.cancel();
    if (filePanel && filePanel->isOpen()) filePanel->close();
}

// Meant to be called repeatedly and returns while the dialog runs. The pending action is cleared
// before acting, so each result is handled once. Any end state other than kChosen drops the
// action.
void SynEditor::PollFileSelector() {
    if (pendingFile == FileAction::kNone) return;
    const CFileSelector::State state = fileSelector.poll();
    if (state == CFileSelector::State::kRunning) return;
    const FileAction action = pendingFile;
    pendingFile = FileAction::kNone;
    if (state != CFileSelector::State::kChosen) return;
    if (action == FileAction::kOpen)
        LoadPresetFile(fileSelector.path());
    else
        SavePresetTo(fileSelector.path());
}

bool SynEditor::OpenPreset() {
    return StartFileSelector(FileAction::kOpen);
}

bool SynEditor::SavePresetAs() {
    return StartFileSelector(FileAction::kSaveAs);
}

// Without a path, or with one that came from a chunk, this falls through to Save As.
bool SynEditor::SavePreset() {
    // A path that came with the host's copy of the rack is only a hint: the user picks the file.
    if (preset.path.empty() || preset.loadedFromChunk) return SavePresetAs();
    return SavePatch(preset.path.c_str(), true);
}

// When NextVersionPath has no free name, the user is told and the file on disk is left untouched.
bool SynEditor::SaveNewVersion() {
    if (preset.path.empty() || preset.loadedFromChunk) return SavePresetAs();
    std::optional<std::string> next = patches::NextVersionPath(preset.path);
    if (!next) {
        ShowMessage(
            "Save failed",
            "Every version name up to 1000 is taken for\n" + preset.path + "\nNothing was saved.",
            600);
        return false;
    }
    return SavePresetTo(*next);
}

// After a successful load the path is also selected in the preset library, with `add` set, so a
// file outside it can be listed.
bool SynEditor::LoadPresetFile(const std::string& path) {
    os::ScopedLock lock(model.ModelLock());
    if (!LoadPatch(path.c_str(), true, 0)) return false;
    ShowPresetPath(true);
    return true;
}

bool SynEditor::SavePresetTo(const std::string& path) {
    os::ScopedLock lock(model.ModelLock());
    if (!SavePatch(path.c_str(), true)) return false;
    ShowPresetPath(true);
    return true;
}

// When the library cannot select the path, it is left with no current entry rather than a stale
// one. shownPresetPath is emptied before the refresh, as PickPreset and SetPresetDescription also
// do.
void SynEditor::ShowPresetPath(bool add) {
    if (Library() && !library->Select(preset.path, add)) library->SetCurrent(nullptr);
    shownPresetPath.clear();
    RefreshPresetDisplay();
}

// ---- the preset library -----------------------------------------------------------------------

patches::PresetLibrary* SynEditor::Library() {
    // The library is built on first use. Without a presets folder it stays null, and every library
    // command then returns without effect.
    if (!library && !presetsFolder.empty())
        library = std::make_unique<patches::PresetLibrary>(presetsFolder);
    return library.get();
}

// Folder entries are refused. The entry becomes current even when its patch fails to load, and the
// result of that load is returned.
bool SynEditor::PickPreset(const patches::PresetLibrary::Entry* entry) {
    if (!Library() || !entry || entry->IsFolder()) return false;
    os::ScopedLock lock(model.ModelLock());
    library->SetCurrent(entry);
    const std::string path = library->PathOf(*entry);
    const bool loaded = LoadPatch(path.c_str(), true, 0);
    shownPresetPath.clear();
    RefreshPresetDisplay();
    return loaded;
}

// The library's position is first synced to the loaded preset without adding it. A null step
// result ends the step with false.
bool SynEditor::StepPreset(int direction) {
    if (!Library()) return false;
    os::ScopedLock lock(model.ModelLock());
    // Steps go from the preset shown, wherever it was loaded from.
    if (!preset.path.empty()) library->Select(preset.path, false);
    const patches::PresetLibrary::Entry* next = library->Step(direction);
    return next && PickPreset(next);
}

void SynEditor::RefreshPresetLibrary() {
    if (Library()) library->Refresh();
}

// ---- options ----------------------------------------------------------------------------------

void SynEditor::ChooseOversampling(int entry) {
    // Menu entries 0..8 map to factors 1 << entry: entry 3 gives 8 and entry 8 gives 256, the
    // range SetOversamplingFactor accepts.
    if (entry >= 0 && entry <= 8) model.SetOversamplingFactor(1 << entry);
}

// No check here; the model refuses any entry outside 0..19.
void SynEditor::ChooseOversamplingFilter(int entry) {
    model.SetOversamplingFilter(entry);
}

// Entries 0..4 are the ones TransparencyAlpha knows. The choice is stored in the configuration,
// then the whole rack is redrawn.
void SynEditor::ChooseTransparency(int entry) {
    if (entry < 0 || entry > 4) return;
    options.transparency = entry;
    WriteOption("Transparency", entry);
    rack->invalid();
}

void SynEditor::ToggleCpuLiteCables() {
    options.cpuLiteCables = !options.cpuLiteCables;
    WriteOption("cpu_lite_cables", options.cpuLiteCables ? 1 : 0);
    rack->invalid();
}

// Both the editor's own flag and the stored option are set to the same toggled value.
void SynEditor::ToggleLedsAlwaysOn() {
    ledsAlwaysOn = options.ledsAlwaysOn = !options.ledsAlwaysOn;
    WriteOption("LEDs_always_on", ledsAlwaysOn ? 1 : 0);
    rack->invalid();
}

// The in-memory author is always updated. It is written to the configuration file only when a
// configuration path is known and the data folder exists or can be created.
void SynEditor::SetDefaultAuthor(const std::string& author) {
    std::string text = OneLine(author);
    if (text.size() > kMaxAuthor) text.resize(kMaxAuthor);
    options.defaultAuthor = text;
    if (!configPath.empty() && os::createFolder(dataFolder))
        os::writeProfileString("Options", "default_author", text, configPath);
}

// Changes only the preset's in-memory fields, so they reach a file at the next save.
void SynEditor::SetPresetDescription(const std::string& author, const std::string& description) {
    preset.author = author;
    preset.description = description;
    shownPresetPath.clear();
    RefreshPresetDisplay();
}
