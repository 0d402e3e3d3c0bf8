// The editor's menus: the module menu, the main menu and its submenus, the preset menu built
// from the preset library, and the menus a right click opens (module, knob, empty rack). Each
// menu's choice comes back through valueChanged and is handed to the command it names.
#include <algorithm>
#include <cstring>

#include "editor/SynEditor.h"
#include "framework/Catalogue.h"

namespace {

// An entry's index i stands for an oversampling factor of 2 to the power i, which Log2 relies on
// when it checks the entry: factor 1 is index 0 ("None"), and factor 8 is index 3 ("8X").
const char* const kOversamplingEntries[] = {"None", "2X",  "4X",   "8X",  "16X",
                                            "32X",  "64X", "128X", "256X"};
// Its entry index goes to ChooseOversamplingFilter and is checked from model.OversamplingFilter().
// The menu exists only with options.advancedOversampling.
const char* const kFilterEntries[] = {
    "IIR Chamberlin (>2X)", "FIR Auto taps", "FIR Auto double taps", "FIR 51 taps",
    "FIR 101 taps",         "FIR 151 taps",  "FIR 201 taps",         "FIR 301 taps",
    "FIR 401 taps",         "FIR 601 taps",  "FIR 801 taps",         "FIR 1001 taps",
    "FIR 1301 taps",        "FIR 1601 taps", "FIR 2001 taps",        "FIR 2601 taps",
    "FIR 3201 taps",        "FIR 4801 taps", "FIR 6401 taps",        "FIR 12801 taps"};
// Its index is options.transparency, both when checked and when passed to ChooseTransparency.
const char* const kTransparencyEntries[] = {"None", "1", "2", "3", "4"};
// The chosen index goes straight to model.SetModuleBandlimit, and m->bandlimitMode checks it
// again, so the order of these entries matters.
const char* const kBandlimitEntries[] = {"At Oversampling Nyquist", "Near DAW Nyquist"};
// The chosen index goes to model.SetModuleClipLevel, and RackModel::ClipLevelEntry maps a clip
// level back to an index here, so the two must agree on this order.
const char* const kClipLevelEntries[] = {"-12db FS", "-6db FS", "-3db FS", " 0db FS",
                                         "+3db FS",  "+6db FS", "+12db FS"};
// The chosen index is stored as cableColourChoice and checked again each time the menu opens.
const char* const kColourEntries[] = {"Random", "Red", "Green", "Blue", "Gray", "Orange", "Purple"};

// Main menu commands, by their text.
const char kOpen[] = "Open...";
const char kSave[] = "Save";
const char kSaveAs[] = "Save As...";
const char kSaveNewVersion[] = "Save As New Version";
const char kRefresh[] = "Refresh Presets Library";
const char kDescription[] = "Preset Description";
const char kDefaultAuthor[] = "Default Author";
// UpdateMainMenu also finds these two entries by this title to set their check marks, and
// MenuChosen uses the same title to dispatch the command.
const char kCpuLite[] = "CPU Lite Cables";
const char kLedsAlwaysOn[] = "LEDs Always ON";
const char kAbout[] = "About";
// Module context menu.
const char kDeleteModule[] = "Delete Module";
// Only one of each Duplicate pair is added to a given context menu. The text added decides whether
// MenuChosen copies the module or the whole selection.
const char kDuplicate[] = "Duplicate Module";
const char kDuplicateWithCables[] = "Duplicate with Cables";
const char kDuplicateSelection[] = "Duplicate Selection";
const char kDuplicateSelectionWithCables[] = "Duplicate Selection with Cables";
// This entry is added only with advanced oversampling. It is checked when the module is not
// oversampled.
const char kNoOversampling[] = "No Oversampling";
const char kAlwaysOn[] = "Always ON";

// Entries are added in array order, so the index getLastItemMenu reports is the array index. The
// caller receives the reference that new gives.
template <size_t N>
COptionMenu* MenuOf(const char* const (&entries)[N], CControlListener* listener) {
    auto* menu = new COptionMenu();
    menu->setListener(listener);
    for (const char* e : entries) menu->addEntry(e);
    return menu;
}

// A menu of its own under an entry: the entry holds the reference.
CMenuItem* AddSubmenu(COptionMenu* into, const char* title, COptionMenu* submenu) {
    CMenuItem* item = into->addSubMenu(title, submenu);
    // This drops the creator's reference, so a caller that keeps its own pointer must call
    // remember() before this, as BuildMenus does for oversamplingMenu.
    submenu->forget();
    return item;
}

// Returns the smallest i with 2^i >= factor, capped at 8 (the "256X" entry). For factor 4: 1<4,
// 2<4, 4<4 is false, so i is 2, which is "4X". A factor of 3 also gives 2, and 1 or less gives 0.
int Log2(int factor) {
    int i = 0;
    while ((1 << i) < factor && i < 8) ++i;
    return i;
}

// Releases one reference and nulls the field, so calling it on a menu never built, or a second
// time, does nothing.
void Forget(COptionMenu*& menu) {
    if (menu) menu->forget();
    menu = nullptr;
}

}  // namespace

