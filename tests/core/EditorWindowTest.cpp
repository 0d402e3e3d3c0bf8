// The editor's window model without a display: configuration, size, rack placement and
// scrolling, rows and their buttons, the mouse on knobs, lights' redraw test, cable areas.
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "EditorFixture.h"
#include "framework/ModuleControls.h"
#include "framework/SharedResources.h"
#include "platform/os/profile.h"

using namespace testrack;

namespace {

// A plug-in whose library folder is a folder of the test's choosing.
class FolderPlugin : public RackPlugin {
public:
    explicit FolderPlugin(std::string folder)
        : RackPlugin(HostCallback, 1, 1000), folder(std::move(folder)) {}
    ~FolderPlugin() override {
        // The editor needs this object's lock while it goes.
        delete editor;
        editor = nullptr;
    }
    void processReplacing(float**, float**, VstInt32) override {}
    int OversamplingFactor() const override { return 1; }
    bool SetOversamplingFactor(int) override { return false; }
    bool SetOversamplingFilter(int) override { return false; }
    int OversamplingFilterChoice() const override { return 1; }
    const char* LibraryFolder() const override { return folder.c_str(); }

    std::string folder;
};

TEST(EditorConfiguration, ViewableRowsFixTheWindowHeight) {
    const struct {
        const char* line;
        int height;
    } cases[] = {{"", 622},
                 {"viewable_rows=0\n", 622},
                 {"viewable_rows=1\n", 622},
                 {"viewable_rows=2\n", 622},
                 {"viewable_rows=5\n", 1495},
                 {"viewable_rows=10\n", 2950},
                 {"viewable_rows=11\n", 2950},
                 {"viewable_rows=-7\n", 622},
                 {"viewable_rows=lots\n", 622}};
    for (const auto& c : cases) {
        TempHome home;
        home.Config(c.line);
        FolderPlugin plugin(home.path + "/");
        auto* editor = new SynEditor(&plugin);
        ERect* r = nullptr;
        ASSERT_TRUE(editor->getRect(&r));
        EXPECT_EQ(r->bottom - r->top, c.height) << c.line;
        EXPECT_EQ(r->right - r->left, 1010);
        EXPECT_EQ(editor->getFrame()->getHeight(), c.height);
        // The scrollbar runs to five pixels above the bottom edge.
        EXPECT_EQ(editor->Scrollbar()->getViewSize(), CRect(989, 44, 1004, c.height - 5));
    }
}

TEST(EditorConfiguration, DataPathIsRelativeToThePluginFolderAndBadValuesAreSafe) {
    TempHome home;
    const std::string pluginFolder = home.path + "/plugins/";
    std::filesystem::create_directories(pluginFolder);
    std::ofstream(pluginFolder + "Paths.ini") << "[Paths]\ndata_path=mydata\n";
    std::filesystem::create_directories(pluginFolder + "mydata");
    std::ofstream(pluginFolder + "mydata/Config.ini") << "[Options]\nTransparency=9\n";
    // Another working directory must change nothing.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(home.path);
    FolderPlugin plugin(pluginFolder);
    auto* editor = new SynEditor(&plugin);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(editor->dataFolder, pluginFolder + "mydata/");
    EXPECT_EQ(editor->configPath, pluginFolder + "mydata/Config.ini");
    // A transparency the menu cannot give draws opaque cables.
    EXPECT_EQ(editor->options.transparency, 9);
    EXPECT_EQ(SynEditor::TransparencyAlpha(editor->options.transparency), 255);
}

TEST(CableDrawingNumbers, AlphasAndColours) {
    const int alphas[5] = {255, 150, 100, 70, 40};
    const int shadows[5] = {50, 29, 19, 13, 7};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(SynEditor::TransparencyAlpha(i), alphas[i]);
        EXPECT_EQ(SynEditor::ShadowAlpha(SynEditor::TransparencyAlpha(i)), shadows[i]) << i;
    }
    EXPECT_EQ(SynEditor::TransparencyAlpha(-1), 255);
    EXPECT_EQ(SynEditor::CableColour(1, false), (CColor{0x7D, 0x0A, 0x0A, 0xFF}));
    EXPECT_EQ(SynEditor::CableColour(0, false), (CColor{0, 0, 0, 0x32}));
    EXPECT_EQ(SynEditor::CableColour(0, true).alpha, 255);  // the lite style has no alpha
    EXPECT_EQ(SynEditor::CableColour(7, true), (CColor{0x0A, 0x0A, 0x0A, 0xFF}));
    // Each byte wraps on its own; alpha stays.
    EXPECT_EQ(SynEditor::Lighten(CColor{0xF0, 0x10, 0xD3, 40}), (CColor{0x1D, 0x3D, 0x00, 40}));
}

