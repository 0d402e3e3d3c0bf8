// The in-window file panel driven through its frame as a user drives it (clicks on rows and
// buttons, keys, the wheel) over a small folder tree, and the editor's use of it when the
// desktop has no file dialog.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "EditorFixture.h"
#include "editor/FilePanel.h"
#include "tests/unit/os/TempFolder.h"

using namespace testrack;

namespace {

using Kind = CFileSelector::Kind;

// root/  Ambient/Pad.SRP  Bass/Deep.srp  .hidden/Secret.srp  alpha.srp  Lead.srp  notes.txt
//        Long/ with 40 presets
class PanelTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path().empty());
        root = tmp.path() + "/";
        // Only the folders and the `.srp` files (in either case) should appear as rows.
        // `notes.txt` and everything under `.hidden` exist only to be left out.
        for (const char* f : {"Ambient/Pad.SRP", "Bass/Deep.srp", ".hidden/Secret.srp", "alpha.srp",
                              "Lead.srp", "notes.txt"})
            Touch(f);
        // Creates P100.srp to P139.srp. With the `..` row that makes 41 rows, and P110.srp is row
        // 11.
        for (int i = 0; i < 40; ++i) Touch("Long/P" + std::to_string(100 + i) + ".srp");
        panel = FilePanel::create(&frame);
        ASSERT_NE(panel, nullptr);
    }

    // Parent folders are made first, so any depth of relative path works. Each file gets one byte.
    void Touch(const std::string& relative) {
        const std::filesystem::path p = root + relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // Clearing `answered` and `answer` first means a check sees only the callback from this
    // showing. `start` is joined to `root`, so "" opens the tree's root itself.
    void Show(Kind kind, const std::string& start, const std::string& name = "Untitled.srp") {
        answered = false;
        answer.clear();
        panel->show(kind, kind == Kind::kSave ? "Save Preset As" : "Open Preset", root + start,
                    name, [this](const std::string& path) {
                        answered = true;
                        answer = path;
                    });
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const FilePanel::Row& r : panel->getRows()) names.push_back(r.name);
        return names;
    }
    // An unknown name records a test failure and gives -1 instead of an index.
    int RowOf(const std::string& name) const {
        const auto& rows = panel->getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return (int)i;
        ADD_FAILURE() << "no row " << name << " in " << panel->getFolder();
        return -1;
    }
    // Press and release land on the same point. The last case shows that releasing elsewhere does
    // not count as a click.
    void Click(CPoint p) {
        frame.onMouseDown(p, kLButton);
        frame.onMouseUp(p, kLButton);
    }
    static CPoint Centre(CRect r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // The row's rectangle is asked for at click time, so after a scroll this clicks where the row
    // is now drawn.
    void ClickRow(const std::string& name) { Click(Centre(panel->rowRect(RowOf(name)))); }
    // The button's rectangle is local to its parent. It is converted to frame coordinates because
    // the frame's mouse handlers take frame points. Button 0 acts as OK and button 1 as Cancel.
    void ClickButton(int index) {
        CRect r = panel->getButton(index)->getViewSize();
        panel->getButton(index)->localToFrame(r);
        Click(Centre(r));
    }
    void Key(unsigned char virt) {
        CKeyCode k;
        k.virt = virt;
        frame.onKeyDown(k);
        frame.onKeyUp(k);
    }
    // Sends only key-downs, one character each, the way text reaches the focused name field.
    void Type(const std::string& text) {
        for (char c : text) {
            CKeyCode k;
            k.setCharacter((unsigned char)c);
            frame.onKeyDown(k);
        }
    }

    TempFolder tmp{"kv-panel-"};
    std::string root;
    // The frame has no platform window behind it. The panel is created on it in `SetUp`.
    CFrame frame{CRect(0, 0, 1010, 622), nullptr, nullptr};
    FilePanel* panel = nullptr;
    bool answered = false;
    std::string answer;
};