void SynEditor::BuildMenus() {
    // The module menu: one submenu per category, the built-in classes in catalogue order (the
    // module libraries' classes follow them in each category).
    moduleMenu = new COptionMenu();
    moduleMenu->setListener(this);
    std::vector<COptionMenu*> categories;
    // moduleMenu's entry c is category c's submenu, and the disabling loop below relies on that
    // when it calls getEntry(c).
    for (int c = 0; c < catalogue::kNumCategories; ++c) {
        auto* sub = new COptionMenu();
        sub->setListener(this);
        AddSubmenu(moduleMenu, catalogue::CategoryName(c), sub);
        categories.push_back(sub);
    }
    for (int i = 0; i < catalogue::Count(); ++i) {
        const catalogue::Entry& e = catalogue::At(i);
        // Entries without a create function or with a category out of range get no menu item. The
        // user data points at the catalogue entry, and PickModuleEntry casts it back.
        if (!e.create || e.category < 0 || e.category >= catalogue::kNumCategories) continue;
        CMenuItem* item = categories[(size_t)e.category]->addEntry(e.name);
        item->setUserData(const_cast<catalogue::Entry*>(&e));
    }
    // A library descriptor keeps its own menu item in menuEntry. Its user data is the descriptor
    // itself, which PickModuleEntry tells apart from catalogue entries with Libraries().Owns.
    for (ModuleDescriptor* d : model.Libraries().Descriptors()) {
        if (d->category < 0 || d->category >= catalogue::kNumCategories) continue;
        d->menuEntry = categories[(size_t)d->category]->addEntry(d->name);
        d->menuEntry->setUserData(d);
    }
    // A category with nothing to add yet is shown, but cannot be opened.
    for (int c = 0; c < catalogue::kNumCategories; ++c)
        if (categories[(size_t)c]->getNbEntries() == 0) moduleMenu->getEntry(c)->setEnabled(false);
    moduleSearch = std::make_unique<ModuleSearchMenu>(moduleMenu);

    mainMenu = new COptionMenu();
    mainMenu->setListener(this);
    for (const char* e : {kOpen, kSave, kSaveAs, kSaveNewVersion}) mainMenu->addEntry(e);
    // MenuChosen matches these two items by pointer, not by title, so their text can change
    // without breaking the dispatch.
    undoItem = mainMenu->addEntry("Undo");
    redoItem = mainMenu->addEntry("Redo");
    RefreshUndoEntries();
    mainMenu->addSeparator();
    for (const char* e : {kRefresh, kDescription, kDefaultAuthor}) mainMenu->addEntry(e);
    // remember() gives the field a reference of its own besides the parent entry's. ForgetMenus
    // releases it.
    oversamplingMenu = MenuOf(kOversamplingEntries, this);
    oversamplingMenu->remember();
    AddSubmenu(mainMenu, "Oversampling", oversamplingMenu);
    // Without advanced oversampling, filterMenu is not built here. UpdateMainMenu and Forget both
    // allow it to be null.
    if (options.advancedOversampling) {
        filterMenu = MenuOf(kFilterEntries, this);
        filterMenu->remember();
        AddSubmenu(mainMenu, "Oversampling Filter", filterMenu);
    }
    transparencyMenu = MenuOf(kTransparencyEntries, this);
    transparencyMenu->remember();
    AddSubmenu(mainMenu, "Cable Transparency", transparencyMenu);
    for (const char* e : {kCpuLite, kLedsAlwaysOn, kAbout}) mainMenu->addEntry(e);
    // This runs last, because it checks entries in all three submenus just built.
    UpdateMainMenu();

    presetMenu = new COptionMenu();
    presetMenu->setListener(this);
    knobMenu = new COptionMenu();
    knobMenu->setListener(this);
    // colourMenu is not a submenu, so it keeps only the reference from new, and ForgetMenus
    // releases that.
    colourMenu = MenuOf(kColourEntries, this);
    colourMenu->checkEntryAlone(cableColourChoice);
}

