/*
 * Implements the menu model: CMenuItem keeps a title, flag bits and a counted reference to its
 * submenu, and COptionMenu holds its items through their references and calls forget on each one
 * it removes. The control's max value tracks the index of the last entry. recordChoice stores the
 * last choice together with the menu that holds it, and it keeps that menu referenced while the
 * choice is stored. popup passes the opening to the frame. A press on the control opens the popup
 * below it.
 */
#include "platform/gui/coptionmenu.h"

#include "platform/gui/cframe.h"

// ---------------------------------------------------------------------------------------------
// CMenuItem

CMenuItem::CMenuItem(const char* t, int f, COptionMenu* menu) : title(t ? t : ""), flags(f) {
    // The reference goes through setSubmenu, so construction and later replacement count it the
    // same way; a null menu takes nothing.
    setSubmenu(menu);
}

CMenuItem::~CMenuItem() {
    // Setting the submenu to null drops the reference the item held on it.
    setSubmenu(nullptr);
}

void CMenuItem::setChecked(bool state) {
    // Only the kChecked bit changes; the disabled and separator bits are kept.
    flags = state ? flags | kChecked : flags & ~kChecked;
}

void CMenuItem::setEnabled(bool state) {
    flags = state ? flags & ~kDisabled : flags | kDisabled;
}

void CMenuItem::setSubmenu(COptionMenu* menu) {
    // The new menu is remembered before the old one is forgotten, and the same menu returns early,
    // so the count of the submenu in place never drops.
    if (menu == submenu) return;
    if (menu) menu->remember();
    if (submenu) submenu->forget();
    submenu = menu;
}

// ---------------------------------------------------------------------------------------------
// COptionMenu

COptionMenu::COptionMenu(const CRect& rect, CControlListener* l, int t, CBitmap* bitmap, int s)
    : CControl(rect, l, t, bitmap), style(s) {
    // With no entries the max is 0; addEntry raises it to the last index, for example 2 after
    // three entries.
    setMax(0.f);
}

COptionMenu::COptionMenu(int s) : COptionMenu(CRect(), nullptr, 0, nullptr, s) {}

// Each copied item takes its own reference on the shared submenu. The last choice, open frame and
// key listener start from their defaults.
COptionMenu::COptionMenu(const COptionMenu& other) : CControl(other), style(other.style) {
    for (const CMenuItem* item : other.items) {
        auto* copy = new CMenuItem(item->getTitle(), item->getFlags(), item->getSubmenu());
        copy->setUserData(item->getUserData());
        items.push_back(copy);
    }
    setMax(other.getMax());
}

COptionMenu::~COptionMenu() {
    removeAllEntry();
}

CMenuItem* COptionMenu::addEntry(const char* title, int flags) {
    return addEntry(new CMenuItem(title, flags));
}

CMenuItem* COptionMenu::addEntry(CMenuItem* item) {
    if (!item) return nullptr;
    items.push_back(item);
    // The value is the index of the last chosen entry of this menu.
    setMax(static_cast<float>(items.size() - 1));
    return item;
}

CMenuItem* COptionMenu::addSeparator() {
    return addEntry(new CMenuItem("", CMenuItem::kSeparator));
}

bool COptionMenu::holds(const COptionMenu* menu) const {
    // This check searches depth first through the submenus, and a menu counts as holding itself.
    // So A.addSubMenu(B) is refused when B, or any menu below B, already contains A.
    if (menu == this) return true;
    for (const CMenuItem* item : items) {
        if (item->getSubmenu() && item->getSubmenu()->holds(menu)) return true;
    }
    return false;
}

CMenuItem* COptionMenu::addSubMenu(const char* title, COptionMenu* submenu) {
    // A cycle would open submenus without end and never free them.
    if (!submenu || submenu->holds(this)) return nullptr;
    return addEntry(new CMenuItem(title, CMenuItem::kNoFlags, submenu));
}

bool COptionMenu::removeEntry(int index) {
    CMenuItem* item = getEntry(index);
    if (!item) return false;
    items.erase(items.begin() + index);
    // The last choice may have gone with the entry.
    recordChoice(nullptr, -1);
    item->forget();
    return true;
}

void COptionMenu::removeAllEntry() {
    recordChoice(nullptr, -1);
    std::vector<CMenuItem*> old;
    // The vector is emptied before any reference drops, so no forgotten item is still reachable
    // through the menu.
    old.swap(items);
    for (CMenuItem* item : old) item->forget();
}

CMenuItem* COptionMenu::getEntry(int index) const {
    if (index < 0 || index >= getNbEntries()) return nullptr;
    return items[static_cast<size_t>(index)];
}

int COptionMenu::getIndex(const CMenuItem* item) const {
    for (int i = 0; i < getNbEntries(); ++i) {
        if (items[static_cast<size_t>(i)] == item) return i;
    }
    return -1;
}

bool COptionMenu::checkEntry(int index, bool state) {
    CMenuItem* item = getEntry(index);
    if (!item) return false;
    item->setChecked(state);
    return true;
}

bool COptionMenu::checkEntryAlone(int index) {
    // An invalid index returns before the loop, so the check marks stay unchanged.
    if (!getEntry(index)) return false;
    for (int i = 0; i < getNbEntries(); ++i) items[static_cast<size_t>(i)]->setChecked(i == index);
    return true;
}

bool COptionMenu::setEntryDisabled(int index, bool disabled) {
    CMenuItem* item = getEntry(index);
    if (!item) return false;
    item->setEnabled(!disabled);
    return true;
}

bool COptionMenu::isCheckEntry(int index) const {
    const CMenuItem* item = getEntry(index);
    return item && item->isChecked();
}

COptionMenu* COptionMenu::getLastItemMenu(int& index) const {
    // With no choice this is -1 on this menu, so getLastItem yields null.
    index = lastResult;
    return lastItemMenu ? lastItemMenu : const_cast<COptionMenu*>(this);
}

CMenuItem* COptionMenu::getLastItem() const {
    int index;
    return getLastItemMenu(index)->getEntry(index);
}

void COptionMenu::recordChoice(COptionMenu* holder, int index) {
    // A reference keeps a submenu alive while it is remembered here; this menu itself is not
    // referenced, or it could never be freed.
    if (holder && holder != this) holder->remember();
    if (lastItemMenu && lastItemMenu != this) lastItemMenu->forget();
    lastItemMenu = holder;
    // An index is kept only together with a holder; a null holder stores -1.
    lastResult = holder ? index : -1;
}

bool COptionMenu::popup(CFrame* frame, const CPoint& frameWhere) {
    if (!frame || items.empty()) return false;
    return frame->openMenu(this, frameWhere);
}

bool COptionMenu::isOpen() const {
    // True only while the frame's open menu is this one, not merely because openFrame is set.
    return openFrame && openFrame->getOpenMenu() == this;
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const int& buttons) {
    // Presses other than left presses, and presses for which listenerTookModifiedClick is true,
    // are consumed without opening.
    if (!(buttons & kLButton) || listenerTookModifiedClick(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    CFrame* f = getFrame();
    if (!f) return kMouseEventNotHandled;
    // The control's bottom-left corner, turned into frame coordinates, places the popup right
    // under it.
    CPoint below(size.left, size.bottom);
    localToFrame(below);
    popup(f, below);
    // The release goes to the popup, which the frame feeds first while it is open.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COptionMenu::isTypeOf(const char* type) const {
    return typeIs(type, "COptionMenu") || CControl::isTypeOf(type);
}

CView* COptionMenu::newCopy() const {
    return new COptionMenu(*this);
}