TEST_F(PanelTree, ListsParentSubfoldersAndPresetsSortedAndHidesTheRest) {
    Show(Kind::kLoad, "");
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->getFolder(), root);
    // Folders come before presets. `alpha.srp` precedes `Lead.srp`, so case does not decide the
    // order.
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"..", "Ambient", "Bass", "Long", "alpha.srp", "Lead.srp"}));
    EXPECT_STREQ(panel->getTitleLabel()->getText(), "Open Preset");
    // A load panel has no name field and starts with no row selected.
    EXPECT_EQ(panel->getNameField(), nullptr);
    EXPECT_EQ(panel->getSelection(), -1);
    // Upper-case endings count; a folder that is gone shows its nearest existing ancestor.
    Show(Kind::kLoad, "Ambient");
    EXPECT_EQ(Names(), (std::vector<std::string>{"..", "Pad.SRP"}));
    // Neither Gone nor Deeper exists, so the panel falls back to `root`. The given name fills the
    // field, which takes keyboard focus.
    Show(Kind::kSave, "Gone/Deeper/", "Bass.srp");
    EXPECT_EQ(panel->getFolder(), root);
    EXPECT_STREQ(panel->getNameField()->getText(), "Bass.srp");
    EXPECT_EQ(frame.getFocusView(), panel->getNameField());
}

// Each case starts on a fresh panel and ends with its answer (relative to the tree; "" for a
// cancel) or with the panel still open.
TEST_F(PanelTree, UsersWaysToAnAnswer) {
    // `answers` says whether the callback must fire, and `path` is relative to `root`. An empty
    // `path` stands for a cancel, whose answer is "".
    struct Case {
        const char* name;
        Kind kind;
        const char* start;
        std::function<void()> steps;
        bool answers;
        std::string path;
    };
    const Case cases[] = {
        {"click twice on a folder, then twice on a file", Kind::kLoad, "",
         [&] {
             // The first click only selects. A second click on the selected row opens a folder, or
             // answers with a file.
             ClickRow("Bass");
             EXPECT_EQ(panel->getSelection(), RowOf("Bass"));
             ClickRow("Bass");
             EXPECT_EQ(panel->getFolder(), root + "Bass/");
             ClickRow("Deep.srp");
             ClickRow("Deep.srp");
         },
         true, "Bass/Deep.srp"},
        {"the parent row, then OK on the folder left selected", Kind::kLoad, "Ambient",
         [&] {
             // Going up selects the folder just left. OK with a folder selected enters it instead
             // of answering.
             ClickRow("..");
             ClickRow("..");
             EXPECT_EQ(panel->getFolder(), root);
             EXPECT_EQ(panel->getSelection(), RowOf("Ambient"));
             ClickButton(0);
             EXPECT_EQ(panel->getFolder(), root + "Ambient/");
             ClickRow("Pad.SRP");
             ClickButton(0);
         },
         true, "Ambient/Pad.SRP"},
        {"keys: Down to a folder, Enter, Enter without a file, Down, Enter", Kind::kLoad, "",
         [&] {
             // From no selection the first Down selects `..` (row 0) and the second selects
             // Ambient (row 1).
             Key(kVKeyDown);
             Key(kVKeyDown);
             EXPECT_EQ(panel->getSelection(), RowOf("Ambient"));
             Key(kVKeyReturn);
             EXPECT_EQ(panel->getFolder(), root + "Ambient/");
             // Ambient shows only `..` and Pad.SRP with nothing selected, so Return has nothing to
             // give and the panel stays open.
             Key(kVKeyReturn);
             EXPECT_TRUE(panel->isOpen());
             // In Ambient the last row is Pad.SRP, and Enter answers just as Return does.
             Key(kVKeyUp);  // from no selection, the last row
             Key(kVKeyEnter);
         },
         true, "Ambient/Pad.SRP"},
        {"save a typed name: the ending is added", Kind::kSave, "Bass",
         [&] {
             panel->getNameField()->setText("");
             // The typed name has no ending, so `.srp` is appended to make "My Patch.srp" inside
             // Bass.
             Type("My Patch");
             Key(kVKeyReturn);
         },
         true, "Bass/My Patch.srp"},
        {"save a typed name that has its ending", Kind::kSave, "",
         [&] {
             panel->getNameField()->setText("");
             Type("Keys.srp");
             ClickButton(0);
         },
         true, "Keys.srp"},
        {"a file picked while saving gives its name", Kind::kSave, "",
         [&] {
             // Clicking a file while saving copies its name into the field. Return then answers
             // with that file.
             ClickRow("Lead.srp");
             EXPECT_STREQ(panel->getNameField()->getText(), "Lead.srp");
             Key(kVKeyReturn);
         },
         true, "Lead.srp"},
        {"saving with an empty name stays open", Kind::kSave, "",
         [&] {
             // With the field empty, Return neither answers nor closes.
             panel->getNameField()->setText("");
             Key(kVKeyReturn);
         },
         false, ""},
        {"Cancel", Kind::kSave, "", [&] { ClickButton(1); }, true, ""},
        {"Escape, while typing", Kind::kSave, "",
         [&] {
             Type("abc");
             Key(kVKeyEscape);
         },
         true, ""},
        {"a button released off itself does nothing", Kind::kLoad, "",
         [&] {
             CRect r = panel->getButton(1)->getViewSize();
             panel->getButton(1)->localToFrame(r);
             // The release point is 40 units left of the button's left edge, outside the button.
             CPoint in = Centre(r), out(r.left - 40, r.top);
             frame.onMouseDown(in, kLButton);
             frame.onMouseUp(out, kLButton);
         },
         false, ""},
    };
    // Each case gets a fresh `Show` and ends with `close`, so no selection, folder or field text
    // carries over. `SCOPED_TRACE` tags any failure with the case's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.kind, c.start);
        c.steps();
        EXPECT_EQ(answered, c.answers);
        EXPECT_EQ(panel->isOpen(), !c.answers);
        if (c.answers) {
            EXPECT_EQ(answer, c.path.empty() ? "" : root + c.path);
        }
        panel->close();
    }
}

