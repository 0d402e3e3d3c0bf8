// The editor's menus driven through its frame, as a user drives them: the module menu and
// placing what it adds, the module context menu with the states of its entries, the knob copy /
// paste menu, the cable colour menu, the main menu's commands and the preset menu.
#include <cstring>
#include <functional>
#include <tuple>

#include "EditorFixture.h"
#include "framework/Catalogue.h"
#include "platform/gui/cmenupopup.h"

using namespace testrack;

namespace {

class EditorMenus : public EditorView {
protected:
    CMenuSession* Session() const { return frame->getMenuSession(); }

    // The frame point in the middle of a level's entry.
    CPoint EntryPoint(int level, int entry) const {
        const CRect r = Session()->entryRect(level, entry);
        CPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return p;
    }
    int Find(int level, const char* title) const {
        COptionMenu* menu = Session()->getLevel(level).menu;
        for (int i = 0; i < menu->getNbEntries(); ++i)
            if (std::strcmp(menu->getEntry(i)->getTitle(), title) == 0) return i;
        return -1;
    }
    CMenuItem* Item(int level, const char* title) const {
        const int i = Find(level, title);
        return i < 0 ? nullptr : Session()->getLevel(level).menu->getEntry(i);
    }
    // Walks the open popup along `path` (submenus open on hover) and clicks the last entry.
    void Choose(std::initializer_list<const char*> path) {
        ASSERT_NE(Session(), nullptr) << "no menu is open";
        int level = 0;
        for (const char* title : path) {
            const int i = Find(level, title);
            ASSERT_GE(i, 0) << title;
            const CPoint p = EntryPoint(level, i);
            Move(p, 0);
            if (title == *(path.end() - 1)) {
                Press(p);
                Release(p);
            }
            ++level;
        }
    }
    // A frame point on a module's bare panel (between its controls).
    static CPoint BarePanel(Module* m) {
        CRect r = m->getViewSize();
        m->localToFrame(r);
        for (int y = r.top + 40; y < r.bottom - 20; y += 3)
            for (int x = r.left + 3; x < r.right - 3; x += 3) {
                // Children stand in the module's own coordinates.
                const CPoint local(x - r.left, y - r.top);
                bool onControl = false;
                for (CView* c : m->getChildren())
                    if (c->getViewSize().pointInside(local)) onControl = true;
                if (!onControl) return CPoint(x, y);
            }
        return CPoint(r.left + 2, r.top + 2);
    }
    static CPoint Centre(CView* v) {
        CRect r = v->getViewSize();
        v->localToFrame(r);
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

// Every category of the menu that has built classes: the first class is added and placed, on a
// free spot, on an occupied one and between rows.
TEST_F(EditorMenus, ModuleMenuAddsAndPlacesFromEveryCategory) {
    Press(CPoint(20, 20));  // the module menu button
    ASSERT_NE(Session(), nullptr);
    COptionMenu* top = Session()->getMenu();
    ASSERT_EQ(top->getNbEntries(), catalogue::kNumCategories);
    for (int c = 0; c < catalogue::kNumCategories; ++c) {
        EXPECT_STREQ(top->getEntry(c)->getTitle(), catalogue::CategoryName(c));
        // Open only with something in it.
        EXPECT_EQ(top->getEntry(c)->isEnabled(),
                  top->getEntry(c)->getSubmenu()->getNbEntries() > 0);
    }
    Press(CPoint(900, 600));  // outside: closed, nothing added
    EXPECT_EQ(Session(), nullptr);
    EXPECT_EQ(editor->Model().NumModules(), 0);

    int placed = 0;
    int rowEnd[2] = {120, 120};  // where the next module of each row goes
    for (int c = 0; c < catalogue::kNumCategories; ++c) {
        const catalogue::Entry* first = nullptr;
        for (int i = 0; i < catalogue::Count() && !first; ++i)
            if (catalogue::At(i).category == c && catalogue::At(i).create)
                first = &catalogue::At(i);
        if (!first) continue;
        struct Spot {
            int x, y;  // rack position the pointer puts the module at
            bool stays;
        };
        // Module (0, 0) of the first category stands where the others try to go.
        // Seven to a row from x = 120, side by side, in the first two rows.
        const int row = placed / 7 % 2;
        const int freeX = rowEnd[row], freeY = 291 * row;
        const Spot spots[] = {{freeX, freeY, true}, {0, 0, placed == 0}, {600, 150, false}};
        for (const Spot& s : spots) {
            if (placed == 0 && s.x == 0) continue;
            const int before = editor->Model().NumModules();
            Press(CPoint(20, 20));
            Choose({catalogue::CategoryName(c), first->name});
            Module* m = editor->draggedModule;
            ASSERT_NE(m, nullptr) << first->name;
            ASSERT_TRUE(editor->IsPlacing());
            // Held at a third of its width, 97 down.
            const CPoint p(25 + s.x + m->getWidth() / 3, 40 + s.y + 97);
            Move(p, 0);
            Press(p);
            Release(p);
            EXPECT_FALSE(editor->IsPlacing());
            EXPECT_EQ(editor->Model().NumModules(), before + (s.stays ? 1 : 0))
                << first->name << " at " << s.x << "," << s.y;
            if (s.stays) {
                if (s.x == freeX) rowEnd[row] = freeX + m->getWidth();
                EXPECT_EQ(m->getViewSize().left, s.x);
                EXPECT_EQ(m->getViewSize().top, s.y);
            }
        }
        if (placed == 0) {
            // The first one goes to the corner the others will find occupied.
            editor->Model().MoveModule(editor->Model().ModuleAt(0), 0, 0);
        }
        ++placed;
    }
    EXPECT_GE(placed, 7);
}

// Typing while the module menu is open, or Ctrl+F, searches the classes: the list shows the
// matches best first, the arrows move along it, Enter or a click places a match, Escape closes,
// and the categories come back either way. Keys come as the host hands them over.
TEST_F(EditorMenus, ModuleSearchFindsAndPlacesByKeys) {
    const auto key = [&](int character, int virt = 0, int modifier = 0) {
        VstKeyCode k{character, (unsigned char)virt, (unsigned char)modifier};
        return editor->onKeyDown(k);
    };
    const auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c) EXPECT_TRUE(key(*c)) << text;
    };
    // The rows below the query and its separator.
    const auto rows = [&] {
        std::vector<std::string> titles;
        COptionMenu* menu = Session()->getMenu();
        for (int i = 2; i < menu->getNbEntries(); ++i)
            titles.push_back(menu->getEntry(i)->getTitle());
        return titles;
    };
    const auto expectCategories = [&] {
        COptionMenu* menu = editor->ModuleMenu();
        ASSERT_EQ(menu->getNbEntries(), catalogue::kNumCategories);
        for (int c = 0; c < catalogue::kNumCategories; ++c)
            EXPECT_STREQ(menu->getEntry(c)->getTitle(), catalogue::CategoryName(c));
    };
    using Rows = std::vector<std::string>;
    const struct {
        const char* query;
        Rows expected;
    } cases[] = {
        {"vcf",
         {"S201 VCF", "S202 HP/Low Shelf VCF", "S206 Pole Separation LP VCF", "S212 VCF",
          "S213 Morphing VCF"}},
        {"S30", {"S302 Dual Sub/Sin VCO", "S303 Noise", "S304 VCO"}},
        {"delay", {"S602 VC Delay", "SE01 Sample Delay"}},
        {"filter",
         {"S223 Dual Tap Comb Filter", "S224 Allpass Diffusion Filter", "S201 VCF",
          "S202 HP/Low Shelf VCF", "S205 Low Pass Gate", "S206 Pole Separation LP VCF", "S212 VCF",
          "S213 Morphing VCF", "S225 Allpass Phase Shifter"}},
        {"sequencer", {"SB11 CV Sequencer", "SB12 Ratcheting Trigger Sequencer"}},
        {"zz", {"No module matches"}},
    };
    for (const auto& c : cases) {
        Press(CPoint(20, 20));  // the module menu button
        ASSERT_NE(Session(), nullptr);
        type(c.query);
        ASSERT_EQ(Session()->getMenu(), editor->ModuleMenu());
        EXPECT_EQ(std::string(Session()->getMenu()->getEntry(0)->getTitle()),
                  std::string("Search: ") + c.query);
        EXPECT_EQ(rows(), c.expected) << c.query;
        EXPECT_TRUE(key(0, kVKeyEscape));
        EXPECT_EQ(Session(), nullptr);
        expectCategories();
    }
    EXPECT_EQ(editor->Model().NumModules(), 0);