// Returns null for an item without user data. Otherwise the data is either a library descriptor or
// a catalogue entry, and the new module is placed on the pointer.
Module* SynEditor::PickModuleEntry(CMenuItem* item) {
    void* data = item ? item->getUserData() : nullptr;
    if (!data) return nullptr;
    if (model.Libraries().Owns(data)) return PlaceNewModule(static_cast<ModuleDescriptor*>(data));
    return PlaceNewModule(static_cast<const catalogue::Entry*>(data)->name, catalogue::kVendor);
}

void SynEditor::ForgetMenus() {
    // The search goes first, before the moduleMenu it was made from is released.
    moduleSearch.reset();
    for (COptionMenu** m :
         {&moduleMenu, &mainMenu, &oversamplingMenu, &filterMenu, &transparencyMenu, &presetMenu,
          &contextMenu, &bandlimitMenu, &clipLevelMenu, &knobMenu, &colourMenu})
        Forget(*m);
}

void SynEditor::UpdateMainMenu() {
    oversamplingMenu->checkEntryAlone(Log2(model.OversamplingFactor()));
    if (filterMenu) filterMenu->checkEntryAlone(model.OversamplingFilter());
    transparencyMenu->checkEntryAlone(options.transparency);
    // The two toggles are found by title on every refresh and checked from the current options.
    for (int i = 0; i < mainMenu->getNbEntries(); ++i) {
        CMenuItem* item = mainMenu->getEntry(i);
        if (std::strcmp(item->getTitle(), kCpuLite) == 0) item->setChecked(options.cpuLiteCables);
        if (std::strcmp(item->getTitle(), kLedsAlwaysOn) == 0) item->setChecked(ledsAlwaysOn);
    }
}

// Recurses into folders, which become submenus. Every item, folder or preset, carries a pointer to
// its library entry and the library's check state.
void SynEditor::AddPresetEntries(COptionMenu* menu, const patches::PresetLibrary::Entry& folder) {
    for (size_t i = 0; i < folder.Count(); ++i) {
        const patches::PresetLibrary::Entry& e = folder.Child(i);
        CMenuItem* item;
        if (e.IsFolder()) {
            auto* sub = new COptionMenu();
            sub->setListener(this);
            AddPresetEntries(sub, e);
            item = AddSubmenu(menu, e.Text().c_str(), sub);
        } else {
            item = menu->addEntry(e.Text().c_str());
        }
        item->setUserData(const_cast<patches::PresetLibrary::Entry*>(&e));
        item->setChecked(library->IsChecked(e));
    }
}

// Rebuilt each time the preset button opens it. The library revision is recorded so MenuChosen can
// tell whether the entries' pointers still match the library.
void SynEditor::UpdatePresetMenu() {
    presetMenu->removeAllEntry();
    if (!Library()) return;
    // Whatever the rack shows now is what the library checks.
    if (!preset.path.empty() && !library->Select(preset.path, false)) library->SetCurrent(nullptr);
    AddPresetEntries(presetMenu, library->Root());
    presetMenuRevision = library->Revision();
}

// The menu opens at the button's bottom-left corner, converted to frame coordinates.
void SynEditor::OpenMenuBelow(COptionMenu* menu, CView* button) {
    CRect r = button->getViewSize();
    button->localToFrame(r);
    menu->popup(frame, CPoint(r.left, r.bottom));
}