TEST_F(PanelTree, ALongFolderScrollsByWheelAndFollowsTheSelection) {
    Show(Kind::kLoad, "Long");
    ASSERT_EQ(panel->getRows().size(), 41u);
    const CPoint list = Centre(panel->rowRect(3));
    // With the pointer over the list, a wheel step of -2 moves the first visible row from 0 to 6.
    // Row 0 is then out of view and has an empty rectangle.
    EXPECT_TRUE(frame.onWheel(list, -2.f, 0));
    EXPECT_EQ(panel->getFirstRow(), 6);
    EXPECT_TRUE(panel->rowRect(0).isEmpty());
    // The row now under the pointer is the one clicked.
    ClickRow("P110.srp");
    EXPECT_EQ(panel->getSelection(), 11);
    // Large steps clamp: +100 stops at the top, and -100 stops where the last page of
    // `kVisibleRows` rows is shown.
    frame.onWheel(list, 100.f, 0);
    EXPECT_EQ(panel->getFirstRow(), 0);
    frame.onWheel(list, -100.f, 0);
    EXPECT_EQ(panel->getFirstRow(), 41 - FilePanel::kVisibleRows);
    // The keys bring the selection into view at either end.
    frame.onWheel(list, 100.f, 0);
    // The selection starts at 11 from the click, so 15 Downs reach 26. The list scrolls only
    // enough to make row 26 the last visible row.
    for (int i = 0; i < 15; ++i) Key(kVKeyDown);
    EXPECT_EQ(panel->getSelection(), 26);
    EXPECT_EQ(panel->getFirstRow(), 26 - FilePanel::kVisibleRows + 1);
    // Up stops at row 0, and the list scrolls back to the top to show it.
    for (int i = 0; i < 30; ++i) Key(kVKeyUp);
    EXPECT_EQ(panel->getSelection(), 0);
    EXPECT_EQ(panel->getFirstRow(), 0);
    // Opening `..` from Long returns to `root` with Long selected.
    Key(kVKeyReturn);  // ".."
    EXPECT_EQ(panel->getFolder(), root);
    EXPECT_EQ(panel->getSelection(), RowOf("Long"));
}