TEST(CableDrawingNumbers, CableAreas) {
    const struct {
        CPoint a, b;
        CRect area;
    } cases[] = {
        // Spread out: the sag grows with the height spanned, in single precision.
        {{100, 50}, {300, 200}, {95, 45, 320, 250}},
        {{300, 200}, {100, 50}, {95, 45, 320, 250}},
        // Five pixels apart horizontally: no extra room on the right.
        {{100, 40}, {105, 40}, {95, 35, 125, 75}},
        // Four or fewer apart: seven pixels more on the right.
        {{100, 40}, {104, 40}, {95, 35, 131, 75}},
        {{100, 50}, {102, 250}, {95, 45, 129, 305}},
        {{0, 0}, {0, 582}, {-5, -5, 27, 677}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SynEditor::CableArea(c.a, c.b), c.area) << c.a.x << "," << c.a.y;
}

TEST_F(EditorView, RackFollowsTheScrollbarOnlyWhenTallerThanTheWindow) {
    // Three rows, two visible: 291 pixels to scroll.
    ASSERT_EQ(editor->Model().Rows(), 3);
    EXPECT_EQ(RackRect(), CRect(25, 40, 985, 40 + 3 * 291));
    const struct {
        float value;
        int top;
    } cases[] = {{1.f, 40 - 291}, {0.5f, -105}, {0.25f, -32}, {0.f, 40}};
    for (const auto& c : cases) {
        editor->Scrollbar()->setValue(c.value);
        editor->valueChanged(editor->Scrollbar());
        EXPECT_EQ(RackRect().top, c.top) << c.value;
    }
    // The wheel over the frame scrolls; a module below follows the rack.
    Module* m = Add("SA02 2 DAW");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(frame->onWheel(CPoint(500, 300), -1.f, 0));
    EXPECT_EQ(RackRect().top, 40 - 40);
    // A rack that fits stays pinned, whatever the value.
    ASSERT_TRUE(editor->Model().SetRowCount(2));
    editor->Scrollbar()->setValue(1.f);
    editor->valueChanged(editor->Scrollbar());
    EXPECT_EQ(RackRect().top, 40);
    EXPECT_FALSE(frame->onWheel(CPoint(500, 300), -1.f, 0));
    ASSERT_TRUE(editor->Model().SetRowCount(1));
    EXPECT_EQ(RackRect(), CRect(25, 40, 985, 331));
}

TEST_F(EditorView, AutoScrollBeyondTheEdgesAndNeverWhenTheRackFits) {
    auto* bar = editor->Scrollbar();
    // Below the visible rows: half the overshoot over the scrollable height.
    EXPECT_NE(editor->AutoScroll(40 + 582 + 10 + 20), 0);
    EXPECT_FLOAT_EQ(bar->getValue(), 20 * 0.5f / 291);
    EXPECT_EQ(editor->AutoScroll(300), 0);  // inside: nothing
    EXPECT_NE(editor->AutoScroll(40 - 10 - 8), 0);
    EXPECT_FLOAT_EQ(bar->getValue(), (20 - 8) * 0.5f / 291);
    EXPECT_NE(editor->AutoScroll(-200), 0);
    EXPECT_FLOAT_EQ(bar->getValue(), 0.f);  // clamped at the top
    EXPECT_EQ(editor->AutoScroll(0), 0);    // already at the top
    ASSERT_TRUE(editor->Model().SetRowCount(2));
    for (int y : {-500, 0, 5000}) {
        EXPECT_EQ(editor->AutoScroll(y), 0);
        EXPECT_TRUE(std::isfinite(bar->getValue()));
    }
    EXPECT_EQ(RackRect().top, 40);
}

TEST_F(EditorView, RowButtonsAddAndRemoveRowsWithTheirBitmaps) {
    const CPoint add(980, 20), remove(940, 20);
    Press(add);
    Release(add);
    ASSERT_EQ(editor->Model().Rows(), 4);
    EXPECT_STREQ(editor->RowBackgrounds().back()->getBackground()->getResourceName(),
                 "1st_row.jpg");
    EXPECT_EQ(editor->Scrollbar()->getScrollSize(), 4 * 291);
    // A module standing in the last row goes with it.
    Module* low = editor->Model().NewModule("SA02 2 DAW", "Dunmarrow", 96, 3 * 291);
    Module* high = Add("SA01 2 From DAW");
    ASSERT_NE(low, nullptr);
    Press(remove);
    Release(remove);
    EXPECT_EQ(editor->Model().Rows(), 3);
    EXPECT_EQ(editor->Model().modules.Count(), 1);
    EXPECT_EQ(editor->Model().modules[0], high);
    Press(add);
    Release(add);
    EXPECT_STREQ(editor->RowBackgrounds().back()->getBackground()->getResourceName(),
                 "1st_row.jpg");
    // With one row left the button does nothing.
    ASSERT_TRUE(editor->Model().SetRowCount(1));
    Press(remove);
    Release(remove);
    EXPECT_EQ(editor->Model().Rows(), 1);
    EXPECT_EQ(editor->Model().modules.Count(), 1);
}

TEST_F(EditorView, DraggedKnobChangesItsValueAndAutomatesTheHost) {
    Module* m = Add("SA02 2 DAW");
    ASSERT_NE(m, nullptr);
    auto* knob = static_cast<ModuleKnob*>(m->getView(0));
    ASSERT_TRUE(knob->isTypeOf("ModuleKnob"));
    CRect k = knob->getViewSize();
    knob->localToFrame(k);
    const CPoint centre((k.left + k.right) / 2, (k.top + k.bottom) / 2);
    CurrentHost().automation.clear();
    Press(centre);
    Move(CPoint(centre.x, centre.y - 40));
    Release(CPoint(centre.x, centre.y - 40));
    EXPECT_GT(knob->getValue(), 0.5f);
    ASSERT_FALSE(CurrentHost().automation.empty());
    EXPECT_EQ(CurrentHost().automation.back().first, knob->getTag());
    EXPECT_FLOAT_EQ(CurrentHost().automation.back().second, knob->getValue());
    // Dragged down past the end it stops at 0.
    Press(centre);
    Move(CPoint(centre.x, centre.y + 2000));
    Release(CPoint(centre.x, centre.y + 2000));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.f);
    EXPECT_FLOAT_EQ(CurrentHost().automation.back().second, 0.f);
}