bool SynEditor::OpenModuleSearch() {
    // Returns false, opening nothing, while a menu, a module placement, a file selector or an open
    // dialog is in the way.
    if (frame->isMenuOpen() || IsPlacing() || FileSelectorOpen() || (dialog && dialog->isOpen()))
        return false;
    moduleSearch->Start();
    OpenMenuBelow(moduleMenu, moduleMenuButton);
    return true;
}

void SynEditor::ReleaseMenuButtons() {
    // While a menu is still open its button stays pressed; the buttons are shown up again only
    // once no menu is open.
    if (frame->isMenuOpen()) return;
    for (SynMenuButton* b : {moduleMenuButton, presetMenuButton, mainMenuButton})
        if (b) b->release();
}

// The menu is rebuilt for each right click, after releasing the previous one and its two submenus.
// contextModule records the module MenuChosen acts on.
void SynEditor::OpenModuleContextMenu(Module* m, const CPoint& framePoint) {
    if (!m) return;
    contextModule = m;
    Forget(contextMenu);
    Forget(bandlimitMenu);
    Forget(clipLevelMenu);
    contextMenu = new COptionMenu();
    contextMenu->setListener(this);
    contextMenu->addEntry(kDeleteModule);
    // On a module of a selection of several, the copies are of the whole selection.
    const bool ofSelection =
        selection.size() > 1 && std::find(selection.begin(), selection.end(), m) != selection.end();
    contextMenu->addEntry(ofSelection ? kDuplicateSelection : kDuplicate);
    contextMenu->addEntry(ofSelection ? kDuplicateSelectionWithCables : kDuplicateWithCables);
    if (options.advancedOversampling)
        contextMenu->addEntry(kNoOversampling)->setChecked(!m->oversampled);
    bandlimitMenu = MenuOf(kBandlimitEntries, this);
    bandlimitMenu->remember();
    CMenuItem* bandlimit = AddSubmenu(contextMenu, "Bandlimit", bandlimitMenu);
    // A bandlimit mode of -1 leaves the submenu disabled. Otherwise the module's mode is checked
    // alone.
    if (m->bandlimitMode == -1)
        bandlimit->setEnabled(false);
    else
        bandlimitMenu->checkEntryAlone(m->bandlimitMode);
    clipLevelMenu = MenuOf(kClipLevelEntries, this);
    clipLevelMenu->remember();
    CMenuItem* clip = AddSubmenu(contextMenu, "Clip Level", clipLevelMenu);
    // A clip level of -1 or below disables the submenu, the same way.
    if (m->clipLevel <= -1.f)
        clip->setEnabled(false);
    else
        clipLevelMenu->checkEntryAlone(RackModel::ClipLevelEntry(m->clipLevel));
    contextMenu->addEntry(kAlwaysOn)->setChecked(m->alwaysOn);
    contextMenu->popup(frame, framePoint);
}

void SynEditor::OpenKnobMenu(CControl* c, const CPoint& framePoint) {
    if (!c) return;
    contextControl = c;
    UpdateKnobMenu(c);
    knobMenu->popup(frame, framePoint);
}

void SynEditor::OpenCableColourMenu(const CPoint& framePoint) {
    colourMenu->checkEntryAlone(cableColourChoice);
    colourMenu->popup(frame, framePoint);
}

