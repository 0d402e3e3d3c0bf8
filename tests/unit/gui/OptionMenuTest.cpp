// Option menus: the entry model, the popup driven through the frame's mouse and key events as
// the editor's event pump feeds them, and how an open popup draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTestSupport.h"

namespace {

// Records the menu each choice was reported on and what it says was chosen.
class MenuListener : public CControlListener {
public:
    void valueChanged(CControl* c) override {
        auto* menu = static_cast<COptionMenu*>(c);
        int index = -2;
        COptionMenu* holder = menu->getLastItemMenu(index);
        const CMenuItem* item = holder->getEntry(index);
        choices.push_back({menu, holder, index, item ? item->getTitle() : "?"});
    }
    struct Choice {
        COptionMenu* menu;
        COptionMenu* holder;
        int index;
        std::string title;
    };
    std::vector<Choice> choices;
};

CKeyCode Key(int virt) {
    CKeyCode k;
    k.virt = static_cast<unsigned char>(virt);
    return k;
}

TEST(OptionMenuModel, EntriesFlagsAndSubmenus) {
    COptionMenu menu;
    auto* sub = new COptionMenu;
    sub->addEntry("Inner");
    int tag = 7;
    menu.addEntry("Open...");
    menu.addSeparator();
    menu.addEntry("Grey", CMenuItem::kDisabled);
    menu.addEntry("Ticked", CMenuItem::kChecked)->setUserData(&tag);
    EXPECT_NE(menu.addSubMenu("More", sub), nullptr);
    EXPECT_EQ(sub->getNbReference(), 2);  // the entry holds one
    sub->forget();

    struct Row {
        const char* title;
        bool separator, enabled, checked, selectable, submenu;
        void* data;
    };
    const Row rows[] = {
        {"Open...", false, true, false, true, false, nullptr},
        {"", true, true, false, false, false, nullptr},
        {"Grey", false, false, false, false, false, nullptr},
        {"Ticked", false, true, true, true, false, &tag},
        {"More", false, true, false, true, true, nullptr},
    };
    ASSERT_EQ(menu.getNbEntries(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const CMenuItem* item = menu.getEntry(i);
        EXPECT_STREQ(item->getTitle(), rows[i].title);
        EXPECT_EQ(item->isSeparator(), rows[i].separator);
        EXPECT_EQ(item->isEnabled(), rows[i].enabled);
        EXPECT_EQ(item->isChecked(), rows[i].checked);
        EXPECT_EQ(item->isSelectable(), rows[i].selectable);
        EXPECT_EQ(item->getSubmenu() != nullptr, rows[i].submenu);
        EXPECT_EQ(item->getUserData(), rows[i].data);
        EXPECT_EQ(menu.getIndex(item), i);
    }
    EXPECT_EQ(menu.getEntry(-1), nullptr);
    EXPECT_EQ(menu.getEntry(5), nullptr);

    // Check marks: one by one, or one alone.
    EXPECT_TRUE(menu.checkEntry(0, true));
    EXPECT_TRUE(menu.isCheckEntry(0) && menu.isCheckEntry(3));
    EXPECT_TRUE(menu.checkEntryAlone(4));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(menu.isCheckEntry(i), i == 4) << i;
    EXPECT_TRUE(menu.setEntryDisabled(0, true));
    EXPECT_FALSE(menu.getEntry(0)->isEnabled());
    EXPECT_TRUE(menu.setEntryDisabled(0, false));
    EXPECT_TRUE(menu.getEntry(0)->isEnabled());
    EXPECT_FALSE(menu.checkEntry(9, true));
    EXPECT_FALSE(menu.checkEntryAlone(-1));
    EXPECT_FALSE(menu.setEntryDisabled(5, true));

    // No cycles: a menu cannot hold itself or an ancestor.
    EXPECT_EQ(menu.addSubMenu("Self", &menu), nullptr);
    COptionMenu* inner = menu.getEntry(4)->getSubmenu();
    EXPECT_EQ(inner->addSubMenu("Loop", &menu), nullptr);
    EXPECT_EQ(menu.addSubMenu("Null", nullptr), nullptr);

    // Nothing chosen yet.
    int index = 3;
    EXPECT_EQ(menu.getLastResult(), -1);
    EXPECT_EQ(menu.getLastItemMenu(index), &menu);
    EXPECT_EQ(index, -1);

    // Removing entries releases the submenu reference.
    inner->remember();
    menu.removeAllEntry();
    EXPECT_EQ(menu.getNbEntries(), 0);
    EXPECT_EQ(inner->getNbReference(), 1);
    inner->forget();
}

TEST(OptionMenuModel, CopyKeepsEntriesAndSharesSubmenus) {
    COptionMenu menu(CRect(0, 0, 20, 20), nullptr, 3);
    auto* sub = new COptionMenu;
    menu.addEntry("A", CMenuItem::kChecked | CMenuItem::kDisabled);
    menu.addSeparator();
    menu.addSubMenu("S", sub);
    sub->forget();
    CView* copy = menu.newCopy();
    ASSERT_TRUE(copy->isTypeOf("COptionMenu"));
    auto* c = static_cast<COptionMenu*>(copy);
    ASSERT_EQ(c->getNbEntries(), 3);
    EXPECT_TRUE(c->getEntry(0)->isChecked());
    EXPECT_FALSE(c->getEntry(0)->isEnabled());
    EXPECT_TRUE(c->getEntry(1)->isSeparator());
    EXPECT_EQ(c->getEntry(2)->getSubmenu(), sub);
    EXPECT_EQ(c->getTag(), 3);
    copy->forget();
}

// A 400 x 300 frame with a menu popped up at (10, 10): its rows start at y = 14 and are 20
// pixels high (a separator 9), so the centre of entry i of the top level is known.
class MenuPopup : public ::testing::Test {
public:
    void SetUp() override {
        top = new COptionMenu(CRect(), &listener, 42);
        top->addEntry("Alpha");
        top->addEntry("Beta");
        top->addSeparator();
        top->addEntry("Off", CMenuItem::kDisabled);
        sub = new COptionMenu;
        sub->addEntry("One");
        sub->addEntry("Two");
        top->addSubMenu("Sub", sub);
        sub->forget();
        top->addEntry("Last");
    }
    void TearDown() override {
        frame.closeMenus();
        top->forget();
    }

    // Centre of entry `entry` of level `level`, in frame coordinates (the layer's).
    CPoint At(int level, int entry) {
        const CRect r = frame.getMenuSession()->entryRect(level, entry);
        EXPECT_FALSE(r.isEmpty()) << level << "/" << entry;
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void Click(CPoint p) {
        frame.onMouseDown(p, kLButton);
        if (frame.isMenuOpen()) frame.onMouseUp(p, kLButton);
    }
    void Move(CPoint p) { frame.onMouseMoved(p, 0); }
    int Hover(int level) { return frame.getMenuSession()->getLevel(level).hover; }
    // Exactly one choice so far, reported on the top menu.
    void ExpectOneChoice(COptionMenu* holder, int index, const char* title) {
        ASSERT_EQ(listener.choices.size(), 1u);
        EXPECT_EQ(listener.choices[0].menu, top);
        EXPECT_EQ(listener.choices[0].holder, holder);
        EXPECT_EQ(listener.choices[0].index, index);
        EXPECT_EQ(listener.choices[0].title, title);
        EXPECT_EQ(top->getLastResult(), index);
    }
    int Levels() { return frame.isMenuOpen() ? frame.getMenuSession()->getNbLevels() : 0; }

    CFrame frame{CRect(0, 0, 400, 300), nullptr, nullptr};
    MenuListener listener;
    COptionMenu* top = nullptr;
    COptionMenu* sub = nullptr;
};

TEST_F(MenuPopup, OpensAsALayerOnTopAndChoosesAClickedEntry) {
    frame.addView(new CView(CRect(0, 0, 400, 300)));
    ASSERT_TRUE(top->popup(&frame, CPoint(10, 10)));
    EXPECT_EQ(frame.getOpenMenu(), top);
    EXPECT_TRUE(top->isOpen());
    // The layer is the topmost view and holds one view per level.
    CView* layer = frame.getView(frame.getNbViews() - 1);
    ASSERT_TRUE(layer->isContainer());
    EXPECT_EQ(static_cast<CViewContainer*>(layer)->getNbViews(), 1);
    EXPECT_EQ(frame.getMenuSession()->getLevel(0).rect.left, 10);
    EXPECT_EQ(frame.getMenuSession()->getLevel(0).rect.top, 10);

    Move(At(0, 1));
    EXPECT_EQ(Hover(0), 1);
    Click(At(0, 1));
    EXPECT_FALSE(frame.isMenuOpen());
    EXPECT_EQ(frame.getNbViews(), 1);  // the layer is gone
    ExpectOneChoice(top, 1, "Beta");
    EXPECT_FALSE(top->isCheckEntry(1));  // no check style
}

TEST_F(MenuPopup, SubmenuCascadesAndItsEntryIsReportedOnTheTopMenu) {
    top->popup(&frame, CPoint(10, 10));
    Move(At(0, 4));
    ASSERT_EQ(Levels(), 2);
    const CRect parent = frame.getMenuSession()->getLevel(0).rect;
    const CRect child = frame.getMenuSession()->getLevel(1).rect;
    EXPECT_GE(child.left, parent.right - 1);  // to the right: there is room
    Move(At(1, 1));
    EXPECT_EQ(Hover(1), 1);
    EXPECT_EQ(Hover(0), 4);  // the row that leads to it stays lit
    Click(At(1, 1));
    EXPECT_FALSE(frame.isMenuOpen());
    ExpectOneChoice(sub, 1, "Two");
    EXPECT_EQ(sub->getLastResult(), 1);

    // Hovering another row closes the submenu again.
    top->popup(&frame, CPoint(10, 10));
    Move(At(0, 4));
    EXPECT_EQ(Levels(), 2);
    Move(At(0, 0));
    EXPECT_EQ(Levels(), 1);
}

TEST_F(MenuPopup, SubmenuOpensToTheLeftWithoutRoomOnTheRight) {
    top->popup(&frame, CPoint(330, 10));
    const CRect parent = frame.getMenuSession()->getLevel(0).rect;
    EXPECT_LE(parent.right, 400);  // the top level itself is kept inside
    Move(At(0, 4));
    ASSERT_EQ(Levels(), 2);
    EXPECT_LE(frame.getMenuSession()->getLevel(1).rect.right, parent.left + 1);
}

TEST_F(MenuPopup, CancelsWithoutAChoice) {
    struct Case {
        const char* name;
        void (*close)(MenuPopup&);
    };
    const Case cases[] = {
        {"click outside", [](MenuPopup& t) { t.Click(CPoint(390, 290)); }},
        {"escape",
         [](MenuPopup& t) {
             CKeyCode k = Key(kVKeyEscape);
             t.frame.onKeyDown(k);
         }},
        {"closeMenus", [](MenuPopup& t) { t.frame.closeMenus(); }},
        {"another popup",
         [](MenuPopup& t) {
             COptionMenu other;
             other.addEntry("x");
             other.popup(&t.frame, CPoint(0, 0));
             t.frame.closeMenus();
         }},
    };
    // A view under the outside click must not see it.
    auto* below = new CControl(CRect(380, 280, 400, 300), &listener, 1);
    frame.addView(below);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        top->popup(&frame, CPoint(10, 10));
        Move(At(0, 4));
        Move(At(1, 0));
        c.close(*this);
        EXPECT_FALSE(frame.isMenuOpen());
        EXPECT_FALSE(top->isOpen());
        EXPECT_EQ(top->getLastResult(), -1);
        EXPECT_EQ(frame.getNbViews(), 1);
        EXPECT_EQ(frame.getMouseDownView(), nullptr);
    }
    EXPECT_TRUE(listener.choices.empty());
}

TEST_F(MenuPopup, SurvivesTheFrameBeingEmptiedWhileOpen) {
    top->popup(&frame, CPoint(10, 10));
    Move(At(0, 4));
    frame.removeAll();
    EXPECT_TRUE(frame.isMenuOpen());
    Move(At(1, 1));
    CKeyCode ret = Key(kVKeyReturn);
    frame.onKeyDown(ret);
    EXPECT_FALSE(frame.isMenuOpen());
    ExpectOneChoice(sub, 1, "Two");
}

TEST_F(MenuPopup, DisabledRowsSeparatorsAndTheOpeningReleaseChooseNothing) {
    top->popup(&frame, CPoint(10, 10));
    // The release of the press that opened the popup lands on the first row.
    CPoint corner(11, 15);
    frame.onMouseUp(corner, kLButton);
    Click(At(0, 3));  // disabled
    Click(At(0, 2));  // separator
    EXPECT_TRUE(frame.isMenuOpen());
    EXPECT_TRUE(listener.choices.empty());
    // A click on a submenu row opens the submenu instead of choosing.
    Click(At(0, 4));
    EXPECT_TRUE(frame.isMenuOpen());
    EXPECT_EQ(Levels(), 2);
    // Dragging with the button held onto an entry and releasing there chooses it.
    frame.closeMenus();
    top->popup(&frame, CPoint(10, 10));
    CPoint p = At(0, 5);
    frame.onMouseMoved(p, kLButton);
    frame.onMouseUp(p, kLButton);
    ExpectOneChoice(top, 5, "Last");
}

TEST_F(MenuPopup, ArrowKeysSkipUnselectableRowsAndEnterChooses) {
    top->popup(&frame, CPoint(10, 10));
    const struct {
        int key, level, hover, levels;
    } steps[] = {
        {kVKeyDown, 0, 0, 1}, {kVKeyDown, 0, 1, 1}, {kVKeyDown, 0, 4, 1},  // skips 2 and 3
        {kVKeyUp, 0, 1, 1},   {kVKeyDown, 0, 4, 1}, {kVKeyRight, 1, 0, 2}, {kVKeyDown, 1, 1, 2},
        {kVKeyLeft, 0, 4, 1}, {kVKeyDown, 0, 5, 1}, {kVKeyDown, 0, 0, 1},  // wraps
        {kVKeyUp, 0, 5, 1},
    };
    for (const auto& s : steps) {
        CKeyCode k = Key(s.key);
        EXPECT_EQ(frame.onKeyDown(k), 1);
        ASSERT_EQ(Levels(), s.levels) << s.key;
        EXPECT_EQ(Hover(s.level), s.hover) << s.key;
    }
    // Return on a submenu row opens it; in the submenu it chooses.
    CKeyCode up = Key(kVKeyUp), ret = Key(kVKeyReturn), down = Key(kVKeyDown);
    frame.onKeyDown(up);
    frame.onKeyDown(ret);
    ASSERT_EQ(Levels(), 2);
    frame.onKeyDown(down);
    frame.onKeyDown(ret);
    EXPECT_FALSE(frame.isMenuOpen());
    ExpectOneChoice(sub, 1, "Two");
}

TEST_F(MenuPopup, ChoosingChecksTheEntryInCheckStyle) {
    top->setStyle(COptionMenu::kCheckChosen);
    top->popup(&frame, CPoint(10, 10));
    Click(At(0, 5));
    EXPECT_TRUE(top->isCheckEntry(5));
    EXPECT_FALSE(top->isCheckEntry(0));
}

TEST_F(MenuPopup, ListenerMayOpenTheNextPopup) {
    struct Reopen : CControlListener {
        COptionMenu* next = nullptr;
        void valueChanged(CControl* c) override { next->popup(c->getFrame(), CPoint(0, 0)); }
    } reopen;
    COptionMenu next;
    next.addEntry("x");
    reopen.next = &next;
    auto* button = new COptionMenu(CRect(100, 100, 130, 120), &reopen, 1);
    button->addEntry("go");
    frame.addView(button);
    // A press on the button opens its popup below it.
    CPoint press(110, 110);
    frame.onMouseDown(press, kLButton);
    ASSERT_EQ(frame.getOpenMenu(), button);
    EXPECT_EQ(frame.getMenuSession()->getLevel(0).rect.top, 120);
    Click(At(0, 0));
    EXPECT_EQ(frame.getOpenMenu(), &next);
    frame.closeMenus();
}

TEST(MenuPopupScroll, MenuTallerThanTheFrameScrolls) {
    CFrame frame(CRect(0, 0, 300, 200), nullptr, nullptr);
    MenuListener listener;
    COptionMenu menu(CRect(), &listener, 1);
    for (int i = 0; i < 30; ++i) menu.addEntry(("Entry " + std::to_string(i)).c_str());
    menu.popup(&frame, CPoint(20, 150));
    CMenuSession* s = frame.getMenuSession();
    const CRect r = s->getLevel(0).rect;
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 200);
    EXPECT_TRUE(s->getLevel(0).scrolls);
    EXPECT_TRUE(s->entryRect(0, 29).isEmpty());

    // Wheel down, then a click on the down arrow; never past the last entry.
    frame.onWheel(CPoint(40, 100), -3.f, 0);
    EXPECT_EQ(s->getLevel(0).first, 3);
    CPoint arrow(40, 195);
    frame.onMouseDown(arrow, kLButton);
    frame.onMouseUp(arrow, kLButton);
    EXPECT_EQ(s->getLevel(0).first, 4);
    frame.onWheel(CPoint(40, 100), -100.f, 0);
    EXPECT_FALSE(s->entryRect(0, 29).isEmpty());
    const int last = s->getLevel(0).first;
    frame.onWheel(CPoint(40, 100), -1.f, 0);
    EXPECT_EQ(s->getLevel(0).first, last);

    // Keys keep the hovered entry in view: Down from nothing wraps to the top.
    CKeyCode down;
    down.virt = kVKeyDown;
    frame.onKeyDown(down);
    EXPECT_EQ(s->getLevel(0).hover, 0);
    EXPECT_EQ(s->getLevel(0).first, 0);
    CKeyCode up;
    up.virt = kVKeyUp;
    frame.onKeyDown(up);
    EXPECT_EQ(s->getLevel(0).hover, 29);
    EXPECT_FALSE(s->entryRect(0, 29).isEmpty());

    // A click on a scrolled-in entry chooses that entry.
    const CRect e = s->entryRect(0, 27);
    CPoint p((e.left + e.right) / 2, (e.top + e.bottom) / 2);
    frame.onMouseDown(p, kLButton);
    frame.onMouseUp(p, kLButton);
    ASSERT_EQ(listener.choices.size(), 1u);
    EXPECT_EQ(listener.choices[0].title, "Entry 27");
}

TEST(MenuPopupDrawing, TheHoveredRowShowsTheAccent) {
    CFrame frame(CRect(0, 0, 300, 200), nullptr, nullptr);
    frame.setBackgroundColor(kWhiteCColor);
    COptionMenu menu;
    menu.addEntry("First");
    menu.addEntry("Second", CMenuItem::kChecked);
    menu.addEntry("Third");
    menu.popup(&frame, CPoint(20, 20));
    CMenuSession* s = frame.getMenuSession();
    const CRect second = s->entryRect(0, 1), third = s->entryRect(0, 2);
    CPoint hover(second.left + 40, second.top + 5);
    frame.onMouseMoved(hover, 0);
    COffscreenContext shot(300, 200);
    frame.drawRect(&shot, CRect(0, 0, 300, 200));

    auto accentIn = [&](const CRect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += shot.getPixel(x, y) == CMenuSession::kAccent;
        return n;
    };
    const CRect rows = s->getLevel(0).rect;
    // The hovered row is filled with the accent; the others are not.
    EXPECT_GT(accentIn(second), second.width() * second.height() / 2);
    EXPECT_EQ(accentIn(s->entryRect(0, 0)), 0);
    EXPECT_EQ(accentIn(third), 0);
    // The popup's background, and the frame outside it untouched.
    EXPECT_EQ(shot.getPixel(rows.right - 3, rows.bottom - 3), CMenuSession::kBackground);
    EXPECT_EQ(shot.getPixel(rows.right + 5, rows.top), kWhiteCColor);
    // The menu goes before the frame: its popup must not outlive it.
    frame.closeMenus();
}

}  // namespace

