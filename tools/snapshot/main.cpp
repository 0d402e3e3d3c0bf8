// kovatine-snapshot: draws the editor of a rack into a PNG image, with no display.
//
//   kovatine-snapshot PATCH.srp OUT.png      the editor with that patch loaded
//   kovatine-snapshot --demo OUT.png         a small playable voice
//   kovatine-snapshot --all-modules OUT.png  one of every built module, a few cables
//
// Options: --rows N (visible rows; by default every row of the rack, 2 to 10), --transparency
// 0..4, --lite (the "CPU Lite Cables" style), --save FILE.srp (also writes the rack as a patch),
// --menu module[:CATEGORY] | context[:MODULE] | knob[:MODULE] | main (that menu open over the
// rack, a submenu cascaded; a knob's menu with a MIDI binding) | search[:QUERY] (the module
// search, QUERY typed into it), --dialog about | description | message (that dialog open over the
// rack). The snapshot does not read the user's configuration: it runs with a configuration of its
// own, so the same rack always gives the same picture.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/SynEditor.h"
#include "engine/Kovatine.h"
#include "framework/Catalogue.h"
#include "framework/SharedResources.h"
#include "tools/snapshot/Overlays.h"
#include "tools/snapshot/Racks.h"

namespace {

VstIntPtr VSTCALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
        case audioMasterVersion:
            return 2400;
        default:
            return 0;
    }
}

struct Options {
    std::string patch, out, save;
    enum { kPatch, kDemo, kAll } rack = kPatch;
    int rows = 0;
    int transparency = 0;
    bool lite = false;
    snapshot::Overlay overlay;
};

// False with the reason in `error`; an empty reason asks for the usage.
bool parse(int argc, char** argv, Options& o, std::string& error) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](int& out) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            out = (int)std::strtol(argv[++i], &end, 10);
            return *end == 0;
        };
        if (a == "--demo") {
            o.rack = Options::kDemo;
        } else if (a == "--all-modules") {
            o.rack = Options::kAll;
        } else if (a == "--lite") {
            o.lite = true;
        } else if (a == "--rows") {
            if (!value(o.rows) || o.rows < 2 || o.rows > 10) return false;
        } else if (a == "--transparency") {
            if (!value(o.transparency) || o.transparency < 0 || o.transparency > 4) return false;
        } else if (a == "--save") {
            if (i + 1 >= argc) return false;
            o.save = argv[++i];
        } else if (a == "--menu" || a == "--dialog") {
            if (i + 1 >= argc) return false;
            const std::string v = argv[++i];
            if (!(a == "--menu" ? snapshot::ParseMenu(v, o.overlay, error)
                                : snapshot::ParseDialog(v, o.overlay, error)))
                return false;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (o.overlay.menu != snapshot::Overlay::Menu::kNone &&
        o.overlay.dialog != snapshot::Overlay::Dialog::kNone) {
        error = "--menu and --dialog cannot be shown together";
        return false;
    }
    if (o.rack == Options::kPatch) {
        if (positional.size() != 2) return false;
        o.patch = positional[0];
        o.out = positional[1];
    } else {
        if (positional.size() != 1) return false;
        o.out = positional[0];
    }
    return true;
}

