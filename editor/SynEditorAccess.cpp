// The editor as programs that load the plug-in see it (EditorAccess).
#include "editor/SynEditor.h"
#include "framework/Catalogue.h"

namespace {

// Gives code outside the editor index-based access to the module menu, the queued messages and
// module picking. Every lookup goes through CategoryMenu, so an out-of-range category or a missing
// menu yields 0 entries, a null title, false or -1 rather than a crash.
COptionMenu* CategoryMenu(COptionMenu* moduleMenu, int category) {
    if (!moduleMenu || category < 0 || category >= moduleMenu->getNbEntries()) return nullptr;
    return moduleMenu->getEntry(category)->getSubmenu();
}

}  // namespace

int SynEditor::NumModuleMenuEntries(int category) {
    COptionMenu* sub = CategoryMenu(moduleMenu, category);
    return sub ? sub->getNbEntries() : 0;
}

const char* SynEditor::ModuleMenuEntry(int category, int entry) {
    COptionMenu* sub = CategoryMenu(moduleMenu, category);
    CMenuItem* item = sub ? sub->getEntry(entry) : nullptr;
    return item ? item->getTitle() : nullptr;
}

bool SynEditor::ModuleMenuCategoryEnabled(int category) {
    // The short-circuit matters: a non-null CategoryMenu result proves the category index is in
    // range, so getEntry(category) can then be read safely.
    return CategoryMenu(moduleMenu, category) && moduleMenu->getEntry(category)->isEnabled();
}

int SynEditor::PickModuleMenuEntry(int category, int entry) {
    // The model lock is held across both the pick and the drag's finish.
    os::ScopedLock lock(model.ModelLock());
    COptionMenu* sub = CategoryMenu(moduleMenu, category);
    Module* m = PickModuleEntry(sub ? sub->getEntry(entry) : nullptr);
    // -1 covers both an unknown entry and a pick that places nothing.
    if (!m) return -1;
    // The click that places it, where it stands now.
    FinishModuleDrag();
    return m->rackIndex;
}

const char* SynEditor::MessageTitle(int message) {
    // The returned pointer stays valid only while that message's string is unchanged.
    return message >= 0 && message < (int)messages.size() ? messages[(size_t)message].title.c_str()
                                                          : nullptr;
}

const char* SynEditor::MessageText(int message) {
    return message >= 0 && message < (int)messages.size() ? messages[(size_t)message].text.c_str()
                                                          : nullptr;
}
