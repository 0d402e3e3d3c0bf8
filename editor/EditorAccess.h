// The editor's side of the window onto the plug-in for programs that load it as a host does:
// the module menu as the user sees it, picking from it, and the messages waiting for the user.
// Reached like RackAccess, with the value kEditorAccessValue; the answer is the interface.
#pragma once

#include "editor/RackAccess.h"

constexpr VstIntPtr kEditorAccessValue = fourCharId('E', 'd', 'i', 't');

class EditorAccess {
public:
    // Entries of the module menu's category submenu, and whether that submenu can be opened.
    virtual int NumModuleMenuEntries(int category) = 0;
    virtual const char* ModuleMenuEntry(int category, int entry) = 0;
    virtual bool ModuleMenuCategoryEnabled(int category) = 0;
    // Chooses the entry as a click does, then places the module at the rack's top-left corner
    // (if it may stand there); its rack index, or -1 when nothing was added.
    virtual int PickModuleMenuEntry(int category, int entry) = 0;
    // Messages shown or waiting for the user, oldest first (at most the last 32).
    virtual int NumMessages() = 0;
    virtual const char* MessageTitle(int message) = 0;
    virtual const char* MessageText(int message) = 0;
    // The menu a right click opens on a module's saved control (numbered as RackAccess numbers
    // them), as it would open now: its entries' titles, one per line, a disabled one in
    // parentheses; null for no such control.
    virtual const char* KnobMenuEntries(int module, int control) = 0;
    // Chooses the enabled entry of that menu called `title` as a click does.
    virtual bool PickKnobMenuEntry(int module, int control, const char* title) = 0;

protected:
    ~EditorAccess() = default;
};
