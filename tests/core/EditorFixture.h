// The editor without a display, in a home folder of the test's own, driven through its frame.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestRack.h"

namespace testrack {

// A home folder of the test's own, so the user's configuration plays no part.
class TempHome {
public:
    TempHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kv-editor-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
        setenv("HOME", path.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    ~TempHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // Writes Config.ini in the default data folder.
    void Config(const std::string& text) const {
        std::filesystem::create_directories(path + "/Documents/Kovatine");
        std::ofstream(path + "/Documents/Kovatine/Config.ini") << "[Options]\n" << text;
    }

    std::string path;
};

class EditorView : public Rack {
protected:
    void SetUp() override {
        home.Config(config);
        Rack::SetUp();
        frame = editor->getFrame();
        rack = editor->Rack();
    }

    CRect RackRect() const { return rack->getViewSize(); }
    void Press(CPoint p, int buttons = kLButton) { frame->onMouseDown(p, buttons); }
    void Move(CPoint p, int buttons = kLButton) { frame->onMouseMoved(p, buttons); }
    void Release(CPoint p, int buttons = kLButton) { frame->onMouseUp(p, buttons); }

    // What "Config.ini" says when the editor is built.
    std::string config = "viewable_rows=2\n";
    TempHome home;
    CFrame* frame = nullptr;
    CViewContainer* rack = nullptr;
};

}  // namespace testrack