TEST_F(EditorView, LightsRedrawOnlyWhenTheirModuleIsHoveredUnlessAlwaysOn) {
    Module* tempo = Add("SA04 Tempo From DAW");
    Module* other = Add("SA02 2 DAW");
    ASSERT_NE(tempo, nullptr);
    CMovieBitmapEx* light = nullptr;
    for (CView* v : tempo->getChildren())
        if (v->isTypeOf("CMovieBitmapEx")) light = static_cast<CMovieBitmapEx*>(v);
    ASSERT_NE(light, nullptr);
    CRect lit = light->getViewSize();
    light->localToFrame(lit);
    CRect otherArea = other->getViewSize();
    other->localToFrame(otherArea);
    const struct {
        bool alwaysOn;
        bool hoverTempo;
        float change;
        bool redrawn;
    } cases[] = {{false, false, 1.f, false},
                 {false, true, 1.f, true},
                 {true, false, 1.f, true},
                 {true, true, 0.05f, false}};
    for (const auto& c : cases) {
        light->setValue(0);
        COffscreenContext image(1010, 622);
        editor->Draw(&image);
        frame->clearDirtyRect();
        editor->ledsAlwaysOn = c.alwaysOn;
        // The pointer (no button held) decides which module is hovered.
        Move(c.hoverTempo ? CPoint(lit.left, lit.top) : CPoint(otherArea.left + 5, 200), 0);
        light->setValue(c.change);
        frame->idle(0);
        const CRect dirty = frame->getDirtyRect();
        EXPECT_EQ(dirty.rectOverlap(lit), c.redrawn)
            << c.alwaysOn << c.hoverTempo << " " << c.change;
    }
}

