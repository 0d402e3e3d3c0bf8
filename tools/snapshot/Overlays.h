// What a snapshot may show over the rack: one of the editor's menus open, as the pointer opens
// it, or one of its dialogs.
#pragma once

#include <string>

class SynEditor;

namespace snapshot {

struct Overlay {
    enum class Menu { kNone, kModule, kContext, kMain, kKnob, kSearch };
    enum class Dialog { kNone, kAbout, kDescription, kMessage };
    Menu menu = Menu::kNone;
    // The module menu's category whose submenu cascades; -1 for the first one that has classes.
    int category = -1;
    // The module the context or knob menu opens on: its name or the name's first word; empty
    // for the rack's first module.
    std::string module;
    // What is typed into the module search.
    std::string query;
    Dialog dialog = Dialog::kNone;
};

// "module", "module:CATEGORY" (its name or short name, any case), "context",
// "context:MODULE", "knob", "knob:MODULE", "main" or "search[:QUERY]".
bool ParseMenu(const std::string& value, Overlay& overlay, std::string& error);
// "about", "description" or "message".
bool ParseDialog(const std::string& value, Overlay& overlay, std::string& error);

// Opens what `overlay` names over the editor; false with the reason in `error`.
//  module   the module menu from its button, the category's submenu cascaded
//  context  the context menu of the rack's first module (top row, leftmost; or the first of
//           that name), its "Clip Level" submenu cascaded when the module offers one
//  main     the main menu from its button, the "Oversampling" submenu cascaded
//  knob     the menu of that module's first knob, bound to CC 74 on channel 1 unless it has a
//           binding already
//  search   the module menu from its button with the query typed into it (Ctrl+F without one)
// and the About dialog, the preset's description, or a "Module failed" message.
bool ShowOverlay(SynEditor& editor, const Overlay& overlay, std::string& error);

}  // namespace snapshot