// A home folder of our own, so the editor reads our configuration and nobody else's.
class PrivateHome {
public:
    PrivateHome() {
        char pattern[] = "/tmp/kovatine-snapshot-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~PrivateHome() { removeTree(path); }
    bool ok() const { return !path.empty(); }

    bool configure(int rows, int transparency, bool lite) {
        const std::string docs = path + "/Documents", data = docs + "/Kovatine";
        mkdir(docs.c_str(), 0700);
        mkdir(data.c_str(), 0700);
        std::ofstream f(data + "/Config.ini");
        f << "[Options]\nviewable_rows=" << rows << "\nTransparency=" << transparency
          << "\ncpu_lite_cables=" << (lite ? 1 : 0) << "\n";
        setenv("HOME", path.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        return (bool)f;
    }

private:
    static void removeTree(const std::string& p) {
        if (p.empty()) return;
        if (DIR* d = opendir(p.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                const std::string child = p + "/" + name;
                struct stat s;
                if (lstat(child.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
                    removeTree(child);
                else
                    unlink(child.c_str());
            }
            closedir(d);
        }
        rmdir(p.c_str());
    }

    std::string path;
};

std::unique_ptr<Kovatine> makePlugin() {
    auto plugin = std::make_unique<Kovatine>(host);
    plugin->open();
    plugin->setSampleRate(48000);
    plugin->setBlockSize(512);
    return plugin;
}

bool buildRack(SynEditor& editor, const Options& o, std::string& error) {
    switch (o.rack) {
        case Options::kDemo:
            return snapshot::BuildDemoRack(editor, error);
        case Options::kAll:
            return snapshot::BuildAllModulesRack(editor, error);
        default:
            if (!editor.LoadPatch(o.patch.c_str(), true, 0)) {
                error = "cannot load " + o.patch;
                if (!editor.messages.empty()) error += ": " + editor.messages.back().text;
                return false;
            }
            return true;
    }
}

// The rack as a user finds it when the editor opens on it: nothing to undo yet.
bool build(SynEditor& editor, const Options& o, std::string& error) {
    const bool built = buildRack(editor, o, error);
    editor.UndoHistory().Clear();
    return built;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error)) {
        if (!error.empty()) {
            std::fprintf(stderr, "kovatine-snapshot: %s\n", error.c_str());
            return 2;
        }
        std::fprintf(stderr,
                     "usage: kovatine-snapshot PATCH.srp OUT.png\n"
                     "       kovatine-snapshot --demo | --all-modules OUT.png\n"
                     "options: --rows 2..10, --transparency 0..4, --lite, --save FILE.srp,\n"
                     "         --menu module[:CATEGORY] | context[:MODULE] | knob[:MODULE] |\n"
                     "                main,\n"
                     "         --dialog about | description | message\n");
        return 2;
    }
    // Screws and jacks pick their looks at random: a fixed seed draws the same rack the same way.
    setenv("KOVATINE_RANDOM_SEED", "1", 0);
    PrivateHome home;
    if (!home.ok()) {
        std::fprintf(stderr, "kovatine-snapshot: cannot make a temporary folder\n");
        return 1;
    }
    int rows = o.rows;
    if (!rows) {
        // Show the whole rack: learn its height from a first build.
        home.configure(2, o.transparency, o.lite);
        auto probe = makePlugin();
        if (!build(*probe->Editor(), o, error)) {
            std::fprintf(stderr, "kovatine-snapshot: %s\n", error.c_str());
            return 1;
        }
        const int r = probe->Editor()->Model().Rows();
        rows = r < 2 ? 2 : (r > 10 ? 10 : r);
        probe->close();
    }
    home.configure(rows, o.transparency, o.lite);
    auto plugin = makePlugin();
    SynEditor& editor = *plugin->Editor();
    if (!build(editor, o, error)) {
        std::fprintf(stderr, "kovatine-snapshot: %s\n", error.c_str());
        return 1;
    }
    if (!o.save.empty() && !editor.SavePatch(o.save.c_str(), true)) {
        std::fprintf(stderr, "kovatine-snapshot: cannot save %s\n", o.save.c_str());
        return 1;
    }
    // What a window's opening shows: the preset's name.
    editor.RefreshPresetDisplay();
    if (!snapshot::ShowOverlay(editor, o.overlay, error)) {
        std::fprintf(stderr, "kovatine-snapshot: %s\n", error.c_str());
        return 1;
    }
    if (!editor.WriteSnapshot(o.out.c_str(), error)) {
        std::fprintf(stderr, "kovatine-snapshot: cannot write %s: %s\n", o.out.c_str(),
                     error.c_str());
        return 1;
    }
    std::printf("kovatine-snapshot: wrote %s (%d x %d, %d modules, %d cables)\n", o.out.c_str(),
                SynEditor::kEditorWidth, editor.EditorHeight(), editor.Model().modules.Count(),
                editor.Model().CableCount());
    plugin->close();
    return 0;
}