TEST_F(EditorView, CablesMarkTheirAreaWhenMadeAndRemoved) {
    Module* in = Add("SA01 2 From DAW");
    Module* out = Add("SA02 2 DAW");
    COffscreenContext image(1010, 622);
    editor->Draw(&image);
    frame->clearDirtyRect();
    PatchPoint* a = RackModel::JackOf(in, 0);
    PatchPoint* b = RackModel::JackOf(out, 0);
    Connection* c = editor->Model().Connect(a, b, 3);
    ASSERT_NE(c, nullptr);
    CRect area = SynEditor::CableArea(SynEditor::CableEnd(b), SynEditor::CableEnd(a));
    area.offset(25, 40);
    CRect dirty = frame->getDirtyRect();
    EXPECT_EQ(CRect(dirty).bound(area), area);
    frame->clearDirtyRect();
    editor->Model().Disconnect(c);
    dirty = frame->getDirtyRect();
    EXPECT_EQ(CRect(dirty).bound(area), area);
    // The end point is the jack's centre plus its anchor, in rack coordinates.
    const CRect j = a->getViewSize();
    EXPECT_EQ(SynEditor::CableEnd(a),
              CPoint(j.left + j.width() / 2 - 1, j.top + j.height() / 2 - 2));
}

TEST_F(EditorView, CableDraggedWithThePointerConnectsWhereItIsReleased) {
    Module* in = Add("SA01 2 From DAW");
    Module* out = Add("SA02 2 DAW");
    PatchPoint* from = RackModel::JackOf(in, 1);
    PatchPoint* to = RackModel::JackOf(out, 1);
    ASSERT_NE(to, nullptr);
    auto centreOf = [](CView* v) {
        CRect r = v->getViewSize();
        v->localToFrame(r);
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    Press(centreOf(from));
    ASSERT_EQ(editor->DragOrigin(), from);
    Move(CPoint(300, 300));
    EXPECT_EQ(editor->DragPoint(), CPoint(300 - 25, 300 - 40));
    Move(centreOf(to));
    Release(centreOf(to));
    EXPECT_EQ(editor->DragOrigin(), nullptr);
    ASSERT_EQ(editor->Model().CableCount(), 1);
    EXPECT_EQ(to->source, &from->out);
    // Released over empty rack: nothing.
    Press(centreOf(RackModel::JackOf(in, 0)));
    Release(CPoint(700, 200));
    EXPECT_EQ(editor->Model().CableCount(), 1);
    EXPECT_EQ(editor->DragOrigin(), nullptr);
    // A MIDI link: the plug that travels under the pointer is not what the link is dropped on.
    PatchPoint* midiOut = RackModel::JackOf(Add("SA03 MIDI/Sync From DAW"), 0);
    PatchPoint* midiIn = RackModel::JackOf(Add("SD02 MIDI-CV/Sync"), 2);
    ASSERT_EQ(midiIn->signalClass, PatchPoint::kMidiLink);
    Press(centreOf(midiOut));
    Move(centreOf(midiIn));
    Release(centreOf(midiIn));
    EXPECT_EQ(editor->Model().CableCount(), 2);
    EXPECT_EQ(midiIn->numCables, 1);
}

// Dragging a module by its bare panel: a 12-pixel grid, rows of 291 pixels (snapping up within
// 58 pixels of a row's top, down from 233 on, nowhere in between) and no overlap; a module let
// go where it may not stand goes back.
TEST_F(EditorView, DraggedModulesSnapToRowsAndGridOrGoBack) {
    struct Case {
        int dx, dy;  // pointer movement from the press
        CPoint at;   // where the module stands after the release
    };
    const Case cases[] = {
        {30, 291 + 40, CPoint(24, 291)},  // 40 below row 1's top: up into row 1
        {0, 291 + 100, CPoint(0, 0)},     // 100 below: between rows, back
        {11, 291 + 250, CPoint(0, 582)},  // 250 below: down into row 2
        {96 + 5, 291, CPoint(0, 0)},      // onto the other module: back
        {-40, -30, CPoint(0, 0)},         // clamped into the rack
        {960, 0, CPoint(960 - 48, 0)},    // clamped at the right edge
    };
    for (const Case& c : cases) {
        auto* m = Insert(new PassModule(editor));
        auto* other = Insert(new PassModule(editor));
        editor->Model().MoveModule(m, 0, 0);
        editor->Model().MoveModule(other, 96, 291);
        editor->Scrollbar()->setValue(0);
        editor->PlaceRack();
        const CPoint press(25 + 5, 40 + 150);  // bare panel between the jacks
        Press(press);
        ASSERT_EQ(editor->draggedModule, m);
        EXPECT_TRUE(m->dragging);
        Move(CPoint(press.x + c.dx, press.y + c.dy));
        Release(CPoint(press.x + c.dx, press.y + c.dy));
        EXPECT_EQ(editor->draggedModule, nullptr);
        EXPECT_FALSE(m->dragging);
        const CRect& r = m->getViewSize();
        EXPECT_EQ(CPoint(r.left, r.top), c.at) << c.dx << "," << c.dy;
        EXPECT_EQ(m->getMouseableArea(), r);
        editor->Model().DeleteAllModules();
        nextX = 0;
    }
}

// A module dragged past the visible rows scrolls the rack under it, by its bottom edge going
// down and by its top edge going up.
TEST_F(EditorView, DraggingAModulePastTheWindowScrollsTheRack) {
    auto* m = Insert(new PassModule(editor));
    editor->Scrollbar()->setValue(0);
    editor->PlaceRack();
    const CPoint press(25 + 5, 40 + 150);
    Press(press);
    // Two rows visible of three: into the third row the bottom edge passes the window's.
    Move(CPoint(press.x, press.y + 2 * 291));
    EXPECT_GT(editor->Scrollbar()->getValue(), 0.f);
    const float down = editor->Scrollbar()->getValue();
    // Back up past the top: it scrolls back.
    Move(CPoint(press.x, 40 + 150 - 60));
    EXPECT_LT(editor->Scrollbar()->getValue(), down);
    Release(CPoint(press.x, 40 + 150 - 60));
    EXPECT_EQ(editor->draggedModule, nullptr);
    EXPECT_EQ(m->getViewSize().top % 291, 0);
}

// A module from the menu follows the pointer with no button held; the next press places it, or
// deletes it where it cannot stand. Closing the window finishes a placement the same way.
TEST_F(EditorView, PlacingANewModuleStaysOrGoes) {
    struct Case {
        CPoint pointer;  // frame point where the press comes
        bool closeInstead;
        bool stays;
        CPoint at;
    };
    // SA02 is 48 wide and held at (16, 97); an S101 stands at (96, 0).
    const Case cases[] = {
        {CPoint(25 + 300 + 16, 40 + 97), false, true, CPoint(300, 0)},
        {CPoint(25 + 96 + 16, 40 + 97), false, false, {}},         // on the S101
        {CPoint(25 + 300 + 16, 40 + 97 + 150), false, false, {}},  // between rows
        {CPoint(25 + 600 + 16, 40 + 97 + 291), true, true, CPoint(600, 291)},
        {CPoint(25 + 96 + 16, 40 + 97), true, false, {}},
    };
    for (const Case& c : cases) {
        Module* s101 = editor->Model().NewModule("S101 Mixer", "Dunmarrow", 96, 0);
        ASSERT_NE(s101, nullptr);
        Module* m = editor->PlaceNewModule("SA02 2 DAW", "Dunmarrow");
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(editor->IsPlacing());
        EXPECT_EQ(editor->Model().NumModules(), 2);
        // The pointer moves with no button held; the module follows.
        Move(c.pointer, 0);
        if (c.closeInstead) {
            editor->close();
        } else {
            Press(c.pointer);
            Release(c.pointer);
        }
        EXPECT_FALSE(editor->IsPlacing());
        EXPECT_EQ(editor->draggedModule, nullptr);
        EXPECT_EQ(frame->getMouseView(), nullptr);
        ASSERT_EQ(editor->Model().NumModules(), c.stays ? 2 : 1)
            << c.pointer.x << "," << c.pointer.y;
        if (c.stays) {
            const CRect& r = m->getViewSize();
            EXPECT_EQ(CPoint(r.left, r.top), c.at);
            EXPECT_FALSE(m->dragging);
        }
        EXPECT_EQ(editor->Model().ModuleAt(0), s101);
        editor->Model().DeleteAllModules();
    }
    EXPECT_EQ(editor->PlaceNewModule("S999 Nothing", "Dunmarrow"), nullptr);
}

// The main menu's file commands, with a stand-in desktop dialog that answers a path of the
// test's choosing: a path that only came with the host's chunk is never written; new versions
// count up beside the file; files the user picked land in the preset library.
class EditorCommands : public EditorView {
protected:
    void SetUp() override {
        EditorView::SetUp();
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
        bin = home.path + "/bin";
        std::filesystem::create_directories(bin);
        setenv("PATH", bin.c_str(), 1);
        presets = home.path + "/Documents/Kovatine/Presets/";
        std::filesystem::create_directories(presets + "Bass");
        editor->options.defaultAuthor.clear();
        editor->options.overwriteAuthor = false;
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        EditorView::TearDown();
    }
    // The next file dialog answers `path` (or is cancelled when it is empty).
    void Answer(const std::string& path) {
        const std::string file = bin + "/zenity";
        std::ofstream(file) << "#!/bin/sh\n"
                            << (path.empty() ? "exit 1" : "echo '" + path + "'") << "\n";
        chmod(file.c_str(), 0755);
    }
    void WaitForDialog() {
        for (int i = 0; i < 500 && editor->FileSelectorOpen(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            editor->PollFileSelector();
        }
    }
    std::string savedPath, bin, presets;
};

TEST_F(EditorCommands, SavingNeverWritesWhereOnlyTheHostsChunkPointed) {
    Add("SA02 2 DAW");
    // A chunk that names a preset of the library: loaded, but not the user's choice of file.
    ASSERT_TRUE(editor->SavePatch((presets + "Bass/Sub.srp").c_str(), true));
    const auto original = std::filesystem::last_write_time(presets + "Bass/Sub.srp");
    editor->preset.path = presets + "Bass/Sub.srp";
    ASSERT_TRUE(editor->SavePatch(nullptr, false));
    const auto chunk = editor->preset.chunk;
    ASSERT_TRUE(editor->LoadPatch(chunk.data(), false, chunk.size()));
    ASSERT_TRUE(editor->preset.loadedFromChunk);
    EXPECT_EQ(editor->preset.path, presets + "Bass/Sub.srp");
    const std::function<bool()> commands[] = {[this] { return editor->SavePreset(); },
                                              [this] { return editor->SaveNewVersion(); }};
    for (const auto& command : commands) {
        Answer("");  // the user cancels the dialog that opens instead
        EXPECT_TRUE(command());
        EXPECT_TRUE(editor->FileSelectorOpen());
        WaitForDialog();
        EXPECT_EQ(std::filesystem::last_write_time(presets + "Bass/Sub.srp"), original);
        EXPECT_FALSE(std::filesystem::exists(presets + "Bass/Sub.v2.srp"));
    }
    // Picked by the user: saved there, and from then on "Save" writes there.
    Answer(presets + "Bass/Mine");
    EXPECT_TRUE(editor->SavePreset());
    EXPECT_FALSE(editor->SavePresetAs());  // one dialog at a time
    WaitForDialog();
    ASSERT_TRUE(std::filesystem::exists(presets + "Bass/Mine.srp"));
    EXPECT_EQ(editor->preset.path, presets + "Bass/Mine.srp");
    EXPECT_FALSE(editor->preset.loadedFromChunk);
    ASSERT_NE(editor->Library()->Current(), nullptr);
    EXPECT_EQ(editor->Library()->Current()->Text(), "Mine");
    Add("S101 Mixer");
    EXPECT_TRUE(editor->SavePreset());
    EXPECT_FALSE(editor->FileSelectorOpen());
    // New versions beside it, counting up.
    for (const char* name : {"Mine.v2.srp", "Mine.v3.srp"}) {
        EXPECT_TRUE(editor->SaveNewVersion());
        EXPECT_EQ(editor->preset.path, presets + "Bass/" + name);
        EXPECT_TRUE(std::filesystem::exists(presets + "Bass/" + name));
    }
    EXPECT_EQ(editor->Library()->Current()->Text(), "Mine.v3");
}

TEST_F(EditorCommands, OpenPickAndStepThroughTheLibrary) {
    Add("SA02 2 DAW");
    for (const char* name : {"Bass/A.srp", "Bass/B.srp", "Lead.srp"})
        ASSERT_TRUE(editor->SavePatch((presets + name).c_str(), true));
    editor->RefreshPresetLibrary();
    Answer(presets + "Bass/B.srp");
    ASSERT_TRUE(editor->OpenPreset());
    WaitForDialog();
    EXPECT_EQ(editor->preset.path, presets + "Bass/B.srp");
    EXPECT_EQ(std::string(editor->PresetNameLabel()->getText()), "B");
    // Stepping crosses folders and stops at the ends.
    EXPECT_TRUE(editor->StepPreset(+1));
    EXPECT_EQ(editor->preset.path, presets + "Lead.srp");
    EXPECT_FALSE(editor->StepPreset(+1));
    EXPECT_EQ(editor->preset.path, presets + "Lead.srp");
    EXPECT_TRUE(editor->StepPreset(-1));
    EXPECT_TRUE(editor->StepPreset(-1));
    EXPECT_EQ(editor->preset.path, presets + "Bass/A.srp");
    EXPECT_FALSE(editor->StepPreset(-1));
    // A pick from the menu loads its file.
    const auto& root = editor->Library()->Root();
    ASSERT_EQ(root.Count(), 2u);
    EXPECT_TRUE(editor->PickPreset(&root.Child(1)));
    EXPECT_EQ(editor->preset.path, presets + "Lead.srp");
    EXPECT_FALSE(editor->PickPreset(&root.Child(0)));  // a folder is no preset
}

TEST_F(EditorCommands, OptionsReachTheConfigurationFile) {
    const std::string config = home.path + "/Documents/Kovatine/Config.ini";
    auto read = [&](const char* key) { return os::getProfileInt("Options", key, -1, config); };
    editor->ChooseTransparency(3);
    EXPECT_EQ(read("Transparency"), 3);
    EXPECT_EQ(editor->options.transparency, 3);
    editor->ChooseTransparency(9);  // not an entry: nothing
    EXPECT_EQ(read("Transparency"), 3);
    editor->ToggleCpuLiteCables();
    EXPECT_EQ(read("cpu_lite_cables"), 1);
    editor->ToggleCpuLiteCables();
    EXPECT_EQ(read("cpu_lite_cables"), 0);
    editor->ToggleLedsAlwaysOn();
    EXPECT_TRUE(editor->ledsAlwaysOn);
    EXPECT_EQ(read("LEDs_always_on"), 1);
    // One line in the file, whatever was typed.
    editor->SetDefaultAuthor("Ann\r\n[Options]\nviewable_rows=9");
    EXPECT_EQ(os::getProfileString("Options", "default_author", "", config),
              "Ann  [Options] viewable_rows=9");
    EXPECT_EQ(read("viewable_rows"), 2);  // as the test wrote it
    editor->ChooseOversampling(3);
    EXPECT_EQ(editor->Model().OversamplingFactor(), 8);
    editor->ChooseOversampling(9);
    EXPECT_EQ(editor->Model().OversamplingFactor(), 8);
}

TEST_F(EditorCommands, PasteIsOneUserEditOfTheParameter) {
    auto* m = Insert(new PassModule(editor));
    m->knob->setValue(0.25f);
    editor->CopyControl(m->knob);
    m->knob->setValue(0.75f);
    CurrentHost().automation.clear();
    CurrentHost().edits.clear();
    editor->PasteControl(m->knob);
    const int tag = m->knob->getTag();
    EXPECT_FLOAT_EQ(m->knob->getValue(), 0.25f);
    EXPECT_EQ(m->lastChanged, m->knob);
    ASSERT_EQ(CurrentHost().automation.size(), 1u);
    EXPECT_EQ(CurrentHost().automation[0], std::make_pair(tag, 0.25f));
    EXPECT_EQ(CurrentHost().edits, (std::vector<int>{1 + tag, -1 - tag}));
}

TEST_F(EditorView, OpensWithoutAParentAndSurvivesUnpairedCalls) {
    Module* m = Add("SA02 2 DAW");
    RackModel::JackOf(m, 0);
    editor->close();
    EXPECT_TRUE(editor->open(nullptr, 0));
    EXPECT_FALSE(editor->HasWindow());
    editor->idle();
    EXPECT_TRUE(editor->open(nullptr, 0));
    editor->close();
    editor->close();
    editor->idle();
    EXPECT_EQ(editor->Model().modules.Count(), 1);
    EXPECT_EQ(m->getParentView(), editor->Rack());
}

}  // namespace