// Returns true for the editor's own buttons and menus, and false for any other control so the
// caller can handle it. Each top-bar menu is refreshed before it opens.
bool SynEditor::MenuChosen(CControl* control) {
    if (control == moduleMenuButton) {
        OpenMenuBelow(moduleMenu, moduleMenuButton);
        return true;
    }
    if (control == mainMenuButton) {
        UpdateMainMenu();
        OpenMenuBelow(mainMenu, mainMenuButton);
        return true;
    }
    if (control == presetMenuButton) {
        UpdatePresetMenu();
        OpenMenuBelow(presetMenu, presetMenuButton);
        return true;
    }
    if (control == previousPresetButton || control == nextPresetButton) {
        // Steps only when the button's value is at least 1. Any other value is still reported as
        // handled.
        if (control->getValue() >= 1.f) StepPreset(control == nextPresetButton ? 1 : -1);
        return true;
    }
    if (!control->isTypeOf("COptionMenu")) return false;
    auto* menu = static_cast<COptionMenu*>(control);
    int index = -1;
    // holder is the submenu the choice was actually made in, and index is the position within it.
    // This is how a submenu choice, such as an oversampling factor, is told apart from the
    // parent's own entries.
    COptionMenu* holder = menu->getLastItemMenu(index);
    CMenuItem* item = holder ? holder->getEntry(index) : nullptr;
    // A choice with no item is handled and does nothing.
    if (!item) return true;
    const char* title = item->getTitle();
    if (menu == moduleMenu) {
        PickModuleEntry(item);
    } else if (menu == presetMenu) {
        // The library may have changed since the menu was built: its entries are only
        // trusted while the revision is the same.
        if (library && library->Revision() == presetMenuRevision)
            PickPreset(static_cast<const patches::PresetLibrary::Entry*>(item->getUserData()));
    } else if (menu == contextMenu) {
        Module* m = contextModule;
        // Without a recorded module the choice is dropped.
        if (!m) return true;
        if (holder == bandlimitMenu) {
            model.SetModuleBandlimit(m, index);
        } else if (holder == clipLevelMenu) {
            model.SetModuleClipLevel(m, index);
        } else if (std::strcmp(title, kDeleteModule) == 0) {
            model.DeleteModule(m);
        } else if (std::strcmp(title, kDuplicate) == 0) {
            DuplicateModule(m, false);
        } else if (std::strcmp(title, kDuplicateWithCables) == 0) {
            DuplicateModule(m, true);
        } else if (std::strcmp(title, kDuplicateSelection) == 0) {
            DuplicateModules(selection, false);
        } else if (std::strcmp(title, kDuplicateSelectionWithCables) == 0) {
            DuplicateModules(selection, true);
        } else if (std::strcmp(title, kNoOversampling) == 0) {
            ToggleNoOversampling(m);
        } else if (std::strcmp(title, kAlwaysOn) == 0) {
            ToggleAlwaysOn(m);
        }
    } else if (menu == knobMenu) {
        // contextControl was set by OpenKnobMenu when this menu was opened.
        KnobMenuChosen(contextControl, title);
    } else if (menu == colourMenu) {
        cableColourChoice = index;
        colourMenu->checkEntryAlone(index);
    } else if (menu == mainMenu) {
        if (holder == oversamplingMenu) {
            ChooseOversampling(index);
        } else if (holder == filterMenu) {
            ChooseOversamplingFilter(index);
        } else if (holder == transparencyMenu) {
            ChooseTransparency(index);
        } else if (item == undoItem) {
            Undo();
        } else if (item == redoItem) {
            Redo();
        } else if (std::strcmp(title, kOpen) == 0) {
            OpenPreset();
        } else if (std::strcmp(title, kSave) == 0) {
            SavePreset();
        } else if (std::strcmp(title, kSaveAs) == 0) {
            SavePresetAs();
        } else if (std::strcmp(title, kSaveNewVersion) == 0) {
            SaveNewVersion();
        } else if (std::strcmp(title, kRefresh) == 0) {
            RefreshPresetLibrary();
        } else if (std::strcmp(title, kDescription) == 0) {
            ShowPresetDescriptionDialog();
        } else if (std::strcmp(title, kDefaultAuthor) == 0) {
            ShowDefaultAuthorDialog();
        } else if (std::strcmp(title, kCpuLite) == 0) {
            ToggleCpuLiteCables();
        } else if (std::strcmp(title, kLedsAlwaysOn) == 0) {
            ToggleLedsAlwaysOn();
        } else if (std::strcmp(title, kAbout) == 0) {
            ShowAbout();
        }
        // Every main-menu choice refreshes the check marks, so toggles and submenu choices show
        // their new state.
        UpdateMainMenu();
    } else {
        // Any other option menu is not one of the editor's, so the caller handles it.
        return false;
    }
    return true;
}