    // A long list shows the first dozen and says how many more there are.
    Press(CPoint(20, 20));
    type("s");
    Rows many = rows();
    ASSERT_EQ(many.size(), (size_t)ModuleSearchMenu::kMaxResults + 1);
    EXPECT_EQ(many.front(), "S101 Mixer");
    EXPECT_NE(many.back().find(" more"), std::string::npos);
    Press(CPoint(900, 600));  // a press outside closes it too
    expectCategories();

    // Ctrl+F opens an empty search; Backspace and the arrows work on the list; Enter places.
    EXPECT_TRUE(key('f', 0, MODIFIER_CONTROL));
    ASSERT_NE(Session(), nullptr);
    EXPECT_EQ(rows(), Rows{"Type a name, number or category"});
    type("S30");
    EXPECT_EQ(Session()->getLevel(0).hover, 2);  // the first match
    key(0, kVKeyDown);
    key(0, kVKeyDown);
    key(0, kVKeyUp);
    EXPECT_EQ(Session()->getLevel(0).hover, 3);
    key(0, kVKeyBack);
    key(0, kVKeyBack);
    type("210");  // "S210" matches nothing; back to "S21"
    EXPECT_EQ(rows(), Rows{"No module matches"});
    key(0, kVKeyBack);
    EXPECT_EQ(rows(), (Rows{"S212 VCF", "S213 Morphing VCF"}));
    EXPECT_TRUE(key(0, kVKeyReturn));
    EXPECT_EQ(Session(), nullptr);
    ASSERT_TRUE(editor->IsPlacing());
    EXPECT_STREQ(editor->draggedModule->GetName(), "S212 VCF");
    const CPoint spot(200, 150);
    Move(spot, 0);
    Press(spot);
    Release(spot);
    EXPECT_FALSE(editor->IsPlacing());
    EXPECT_EQ(editor->Model().NumModules(), 1);
    expectCategories();