namespace {

CKeyCode Char(char c) {
    CKeyCode k;
    k.setCharacter(static_cast<uint32_t>(c));
    return k;
}

}  // namespace

// Keys the popup does not use go to the top menu's key listener; the level shrinks and grows
// with the entries where it opened, its first selectable entry hovered, and the popup's own
// keys still work on what it shows.
TEST_F(MenuPopup, KeyListenerFiltersTheOpenMenu) {
    WordFilter filter(top);
    top->setKeyListener(&filter);
    top->popup(&frame, CPoint(30, 20));
    const CRect full = frame.getMenuSession()->getLevel(0).rect;
    const struct {
        CKeyCode key;
        int entries, hover;
    } steps[] = {
        {Char('h'), 3, 1},       // "> h": "hat", "shaker"
        {Char('a'), 3, 1},       // "> ha": the same
        {Char('t'), 2, 1},       // "> hat": "hat"
        {Char('z'), 1, -1},      // "> hatz": nothing left to hover
        {Key(kVKeyBack), 2, 1},  // "> hat" again

    };
    for (const auto& s : steps) {
        CKeyCode k = s.key;
        EXPECT_EQ(frame.onKeyDown(k), 1);
        ASSERT_TRUE(frame.isMenuOpen());
        const CMenuSession::Level& l = frame.getMenuSession()->getLevel(0);
        EXPECT_EQ(top->getNbEntries(), s.entries) << filter.typed;
        EXPECT_EQ(l.hover, s.hover) << filter.typed;
        EXPECT_EQ(l.rect.left, full.left);
        EXPECT_EQ(l.rect.top, full.top);
        EXPECT_EQ(l.rect.height(),
                  2 * CMenuSession::kPadding + s.entries * CMenuSession::kRowHeight);
    }
    EXPECT_EQ(filter.closed, 0);
    // A click lands on the entry now shown there.
    CKeyCode back = Key(kVKeyBack);
    frame.onKeyDown(back);  // "> ha"
    Click(At(0, 2));
    ExpectOneChoice(top, 2, "shaker");
    EXPECT_EQ(filter.closed, 1);

    // Enter chooses the first match; Escape closes without a choice. Both tell the listener.
    listener.choices.clear();
    filter.typed.clear();
    filter.show();
    top->popup(&frame, CPoint(30, 20));
    for (char c : {'k', 'e'}) {
        CKeyCode k = Char(c);
        frame.onKeyDown(k);
    }
    CKeyCode ret = Key(kVKeyReturn), esc = Key(kVKeyEscape);
    frame.onKeyDown(ret);
    ExpectOneChoice(top, 1, "shaker");
    EXPECT_EQ(filter.closed, 2);
    top->popup(&frame, CPoint(30, 20));
    frame.onKeyDown(esc);
    EXPECT_FALSE(frame.isMenuOpen());
    EXPECT_EQ(listener.choices.size(), 1u);
    EXPECT_EQ(filter.closed, 3);
    top->setKeyListener(nullptr);
}