// Without zenity or kdialog on PATH the editor's "Open..." and "Save As..." use the panel.
class EditorFilePanel : public EditorView {
protected:
    // `PATH` is pointed at a folder under the fixture's home before the editor is built, so no
    // dialog program is found there. `TearDown` restores it only after the editor is gone.
    void SetUp() override {
        const char* path = getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (home.path + "/no-programs").c_str(), 1);
        EditorView::SetUp();
    }
    void TearDown() override {
        EditorView::TearDown();
        setenv("PATH", oldPath.c_str(), 1);
    }
    // Unlike `PanelTree::Key`, this sends only the key-down.
    void Key(unsigned char virt) {
        CKeyCode k;
        k.virt = virt;
        frame->onKeyDown(k);
    }
    std::string oldPath;
};

TEST_F(EditorFilePanel, SaveAsAndOpenGoThroughThePanelOneAtATime) {
    std::filesystem::create_directories(editor->presetsFolder);
    Add("S310 VCO");
    // `SavePresetAs` returns true once the panel opens in save mode in the presets folder with the
    // default name.
    ASSERT_TRUE(editor->SavePresetAs());
    FilePanel* panel = editor->FilePanelView();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->getKind(), Kind::kSave);
    EXPECT_STREQ(panel->getTitleLabel()->getText(), "Save Preset As");
    EXPECT_EQ(panel->getFolder(), editor->presetsFolder);
    EXPECT_STREQ(panel->getNameField()->getText(), "Untitled.srp");
    EXPECT_TRUE(editor->FileSelectorOpen());
    // While one panel is open, "Open..." is refused and the open save panel keeps its kind.
    EXPECT_FALSE(editor->OpenPreset());
    EXPECT_EQ(panel->getKind(), Kind::kSave);
    // The wheel over the open panel leaves the rack where it is.
    const float scrolled = editor->Scrollbar()->getValue();
    frame->onWheel(CPoint(500, 300), -1.f, 0);
    EXPECT_EQ(editor->Scrollbar()->getValue(), scrolled);
    // Return accepts "Untitled.srp". The file is written there and becomes the editor's current
    // preset path.
    Key(kVKeyReturn);
    EXPECT_FALSE(panel->isOpen());
    const std::string saved = editor->presetsFolder + "Untitled.srp";
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(editor->preset.path, saved);

    // The next save starts from the current preset's name; "Open..." loads what is picked.
    ASSERT_TRUE(editor->SavePresetAs());
    // The second save is prefilled with the current preset's name. Escape then cancels it.
    EXPECT_STREQ(panel->getNameField()->getText(), "Untitled.srp");
    Key(kVKeyEscape);
    editor->Model().DeleteModule(editor->Model().modules[0]);
    ASSERT_TRUE(editor->OpenPreset());
    EXPECT_EQ(panel->getNameField(), nullptr);
    // After the module is deleted, two Downs pass `..` and select the preset saved above. Loading
    // it brings the rack back to one module.
    Key(kVKeyDown);
    Key(kVKeyDown);
    Key(kVKeyReturn);
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(editor->Model().modules.Count(), 1);
}

TEST_F(EditorFilePanel, AHostChunkClosesTheOpenPanel) {
    Add("S310 VCO");
    // `SavePatch` fills `preset.chunk`. The chunk is copied so it can be loaded back the way a
    // host would.
    ASSERT_TRUE(editor->SavePatch(nullptr, false));
    const auto chunk = editor->preset.chunk;
    ASSERT_TRUE(editor->OpenPreset());
    ASSERT_TRUE(editor->FilePanelView()->isOpen());
    // Loading a chunk while the open panel is up closes it, clears the editor's selector state and
    // leaves the frame with no focused view.
    ASSERT_TRUE(editor->LoadPatch(chunk.data(), false, chunk.size()));
    EXPECT_FALSE(editor->FilePanelView()->isOpen());
    EXPECT_FALSE(editor->FileSelectorOpen());
    EXPECT_EQ(frame->getFocusView(), nullptr);
}

}  // namespace