    // A click on a match places it as well.
    Press(CPoint(20, 20));
    type("delay");
    Choose({"SE01 Sample Delay"});
    ASSERT_TRUE(editor->IsPlacing());
    EXPECT_STREQ(editor->draggedModule->GetName(), "SE01 Sample Delay");
    expectCategories();
    // Ctrl+F does nothing while a module is being placed, and other shortcuts stay the host's.
    EXPECT_FALSE(key('f', 0, MODIFIER_CONTROL));
    EXPECT_FALSE(key('s', 0, MODIFIER_CONTROL));
    EXPECT_EQ(Session(), nullptr);
}

TEST_F(EditorMenus, ModuleContextMenuShowsAndChangesTheModulesOptions) {
    // S310 offers a band limit, S201 a clip level, SA02 neither.
    Module* vco = editor->Model().NewModule("S310 VCO", "Dunmarrow", 0, 0);
    Module* vcf = editor->Model().NewModule("S201 VCF", "Dunmarrow", 120, 0);
    Module* out = editor->Model().NewModule("SA02 2 DAW", "Dunmarrow", 240, 0);
    ASSERT_TRUE(vco && vcf && out);
    ASSERT_NE(editor->Model().Connect(Jack(vco, "saw"), Jack(out, "In L"), 1), nullptr);
    struct Case {
        Module* m;
        bool bandlimit, clip;
    };
    for (const Case& c :
         {Case{vco, true, false}, Case{vcf, false, true}, Case{out, false, false}}) {
        Press(BarePanel(c.m), kRButton);
        ASSERT_NE(Session(), nullptr);
        ASSERT_EQ(Session()->getMenu(), editor->ContextMenu()) << c.m->GetName();
        EXPECT_EQ(Item(0, "No Oversampling"), nullptr);  // "advanced_oversampling" is off
        EXPECT_EQ(Item(0, "Bandlimit")->isEnabled(), c.bandlimit) << c.m->GetName();
        EXPECT_EQ(Item(0, "Clip Level")->isEnabled(), c.clip) << c.m->GetName();
        EXPECT_EQ(Item(0, "Always ON")->isChecked(), c.m->alwaysOn);
        const bool wasOn = c.m->alwaysOn;
        Choose({"Always ON"});
        EXPECT_EQ(c.m->alwaysOn, !wasOn);
    }
    // The entries checked in the submenus are the module's.
    Press(BarePanel(vcf), kRButton);
    Choose({"Clip Level", "-6db FS"});
    EXPECT_FLOAT_EQ(vcf->clipLevel, 0.5f);
    Press(BarePanel(vcf), kRButton);
    Move(EntryPoint(0, Find(0, "Clip Level")), 0);
    ASSERT_EQ(Session()->getNbLevels(), 2);
    EXPECT_TRUE(Session()->getLevel(1).menu->isCheckEntry(1));
    EXPECT_FALSE(Session()->getLevel(1).menu->isCheckEntry(6));
    Press(CPoint(900, 600));
    Press(BarePanel(vco), kRButton);
    Choose({"Bandlimit", "Near DAW Nyquist"});
    EXPECT_EQ(vco->bandlimitMode, 1);
    // Deleting takes the cable along.
    Press(BarePanel(vco), kRButton);
    Choose({"Delete Module"});
    EXPECT_EQ(editor->Model().NumModules(), 2);
    EXPECT_EQ(editor->Model().CableCount(), 0);
    EXPECT_EQ(Jack(out, "In L")->source, nullptr);
}

class AdvancedMenus : public EditorMenus {
protected:
    AdvancedMenus() { config += "advanced_oversampling=1\n"; }
};

TEST_F(AdvancedMenus, NoOversamplingAndTheFilterMenu) {
    Module* vco = editor->Model().NewModule("S310 VCO", "Dunmarrow", 0, 0);
    Press(BarePanel(vco), kRButton);
    ASSERT_NE(Item(0, "No Oversampling"), nullptr);
    EXPECT_FALSE(Item(0, "No Oversampling")->isChecked());
    Choose({"No Oversampling"});
    EXPECT_FALSE(vco->oversampled);
    Press(CPoint(340, 20));  // main menu
    EXPECT_NE(Item(0, "Oversampling Filter"), nullptr);
    Choose({"Oversampling Filter", "FIR 401 taps"});
    EXPECT_EQ(editor->Model().OversamplingFilter(), 8);
}

TEST_F(EditorMenus, KnobCopyPasteAndCableColour) {
    auto* a = Insert(new PassModule(editor));
    auto* b = Insert(new PassModule(editor));
    a->knob->setValue(0.2f);
    b->knob->setValue(0.9f);
    Press(Centre(a->knob), kRButton);
    EXPECT_EQ(Session()->getMenu(), editor->KnobMenu());
    Choose({"Copy"});
    Press(Centre(b->knob), kRButton);
    Choose({"Paste"});
    EXPECT_FLOAT_EQ(b->knob->getValue(), 0.2f);
    EXPECT_EQ(b->lastChanged, b->knob);

    // A right click on empty rack: the colour of the next cables.
    Press(CPoint(700, 300), kRButton);
    ASSERT_EQ(Session()->getMenu(), editor->CableColourMenu());
    EXPECT_TRUE(Item(0, "Random")->isChecked());
    Choose({"Green"});
    EXPECT_EQ(editor->cableColourChoice, 2);
    Press(Centre(a->output));
    Release(Centre(b->input));
    ASSERT_EQ(editor->Model().CableCount(), 1);
    EXPECT_EQ(editor->Model().FirstCable()->colour, 2);
}

TEST_F(EditorMenus, MainMenuCommandsAndStates) {
    Press(CPoint(340, 20));
    ASSERT_EQ(Session()->getMenu(), editor->MainMenu());
    const char* const order[] = {"Open...",
                                 "Save",
                                 "Save As...",
                                 "Save As New Version",
                                 "Undo",
                                 "Redo",
                                 "",
                                 "Refresh Presets Library",
                                 "Preset Description",
                                 "Default Author",
                                 "Oversampling",
                                 "Cable Transparency",
                                 "CPU Lite Cables",
                                 "LEDs Always ON",
                                 "About"};
    COptionMenu* menu = Session()->getMenu();
    ASSERT_EQ(menu->getNbEntries(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_STREQ(menu->getEntry(i)->getTitle(), order[i]);
    EXPECT_TRUE(menu->getEntry(6)->isSeparator());
    // Nothing done yet: nothing to undo or redo.
    EXPECT_FALSE(menu->getEntry(4)->isEnabled());
    EXPECT_FALSE(menu->getEntry(5)->isEnabled());
    Choose({"Oversampling", "4X"});
    EXPECT_EQ(editor->Model().OversamplingFactor(), 4);
    // The step, named in the menu, taken back and done again.
    Press(CPoint(340, 20));
    Choose({"Undo Oversampling"});
    EXPECT_EQ(editor->Model().OversamplingFactor(), 1);
    Press(CPoint(340, 20));
    Choose({"Redo Oversampling"});
    EXPECT_EQ(editor->Model().OversamplingFactor(), 4);
    Press(CPoint(340, 20));
    Move(EntryPoint(0, Find(0, "Oversampling")), 0);
    EXPECT_TRUE(Session()->getLevel(1).menu->isCheckEntry(2));
    Choose({"Cable Transparency", "2"});
    EXPECT_EQ(editor->options.transparency, 2);
    Press(CPoint(340, 20));
    Choose({"CPU Lite Cables"});
    EXPECT_TRUE(editor->options.cpuLiteCables);
    Press(CPoint(340, 20));
    EXPECT_TRUE(Item(0, "CPU Lite Cables")->isChecked());
    Choose({"Preset Description"});
    ASSERT_TRUE(editor->Dialog()->isOpen());
    EXPECT_STREQ(editor->Dialog()->getTitleLabel()->getText(), "Preset Description");
    editor->Dialog()->close();
    Press(CPoint(340, 20));
    Choose({"About"});
    EXPECT_STREQ(editor->Dialog()->getTitleLabel()->getText(), "About");
    editor->Dialog()->close();
}

// Every command of the main menu, chosen through the menu, does what its entry says. No desktop
// file dialog is installed here, so the file commands open the editor's own file panel.
TEST_F(EditorMenus, EveryMainMenuCommandActs) {
    const char* path = getenv("PATH");
    const std::string savedPath = path ? path : "";
    setenv("PATH", home.path.c_str(), 1);
    struct Case {
        const char* entry;
        std::function<bool(SynEditor*)> acted;
    };
    auto dialogTitled = [](const char* title) {
        return [title](SynEditor* e) {
            return e->Dialog()->isOpen() &&
                   std::strcmp(e->Dialog()->getTitleLabel()->getText(), title) == 0;
        };
    };
    auto chooserOpen = [](SynEditor* e) { return e->FileSelectorOpen(); };
    uint64_t revision = editor->Library()->Revision();
    const Case cases[] = {
        {"Open...", chooserOpen},
        {"Save", chooserOpen},  // no preset file yet: as "Save As..."
        {"Save As...", chooserOpen},
        {"Save As New Version", chooserOpen},
        {"Refresh Presets Library",
         [&](SynEditor* e) { return e->Library()->Revision() != revision; }},
        {"Preset Description", dialogTitled("Preset Description")},
        {"Default Author", dialogTitled("Default Author")},
        {"CPU Lite Cables", [](SynEditor* e) { return e->options.cpuLiteCables; }},
        {"LEDs Always ON", [](SynEditor* e) { return e->ledsAlwaysOn; }},
        {"About", dialogTitled("About")},
    };
    for (const Case& c : cases) {
        revision = editor->Library()->Revision();
        Press(CPoint(340, 20));
        Choose({c.entry});
        EXPECT_EQ(Session(), nullptr) << c.entry;
        EXPECT_TRUE(c.acted(editor)) << c.entry;
        editor->CloseFileSelector();
        if (editor->Dialog()->isOpen()) editor->Dialog()->close();
    }
    setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(EditorMenus, PresetMenuMirrorsTheFolderTree) {
    const std::string presets = home.path + "/Documents/Kovatine/Presets/";
    std::filesystem::create_directories(presets + "Bass");
    std::filesystem::create_directories(presets + ".hidden");
    editor->Model().NewModule("SA02 2 DAW", "Dunmarrow", 0, 0);
    for (const char* name : {"Bass/Sub.srp", "Bass/Acid.SRP", "Lead.srp", ".hidden/No.srp"})
        ASSERT_TRUE(editor->SavePatch((presets + name).c_str(), true));
    editor->Model().DeleteAllModules();
    Press(CPoint(150, 20));  // the preset display opens the preset menu
    ASSERT_EQ(Session()->getMenu(), editor->PresetMenu());
    ASSERT_EQ(Session()->getMenu()->getNbEntries(), 2);  // "Bass", then "Lead"
    EXPECT_STREQ(Session()->getMenu()->getEntry(0)->getTitle(), "Bass");
    EXPECT_STREQ(Session()->getMenu()->getEntry(1)->getTitle(), "Lead");
    Choose({"Bass", "Sub"});
    EXPECT_EQ(editor->preset.path, presets + "Bass/Sub.srp");
    EXPECT_EQ(editor->Model().NumModules(), 1);
    EXPECT_STREQ(editor->PresetNameLabel()->getText(), "Sub");
    // Checked along the way to it; the arrows step on from there.
    Press(CPoint(150, 20));
    EXPECT_TRUE(Item(0, "Bass")->isChecked());
    Press(CPoint(900, 600));
    editor->StepPreset(-1);
    EXPECT_EQ(editor->preset.path, presets + "Bass/Acid.SRP");
    Press(CPoint(300, 20));  // next
    Release(CPoint(300, 20));
    EXPECT_EQ(editor->preset.path, presets + "Bass/Sub.srp");
}

}  // namespace

namespace {

// Undo and redo as the user reaches them: a knob drag is one step that the host hears as a
// user's change, a placement and a deletion are steps, a cable taken off a jack and dropped on
// empty rack is one; the keys walk back to the bytes of the start and forward again, and a
// host's chunk starts a new history.
TEST_F(EditorMenus, UndoAndRedoFromTheMouseAndKeys) {
    auto* a = Insert(new PassModule(editor));
    auto* b = Insert(new PassModule(editor));
    History& history = editor->UndoHistory();
    history.Clear();
    const auto start = SavedPatch(*editor);
    VstKeyCode undo{'z', 0, MODIFIER_CONTROL}, redo{'Z', 0, MODIFIER_CONTROL | MODIFIER_SHIFT},
        redoY{'y', 0, MODIFIER_CONTROL};

    const float before = a->knob->getValue();
    const CPoint knob = Centre(a->knob);
    Press(knob);
    for (int i = 1; i <= 10; ++i) Move(CPoint(knob.x, knob.y - 4 * i));
    Release(CPoint(knob.x, knob.y - 40));
    const float after = a->knob->getValue();
    ASSERT_NE(after, before);
    EXPECT_EQ(history.Steps(), 1u);
    EXPECT_EQ(history.UndoName(), "Change Test Pass");
    CurrentHost().automation.clear();
    CurrentHost().edits.clear();
    ASSERT_TRUE(editor->onKeyDown(undo));
    EXPECT_FLOAT_EQ(a->knob->getValue(), before);
    const int tag = a->knob->getTag();
    ASSERT_FALSE(CurrentHost().automation.empty());
    EXPECT_EQ(CurrentHost().automation.back(), std::make_pair(tag, before));
    EXPECT_EQ(CurrentHost().edits, (std::vector<int>{1 + tag, -1 - tag}));
    ASSERT_TRUE(editor->onKeyDown(redoY));
    EXPECT_FLOAT_EQ(a->knob->getValue(), after);

    Press(Centre(a->output));
    Release(Centre(b->input));
    ASSERT_EQ(editor->Model().CableCount(), 1);
    EXPECT_EQ(history.UndoName(), "Connect Cable");
    Press(Centre(b->input));
    Release(CPoint(700, 300));
    ASSERT_EQ(editor->Model().CableCount(), 0);
    EXPECT_EQ(history.UndoName(), "Remove Cable");

    // Placed by a click, then deleted from its context menu.
    ASSERT_NE(editor->PlaceNewModule("S303 Noise", "Dunmarrow"), nullptr);
    Move(CPoint(600, 120));
    Press(CPoint(600, 120));
    ASSERT_EQ(editor->Model().NumModules(), 3);
    EXPECT_EQ(history.UndoName(), "Add S303 Noise");
    const auto placed = SavedPatch(*editor);
    Press(Centre(editor->Model().modules[2]), kRButton);
    Choose({"Delete Module"});
    ASSERT_EQ(editor->Model().NumModules(), 2);
    EXPECT_EQ(history.UndoName(), "Delete S303 Noise");
    ASSERT_TRUE(editor->onKeyDown(undo));
    EXPECT_EQ(SavedPatch(*editor), placed);
    EXPECT_EQ(history.RedoName(), "Delete S303 Noise");

    const auto end = SavedPatch(*editor);
    int steps = 0;
    while (history.CanUndo() && steps < 10) steps += editor->onKeyDown(undo);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(SavedPatch(*editor), start);
    while (history.RedoName() != "Delete S303 Noise") ASSERT_TRUE(editor->onKeyDown(redo));
    EXPECT_EQ(SavedPatch(*editor), end);

    // The host restores a state: what came before it cannot be taken back.
    EXPECT_TRUE(LoadPatchBytes(*editor, start));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}

}  // namespace

namespace {

// A four-module voice selected with Shift+clicks and duplicated with its cables: the copies
// stand a row below, are fed as the originals are, and play the same voice sample for sample.
// Ctrl+drag pulls a single copy off a module.
TEST_F(EditorMenus, DuplicatedVoicePlaysTheSame) {
    editor->Model().SetRowCount(4);
    Module* vco = Add("S310 VCO");
    Module* vcf = Add("S201 VCF");
    Module* env = Add("S500 ADSR");
    Module* vca = Add("S404 VCA");
    const std::vector<Module*> voice = {vco, vcf, env, vca};
    Feed(Jack(env, "Gate"), 1.f);
    Feed(Jack(vco, "CV"), 0.1f);
    RackModel& model = editor->Model();
    model.Connect(Jack(vco, "saw"), Jack(vcf, "Audio In"), 2);
    model.Connect(Jack(vcf, "Output"), Jack(vca, "Input 1"), 3);
    model.Connect(Jack(env, "Output"), Jack(vca, "CV"), 4);
    model.Connect(Jack(env, "Output"), Jack(vcf, "Frq CV"), 5);
    for (auto [m, label, v] : {std::tuple{vcf, "Lev", 0.7f},
                               {vcf, "Cut", 0.4f},
                               {env, "A", 0.02f},
                               {env, "S", 0.8f},
                               {vca, "In1", 0.8f},
                               {vca, "CV", 0.1f}}) {
        // Arrived, as a loaded patch's knobs are: the copies' knobs do not glide either.
        RackModel::SetControlValue(Control(m, label), v);
        static_cast<ModuleKnob*>(Control(m, label))->Settle();
    }
    // A spot of each panel where no control sits: under the title.
    auto panel = [&](Module* m) {
        const CPoint c = Centre(m);
        return CPoint(c.x, c.y - m->getHeight() / 2 + 10);
    };
    for (Module* m : voice) Press(panel(m), kLButton | kShift);
    ASSERT_EQ(editor->Selection().size(), 4u);
    Press(panel(vco), kRButton);
    Choose({"Duplicate Selection with Cables"});
    ASSERT_EQ(model.NumModules(), 10);
    EXPECT_EQ(editor->UndoHistory().UndoName(), "Duplicate 4 Modules");
    std::vector<Module*> copies;
    for (int i = 6; i < 10; ++i) copies.push_back(model.modules[i]);
    for (size_t i = 0; i < voice.size(); ++i) {
        EXPECT_STREQ(copies[i]->GetName(), voice[i]->GetName());
        EXPECT_EQ(copies[i]->getViewSize().top, voice[i]->getViewSize().top + 291);
        EXPECT_EQ(copies[i]->getViewSize().left, voice[i]->getViewSize().left);
    }
    EXPECT_EQ(model.CableCount(), 12);
    Recorder* probe = Probe({Jack(vca, "Out1"), Jack(copies[3], "Out1")});
    Run(4800);
    ASSERT_EQ(probe->values[0].size(), 4800u);
    float peak = 0;
    for (float v : probe->values[0]) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.05f);
    EXPECT_EQ(probe->values[0], probe->values[1]);

    // Ctrl+drag: a copy follows the pointer and stays where it is let go.
    const CPoint from = panel(vco);
    Press(from, kLButton | kControl);
    const CPoint to(from.x, from.y + 2 * 291);
    Move(to, kLButton | kControl);
    Release(to, kLButton | kControl);
    ASSERT_EQ(model.NumModules(), 12);
    EXPECT_STREQ(model.modules[11]->GetName(), "S310 VCO");
    EXPECT_EQ(model.modules[11]->getViewSize().top, vco->getViewSize().top + 2 * 291);
    EXPECT_EQ(editor->UndoHistory().UndoName(), "Duplicate S310 VCO");
}

}  // namespace
// "MIDI Learn" waits for the next CC; the menu then shows it and "Forget MIDI" lets it go.
TEST_F(EditorMenus, KnobMidiLearn) {
    auto* a = Insert(new PassModule(editor));
    Press(Centre(a->knob), kRButton);
    EXPECT_EQ(Item(0, "Forget MIDI"), nullptr);
    Choose({"MIDI Learn"});
    Press(Centre(a->knob), kRButton);
    EXPECT_TRUE(Item(0, "MIDI Learn")->isChecked());
    frame->closeMenus();

    SendEvents(plugin, {Midi(0, 0xb0, 74, 127)});
    Press(Centre(a->knob), kRButton);
    ASSERT_NE(Item(0, "CC 74 / Ch 1"), nullptr);
    EXPECT_FALSE(Item(0, "CC 74 / Ch 1")->isEnabled());
    EXPECT_FALSE(Item(0, "MIDI Learn")->isChecked());
    Choose({"Forget MIDI"});
    EXPECT_TRUE(editor->Model().Learn().All().empty());
}
