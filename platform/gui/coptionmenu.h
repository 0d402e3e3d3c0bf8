// Option menus: a list of entries (CMenuItem) held by a COptionMenu, which is also the control
// that opens it. Submenus are option menus themselves. The popup that shows a menu lives in
// cmenupopup.h; the model here needs no frame and no window.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/ccontrol.h"

class CFrame;
class COptionMenu;

// Hears the keys an open popup does not use itself while a menu is the popup's top menu: typed
// characters, Space and Backspace (a menu that filters its entries as the user types).
class CMenuKeyListener {
public:
    virtual ~CMenuKeyListener() = default;
    // True when the key was used. The listener may have changed the menu's entries: the popup
    // then shows them again, the first selectable one hovered.
    virtual bool menuKeyDown(COptionMenu* menu, const CKeyCode& key) = 0;
    // The popup closed, after a choice, if any, reached the menu's listener.
    virtual void menuClosed(COptionMenu* menu) = 0;
};

class CMenuItem : public CReferenceCounter {
public:
    enum Flags { kNoFlags = 0, kDisabled = 1, kChecked = 2, kSeparator = 4 };

    // Takes a reference on `submenu` (may be null).
    explicit CMenuItem(const char* title, int flags = kNoFlags, COptionMenu* submenu = nullptr);
    CMenuItem(const CMenuItem&) = delete;
    CMenuItem& operator=(const CMenuItem&) = delete;
    ~CMenuItem() override;

    const char* getTitle() const { return title.c_str(); }
    void setTitle(const char* t) { title = t ? t : ""; }
    bool isChecked() const { return flags & kChecked; }
    void setChecked(bool state);
    bool isEnabled() const { return !(flags & kDisabled); }
    void setEnabled(bool state);
    bool isSeparator() const { return flags & kSeparator; }
    COptionMenu* getSubmenu() const { return submenu; }
    // Takes a reference on the new submenu and drops the one on the old.
    void setSubmenu(COptionMenu* menu);
    int getFlags() const { return flags; }
    void* getUserData() const { return userData; }
    void setUserData(void* data) { userData = data; }

    // The user can hover, open or choose it: neither a separator nor disabled.
    bool isSelectable() const { return !isSeparator() && isEnabled(); }

private:
    std::string title;
    int flags;
    COptionMenu* submenu = nullptr;
    void* userData = nullptr;
};

class COptionMenu : public CControl {
public:
    // kCheckChosen: choosing an entry puts a check mark on it (others keep theirs).
    enum Style { kNoStyle = 0, kCheckChosen = 1 };

    // A menu shown by a button in the view tree.
    COptionMenu(const CRect& size, CControlListener* listener, int tag,
                CBitmap* background = nullptr, int style = kNoStyle);
    // A menu without a place in the view tree: submenus, and menus popped up at the pointer.
    explicit COptionMenu(int style = kNoStyle);
    // Copies the entries; submenus are shared, not copied.
    COptionMenu(const COptionMenu& other);
    ~COptionMenu() override;

    // Appends an entry and returns it (the menu holds it; the pointer stays valid until the
    // entry is removed).
    CMenuItem* addEntry(const char* title, int flags = CMenuItem::kNoFlags);
    // Takes over the caller's reference; null is refused.
    CMenuItem* addEntry(CMenuItem* item);
    CMenuItem* addSeparator();
    // The menu takes a reference on `submenu`. Null when submenu is null or this menu itself
    // or one of its submenus would then hold it in a cycle.
    CMenuItem* addSubMenu(const char* title, COptionMenu* submenu);
    bool removeEntry(int index);
    void removeAllEntry();

    int getNbEntries() const { return static_cast<int>(items.size()); }
    // Null outside 0 .. getNbEntries() - 1.
    CMenuItem* getEntry(int index) const;
    int getIndex(const CMenuItem* item) const;

    // False for an index outside the menu.
    bool checkEntry(int index, bool state);
    // Checks this entry and unchecks every other one.
    bool checkEntryAlone(int index);
    bool setEntryDisabled(int index, bool disabled);
    bool isCheckEntry(int index) const;

    // Not copied with the menu; null for none.
    void setKeyListener(CMenuKeyListener* listener) { keyListener = listener; }
    CMenuKeyListener* getKeyListener() const { return keyListener; }

    int getStyle() const { return style; }
    void setStyle(int s) { style = s; }

    // The last choice made through this menu's popup: the index in the menu that holds the
    // chosen entry, -1 when the popup closed without a choice.
    int getLastResult() const { return lastResult; }
    // The menu holding the last chosen entry (this menu or one of its submenus); `index` gets
    // getLastResult(). This menu when nothing was chosen.
    COptionMenu* getLastItemMenu(int& index) const;
    CMenuItem* getLastItem() const;

    // Opens the popup with its top-left corner at `frameWhere` (frame coordinates). Any popup
    // already open in that frame closes first, without a result. False without a frame or
    // with no entry.
    bool popup(CFrame* frame, const CPoint& frameWhere);
    // This menu's popup is open (as the top menu).
    bool isOpen() const;

    // A left press opens the popup below the control.
    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;

private:
    friend class CMenuSession;
    // Records a choice on every menu from the top down to the one holding the entry.
    void recordChoice(COptionMenu* holder, int index);
    bool holds(const COptionMenu* menu) const;

    std::vector<CMenuItem*> items;
    int style;
    int lastResult = -1;
    COptionMenu* lastItemMenu = nullptr;  // this, or a submenu reachable from it
    CFrame* openFrame = nullptr;          // set while this menu's popup is open
    CMenuKeyListener* keyListener = nullptr;
};
