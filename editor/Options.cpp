// The editor's configuration files and its messages for the user.
#include <algorithm>
#include <cstring>

#include "editor/SynEditor.h"
#include "platform/os/files.h"
#include "platform/os/profile.h"

namespace {

// An empty path stays empty, so callers can still tell that no folder was found; otherwise a
// separator is added unless os::folderOf gives the path back unchanged.
std::string WithSeparator(std::string path) {
    if (!path.empty() && os::folderOf(path) != path) path += os::kPathSeparator;
    return path;
}

}  // namespace

// The data folder comes from Paths.ini in the plug-in's folder, else from a subfolder of the
// documents folder; with neither, dataFolder, configPath and presetsFolder stay empty and every
// option keeps its default.
void SynEditor::ReadConfiguration() {
    pluginFolder = plugin->LibraryFolder();
    std::string data;
    if (!pluginFolder.empty())
        data = os::getProfileString("Paths", "data_path", "", pluginFolder + "Paths.ini");
    if (!data.empty() && !os::isAbsolutePath(data)) {
        // A relative data path is relative to the plug-in's folder, never to whatever the
        // host's working directory happens to be.
        data = pluginFolder.empty() ? std::string() : pluginFolder + data;
    }
    if (data.empty()) {
        std::string documents = os::documentsFolder();
        if (!documents.empty()) data = os::joinPath(documents, "Kovatine");
    }
    dataFolder = WithSeparator(data);
    configPath = dataFolder.empty() ? std::string() : dataFolder + "Config.ini";
    presetsFolder = dataFolder.empty() ? std::string() : dataFolder + "Presets/";

    // Options start at their defaults and replace the stored ones whole, so a missing file or key
    // never leaves an earlier value behind.
    Options o;
    if (!configPath.empty()) {
        const std::string& c = configPath;
        o.overwriteAuthor = os::getProfileInt("Options", "overwrite_author", 0, c) != 0;
        int rows = os::getProfileInt("Options", "viewable_rows", 2, c);
        // Fewer than two rows is no rack to work in; more than ten is taller than any screen.
        o.viewableRows = rows < kMinViewableRows   ? kMinViewableRows
                         : rows > kMaxViewableRows ? kMaxViewableRows
                                                   : rows;
        o.advancedOversampling = os::getProfileInt("Options", "advanced_oversampling", 0, c) != 0;
        o.transparency = os::getProfileInt("Options", "Transparency", 0, c);
        o.cpuLiteCables = os::getProfileInt("Options", "cpu_lite_cables", 0, c) != 0;
        o.ledsAlwaysOn = os::getProfileInt("Options", "LEDs_always_on", 0, c) != 0;
        o.defaultAuthor = os::getProfileString("Options", "default_author", "", c);
    }
    options = o;
    ledsAlwaysOn = o.ledsAlwaysOn;
}

bool SynEditor::WriteOption(const char* key, int value) {
    // The data folder is created on first write; false when there is no config path or the folder
    // can't be made.
    if (configPath.empty() || !os::createFolder(dataFolder)) return false;
    return os::writeProfileInt("Options", key, value, configPath);
}

void SynEditor::ShowMessage(const std::string& title, const std::string& text, int width) {
    // Bounded: a host that never opens the window must not grow this without end.
    if (messages.size() >= 32) messages.erase(messages.begin());
    messages.push_back({title, text, width});
    // Shown at once only when the window is open and no dialog is up; otherwise it waits until an
    // earlier message's OK pulls it from the queue.
    if (isOpen() && dialog && !dialog->isOpen()) ShowNextMessage();
}

void SynEditor::ShowNextMessage() {
    if (!dialog || messages.empty()) return;
    // Copied before the erase, since erasing the front would leave a reference to it dangling.
    const Message m = messages.front();
    messages.erase(messages.begin());
    // One line plus one per newline, and at least two: "a\nb\nc" gives 3, while a single line
    // gives 2.
    int lines = 1;
    for (char c : m.text) lines += c == '\n';
    // The later-version notice is a paragraph; every other message is centred.
    const int alignment = m.title == "Later Version!!" ? 0 : 1;
    const char* ok[] = {"OK"};
    // Each OK closes the dialog and then shows the next queued message, so the queue drains one
    // dialog at a time.
    dialog->show(m.width, m.title.c_str(), m.text.c_str(), std::max(lines, 2), alignment, 0,
                 nullptr, nullptr, 1, ok, 0, [this](DialogWindow* d, int) {
                     d->close();
                     ShowNextMessage();
                 });
}

void SynEditor::ShowPresetDescriptionDialog() {
    if (!dialog) return;
    const char* captions[] = {"Enter author name", "Enter preset description"};
    const char* texts[] = {preset.author.c_str(), preset.description.c_str()};
    const char* buttons[] = {"OK", "Cancel"};
    dialog->show(400, "Preset Description", "", 0, 0, 2, captions, texts, 2, buttons, 0,
                 [this](DialogWindow* d, int button) {
                     // Button 0 is OK and Cancel only closes; the two fields open holding the
                     // preset's current author and description.
                     if (button == 0) SetPresetDescription(d->getFieldText(0), d->getFieldText(1));
                     d->close();
                 });
}

void SynEditor::ShowDefaultAuthorDialog() {
    if (!dialog) return;
    const char* captions[] = {"Enter default author name"};
    const char* texts[] = {options.defaultAuthor.c_str()};
    const char* buttons[] = {"OK", "Cancel"};
    dialog->show(400, "Default Author", "", 0, 0, 1, captions, texts, 2, buttons, 0,
                 [this](DialogWindow* d, int button) {
                     // Only OK stores the typed name; the field opens holding the current default
                     // author.
                     if (button == 0) SetDefaultAuthor(d->getFieldText(0));
                     d->close();
                 });
}

void SynEditor::ShowAbout() {
    if (!dialog) return;
    const char* ok[] = {"OK"};
    const std::string text =
        std::string("Kovatine ") + KOVATINE_VERSION + "\nA modular synthesizer rack by Dunmarrow";
    dialog->show(400, "About", text.c_str(), 2, 1, 0, nullptr, nullptr, 1, ok, 0);
}
