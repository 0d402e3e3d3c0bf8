// The open popup of an option menu: the menu and the submenus cascading from it (its levels),
// what is hovered, how far each level scrolled, and the mouse and key handling. How the levels
// are shown is a presenter's business: views on top of the frame (no window, or tests), or
// windows of their own on the screen. The behaviour is the same for both.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/cbase.h"

class CDrawContext;
class CFrame;
class COptionMenu;
class CMenuSession;

class CMenuPresenter {
public:
    virtual ~CMenuPresenter() = default;
    // Where levels may go, in the presenter's own coordinates (the frame's for views, the
    // screen's for windows).
    virtual CRect bounds() const = 0;
    // A frame point in the presenter's coordinates.
    virtual CPoint fromFrame(const CPoint& where) const = 0;
    // Level `index` appeared, closed (deepest first) or needs drawing again.
    virtual void levelOpened(int index) = 0;
    virtual void levelClosed(int index) = 0;
    virtual void levelChanged(int index) = 0;
    // Level `index` has a new rectangle (and needs drawing again).
    virtual void levelResized(int index) = 0;
};

// Makes the presenter for a new popup; a frame with a window installs one (see CFrame).
using CMenuPresenterFactory = std::function<std::unique_ptr<CMenuPresenter>(CMenuSession&)>;

class CMenuSession {
public:
    struct Level {
        COptionMenu* menu;  // referenced while open
        CRect rect;         // presenter coordinates
        int hover = -1;     // entry index, -1 for none
        int first = 0;      // first entry shown when the level scrolls
        bool scrolls = false;
    };

    // Look and metrics, shared by every presenter.
    static constexpr int kRowHeight = 20;
    static constexpr int kSeparatorHeight = 9;
    static constexpr int kPadding = 4;  // above the first and below the last row
    static constexpr int kArrowHeight = 14;
    static constexpr CColor kBackground{30, 32, 36, 255};
    static constexpr CColor kBorder{72, 76, 84, 255};
    static constexpr CColor kText{222, 224, 228, 255};
    static constexpr CColor kDisabledText{112, 115, 122, 255};
    static constexpr CColor kAccent{240, 138, 36, 255};
    static constexpr CColor kHoverText{24, 24, 26, 255};
    static constexpr double kFontSize = 12;

    CMenuSession(CFrame* frame, COptionMenu* top);
    ~CMenuSession();
    CMenuSession(const CMenuSession&) = delete;
    CMenuSession& operator=(const CMenuSession&) = delete;

    // Opens the top level at `frameWhere` through `presenter` (the layer of views when null).
    void open(std::unique_ptr<CMenuPresenter> presenter, const CPoint& frameWhere);

    CFrame* getFrame() const { return frame; }
    COptionMenu* getMenu() const { return top; }
    CMenuPresenter* getPresenter() const { return presenter.get(); }
    int getNbLevels() const { return static_cast<int>(levels.size()); }
    const Level& getLevel(int index) const { return levels[static_cast<size_t>(index)]; }

    // Events, in the presenter's coordinates. A choice or a cancel ends the session through
    // the frame, which deletes it: nothing may touch the session after these return.
    void mouseDown(const CPoint& where, int buttons);
    void mouseUp(const CPoint& where, int buttons);
    void mouseMoved(const CPoint& where, int buttons);
    void wheel(const CPoint& where, float distance);
    void keyDown(const CKeyCode& key);

    // Hides every level (the presenter goes), then records the result and tells the top
    // menu's listener when an entry was chosen. Called by the frame only.
    void finish();

    // Draws level `index` with its top-left corner at `origin` (context coordinates).
    void drawLevel(CDrawContext* context, int index, const CPoint& origin) const;

    // Entry at `where` in level `index`, -1 on none; `arrow` gets -1 / +1 on a scroll arrow.
    int entryAt(int index, const CPoint& where, int* arrow = nullptr) const;
    // Area of an entry of level `index` (presenter coordinates), empty when scrolled away.
    CRect entryRect(int index, int entry) const;

private:
    enum class Outcome { kStays, kChosen, kCancelled };

    int levelAt(const CPoint& where) const;
    void openLevel(COptionMenu* menu, const CRect& anchor, bool cascade);
    // Where a level of `menu` goes: below `anchor`, or beside it for a cascade.
    Level placeLevel(COptionMenu* menu, const CRect& anchor, bool cascade) const;
    // The top menu's entries changed: its level is laid out again where it opened.
    void reloadTop();
    void closeLevelsFrom(int index);
    void setHover(int index, int entry);
    void hoverEntry(int index, int entry);
    void scroll(int index, int rows);
    void reveal(int index, int entry);
    int nextSelectable(int index, int from, int step) const;
    void choose(int index, int entry);
    void end(Outcome outcome);

    CFrame* frame;
    COptionMenu* top;
    std::unique_ptr<CMenuPresenter> presenter;
    std::vector<Level> levels;
    CRect topAnchor;  // where the top level opened
    Outcome outcome = Outcome::kStays;
    int chosenLevel = -1, chosenEntry = -1;
    bool pressedInside = false;  // a press on a level since the popup opened
    bool dragged = false;        // the pointer moved with a button held since it opened
};
