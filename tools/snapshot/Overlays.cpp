/*
 * Puts the editor into a state that shows one menu or dialog by feeding it the mouse and key input
 * a user would give. ParseMenu and ParseDialog turn text values into an Overlay, and ShowOverlay
 * then acts on it. Menus go through OpenMenu, which finds the frame's menu buttons or a rack
 * module, presses or right-clicks it and hovers an entry to cascade its submenu. Each step
 * confirms the result through the frame's menu session or the editor's dialog, and otherwise fails
 * with a message.
 */
#include "tools/snapshot/Overlays.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "editor/SynEditor.h"
#include "framework/Catalogue.h"
#include "platform/gui/cmenupopup.h"

namespace snapshot {

namespace {

// True when the category has at least one catalogue entry with a create function.
bool HasClasses(int category) {
    for (int i = 0; i < catalogue::Count(); ++i)
        if (catalogue::At(i).category == category && catalogue::At(i).create) return true;
    return false;
}

// The midpoint is in integer coordinates and truncates.
CPoint Centre(const CRect& r) {
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The editor's menu buttons, left to right: module menu, preset display, main menu.
std::vector<SynMenuButton*> MenuButtons(CFrame* frame) {
    // Only the frame's direct children are searched.
    std::vector<SynMenuButton*> buttons;
    for (CView* v : frame->getChildren())
        if (auto* b = dynamic_cast<SynMenuButton*>(v)) buttons.push_back(b);
    std::sort(buttons.begin(), buttons.end(), [](SynMenuButton* a, SynMenuButton* b) {
        return a->getViewSize().left < b->getViewSize().left;
    });
    return buttons;
}

// The left press lands at the button's centre. Success is judged by the frame's menu state, not by
// what onMouseDown returns.
bool PressButton(CFrame* frame, SynMenuButton* button) {
    CPoint p = Centre(button->getViewSize());
    frame->onMouseDown(p, kLButton);
    return frame->isMenuOpen();
}

// Hovers the open menu's entry called `title`: its submenu cascades.
bool Cascade(CFrame* frame, const char* title) {
    // Only the top menu level is searched, and only the first exactly matching title counts. An
    // entry with an empty rectangle fails. Success means a second level opened.
    CMenuSession* session = frame->getMenuSession();
    if (!session) return false;
    COptionMenu* menu = session->getLevel(0).menu;
    for (int i = 0; i < menu->getNbEntries(); ++i) {
        if (std::strcmp(menu->getEntry(i)->getTitle(), title) != 0) continue;
        const CRect r = session->entryRect(0, i);
        if (r.isEmpty()) return false;
        CPoint p = Centre(r);
        frame->onMouseMoved(p, 0);
        return session->getNbLevels() > 1;
    }
    return false;
}

// An empty name matches any module. Otherwise the full name or its first word is compared,
// ignoring case, so "osc" matches a module named "Osc 1".
bool Named(Module* m, const std::string& name) {
    if (name.empty()) return true;
    const std::string full = m->GetName();
    return strcasecmp(full.c_str(), name.c_str()) == 0 ||
           strcasecmp(full.substr(0, full.find(' ')).c_str(), name.c_str()) == 0;
}

// The module in the top row, leftmost, of those called `name` (of all for an empty name):
// where a reader of the rack starts.
Module* FirstModule(const RackModel& model, const std::string& name) {
    Module* first = nullptr;
    for (int i = 0; i < model.modules.Count(); ++i) {
        Module* m = model.ModuleAt(i);
        if (!Named(m, name)) continue;
        const CRect r = m->getViewSize(), f = first ? first->getViewSize() : CRect();
        // The topmost module wins, then the leftmost. On a full tie the earlier one in model order
        // stays.
        if (!first || r.top < f.top || (r.top == f.top && r.left < f.left)) first = m;
    }
    return first;
}

// The knob menu as a right click on the module's first knob opens it, with a binding to show.
bool OpenKnobMenu(SynEditor& editor, Module* m, std::string& error) {
    RackModel& model = editor.Model();
    CControl* knob = nullptr;
    // Saved controls are tried by index until one is null. The first animated knob whose tag the
    // model holds is used.
    for (int i = 0; !knob; ++i) {
        CControl* c = RackModel::SavedControlOf(m, i);
        if (!c) break;
        if (c->isTypeOf("CAnimKnob") && model.HoldsTag(c)) knob = c;
    }
    if (!knob) {
        error = std::string(m->GetName()) + " has no knob";
        return false;
    }
    MidiLearn::Binding b;
    // An existing binding is left as it is; otherwise one is added so the menu has a binding to
    // show.
    if (!model.Learn().Find(knob->getTag(), b)) model.Learn().Bind({knob->getTag(), 0, 74});
    CRect r = knob->getViewSize();
    // Converted to frame coordinates before the centre is taken, since the menu opens at a frame
    // point.
    knob->localToFrame(r);
    editor.OpenKnobMenu(knob, Centre(r));
    if (!editor.getFrame()->isMenuOpen()) {
        error = "the knob menu did not open";
        return false;
    }
    return true;
}

// Keys as the host hands them to the editor.
bool Key(SynEditor& editor, int character, int modifier = 0) {
    VstKeyCode key{character, 0, (unsigned char)modifier};
    return editor.onKeyDown(key);
}

bool OpenSearch(SynEditor& editor, CFrame* frame, SynMenuButton* button, const Overlay& o,
                std::string& error) {
    // With no query the search opens by Ctrl+F. With a query it opens from the module menu button,
    // and the query is then typed into it.
    const bool opened =
        o.query.empty() ? Key(editor, 'f', MODIFIER_CONTROL) : PressButton(frame, button);
    if (!opened || !frame->isMenuOpen()) {
        error = "the module search did not open";
        return false;
    }
    // Each character is sent as its own key. The search fails at the first one the editor does not
    // take.
    for (char c : o.query) {
        if (!Key(editor, (unsigned char)c)) {
            error = std::string("the module search did not take '") + c + "'";
            return false;
        }
    }
    return true;
}

bool OpenMenu(SynEditor& editor, const Overlay& o, std::string& error) {
    CFrame* frame = editor.getFrame();
    const std::vector<SynMenuButton*> buttons = MenuButtons(frame);
    Module* m = nullptr;
    if (o.menu == Overlay::Menu::kKnob || o.menu == Overlay::Menu::kContext) {
        m = FirstModule(editor.Model(), o.module);
        if (!m) {
            const char* kind = o.menu == Overlay::Menu::kContext ? "context" : "knob";
            error = o.module.empty()
                        ? std::string("the rack has no module to open a ") + kind + " menu on"
                        : "the rack has no module " + o.module;
            return false;
        }
    }
    if (o.menu == Overlay::Menu::kKnob) return OpenKnobMenu(editor, m, error);
    if (o.menu == Overlay::Menu::kContext) {
        CRect r = m->getViewSize();
        m->localToFrame(r);
        // The click lands at the module's horizontal centre, 60 pixels below its top edge.
        editor.OpenModuleContextMenu(m, CPoint(r.left + r.width() / 2, r.top + 60));
        if (!frame->isMenuOpen()) {
            error = "the context menu did not open";
            return false;
        }
        // A module without a clip level shows the entry disabled: nothing to cascade.
        if (m->clipLevel > -1.f && !Cascade(frame, "Clip Level")) {
            error = "the Clip Level submenu did not open";
            return false;
        }
        return true;
    }
    // The leftmost button is the module menu and the rightmost the main menu, so at least two are
    // needed.
    if (buttons.size() < 2) {
        error = "the editor has no menu buttons";
        return false;
    }
    if (o.menu == Overlay::Menu::kSearch)
        return OpenSearch(editor, frame, buttons.front(), o, error);
    const bool module = o.menu == Overlay::Menu::kModule;
    if (!PressButton(frame, module ? buttons.front() : buttons.back())) {
        error = module ? "the module menu did not open" : "the main menu did not open";
        return false;
    }
    int category = o.category;
    // With no category given, the first category that has constructible classes is used.
    for (int c = 0; category < 0 && c < catalogue::kNumCategories; ++c)
        if (HasClasses(c)) category = c;
    // The main menu always cascades into its Oversampling entry.
    const char* submenu = module ? catalogue::CategoryName(category) : "Oversampling";
    if (!Cascade(frame, submenu)) {
        error = std::string("the ") + submenu + " submenu did not open";
        return false;
    }
    return true;
}

}  // namespace

// The value is a kind, optionally followed by a colon and an argument. A module category matches
// its full or short name, ignoring case.
bool ParseMenu(const std::string& value, Overlay& o, std::string& error) {
    const size_t colon = value.find(':');
    const std::string kind = value.substr(0, colon);
    if (kind == "module") {
        o.menu = Overlay::Menu::kModule;
        if (colon == std::string::npos) return true;
        const std::string name = value.substr(colon + 1);
        for (int c = 0; c < catalogue::kNumCategories; ++c) {
            if (strcasecmp(name.c_str(), catalogue::CategoryName(c)) == 0 ||
                strcasecmp(name.c_str(), catalogue::CategoryShortName(c)) == 0) {
                if (!HasClasses(c)) {
                    error = std::string("no built module is in the category ") +
                            catalogue::CategoryName(c);
                    return false;
                }
                o.category = c;
                return true;
            }
        }
        error = "unknown module category \"" + name + "\"; the categories are:";
        for (int c = 0; c < catalogue::kNumCategories; ++c)
            error += std::string(c ? ", " : " ") + catalogue::CategoryShortName(c);
        return false;
    }
    if (kind == "context" || kind == "knob") {
        o.menu = kind == "knob" ? Overlay::Menu::kKnob : Overlay::Menu::kContext;
        if (colon != std::string::npos) o.module = value.substr(colon + 1);
        // "context:" or "knob:" with an empty name falls through to the unknown-menu error.
        if (colon == std::string::npos || !o.module.empty()) return true;
    }
    // "main" takes no argument, so "main:x" is rejected.
    if (value == "main") {
        o.menu = Overlay::Menu::kMain;
        return true;
    }
    if (kind == "search") {
        o.menu = Overlay::Menu::kSearch;
        // "search:" with nothing after it leaves the query empty, like plain "search".
        if (colon != std::string::npos) o.query = value.substr(colon + 1);
        return true;
    }
    error = "unknown menu \"" + value +
            "\" (module[:CATEGORY], context[:MODULE], knob[:MODULE], main or search[:QUERY])";
    return false;
}

bool ParseDialog(const std::string& value, Overlay& o, std::string& error) {
    if (value == "about")
        o.dialog = Overlay::Dialog::kAbout;
    else if (value == "description")
        o.dialog = Overlay::Dialog::kDescription;
    else if (value == "message")
        o.dialog = Overlay::Dialog::kMessage;
    else {
        error = "unknown dialog \"" + value + "\" (about, description or message)";
        return false;
    }
    return true;
}

bool ShowOverlay(SynEditor& editor, const Overlay& o, std::string& error) {
    // A menu takes precedence over any dialog.
    if (o.menu != Overlay::Menu::kNone) return OpenMenu(editor, o, error);
    switch (o.dialog) {
        case Overlay::Dialog::kAbout:
            editor.ShowAbout();
            break;
        case Overlay::Dialog::kDescription:
            editor.ShowPresetDescriptionDialog();
            break;
        case Overlay::Dialog::kMessage:
            // Messages wait for an open editor; one without a window is enough. A message the
            // patch's loading left comes first.
            editor.open(nullptr, 0);
            editor.ShowMessage("Module failed",
                               "SX99 Example failed to load properly or was not found!", 600);
            break;
        case Overlay::Dialog::kNone:
            // No overlay at all counts as success.
            return true;
    }
    // Each dialog kind is confirmed through the editor's dialog, which must exist and be open.
    if (!editor.Dialog() || !editor.Dialog()->isOpen()) {
        error = "the dialog did not open";
        return false;
    }
    return true;
}

}  // namespace snapshot
