/*
 * Runs one option-menu popup as a stack of levels: the top menu plus each cascaded submenu, each
 * with its rectangle, first visible entry and hovered entry. The frame feeds events to the
 * session, which turns them into hovering, opening and closing levels, scrolling and choosing, and
 * reports each level change to a presenter. Without a presenter from the frame, LayerPresenter
 * shows each level as a view in a layer over the frame. A choice or cancel calls end(); the frame
 * then calls finish(), which applies the choice and tells the listener, and deletes the session.
 */
#include "platform/gui/cmenupopup.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cframe.h"
#include "platform/gui/coptionmenu.h"

namespace {

int entryHeight(const CMenuItem* item) {
    return item->isSeparator() ? CMenuSession::kSeparatorHeight : CMenuSession::kRowHeight;
}

bool hasSubmenu(const COptionMenu* menu, int entry) {
    const CMenuItem* item = menu->getEntry(entry);
    return item && item->getSubmenu() && item->isSelectable();
}

// One level of the popup, drawn where the layer puts it.
class CMenuLevelView : public CView {
public:
    // The view keeps the session by reference and its level by index. Its rectangle is the level's
    // own, because LayerPresenter leaves frame coordinates unchanged.
    CMenuLevelView(const CMenuSession& s, int i)
        : CView(s.getLevel(i).rect), session(s), index(i) {}

    void draw(CDrawContext* context) override {
        if (context) session.drawLevel(context, index, CPoint(size.left, size.top));
        setDirty(false);
    }
    bool isTypeOf(const char* type) const override {
        return typeIs(type, "CMenuLevelView") || CView::isTypeOf(type);
    }

private:
    const CMenuSession& session;
    int index;
};

// Without a window of its own, a popup is a layer of views over the whole frame; the frame
// feeds it events before anything else, so the layer itself takes no mouse events.
class LayerPresenter : public CMenuPresenter {
public:
    explicit LayerPresenter(CMenuSession& s) : session(s), frame(s.getFrame()) {}
    ~LayerPresenter() override { dropLayer(); }

    CRect bounds() const override { return CRect(0, 0, frame->getWidth(), frame->getHeight()); }
    CPoint fromFrame(const CPoint& where) const override { return where; }

    void levelOpened(int index) override {
        if (!layer) {
            layer = new CViewContainer(bounds(), frame);
            layer->setMouseEnabled(false);
            // Our own reference: whoever empties the frame meanwhile cannot free the layer.
            layer->remember();
            frame->addView(layer);
        }
        auto* view = new CMenuLevelView(session, index);
        layer->addView(view);
        views.push_back(view);
    }
    void levelClosed(int index) override {
        // closeLevelsFrom closes from the deepest level up, so the view removed here is the last
        // one and pop_back matches it.
        if (!layer || index >= static_cast<int>(views.size())) return;
        layer->removeView(views[static_cast<size_t>(index)]);
        views.pop_back();
        if (views.empty()) dropLayer();
    }
    void levelChanged(int index) override {
        if (index < static_cast<int>(views.size())) views[static_cast<size_t>(index)]->invalid();
    }
    void levelResized(int index) override {
        if (index >= static_cast<int>(views.size())) return;
        // What the old rectangle covered shows again.
        layer->invalid();
        views[static_cast<size_t>(index)]->setViewSize(session.getLevel(index).rect);
    }

private:
    void dropLayer() {
        if (!layer) return;
        // The layer may already have left the frame; only our own reference is certain to remain.
        if (frame->isChild(layer)) frame->removeView(layer);
        layer->forget();
        layer = nullptr;
    }

    CMenuSession& session;
    CFrame* frame;
    CViewContainer* layer = nullptr;
    std::vector<CView*> views;
};

}  // namespace

CMenuSession::CMenuSession(CFrame* f, COptionMenu* menu) : frame(f), top(menu) {
    top->remember();
}

// Levels close while the presenter still exists, so it can remove their views, before the
// presenter itself goes.
CMenuSession::~CMenuSession() {
    closeLevelsFrom(0);
    presenter.reset();
    top->forget();
}

void CMenuSession::open(std::unique_ptr<CMenuPresenter> p, const CPoint& frameWhere) {
    // A null presenter falls back to the in-frame layer.
    presenter = p ? std::move(p) : std::make_unique<LayerPresenter>(*this);
    top->openFrame = frame;
    const CPoint where = presenter->fromFrame(frameWhere);
    topAnchor = CRect(where.x, where.y, where.x, where.y);
    openLevel(top, topAnchor, false);
}

void CMenuSession::openLevel(COptionMenu* menu, const CRect& anchor, bool cascade) {
    // Each level holds a reference on its menu, released in closeLevelsFrom.
    menu->remember();
    levels.push_back(placeLevel(menu, anchor, cascade));
    presenter->levelOpened(getNbLevels() - 1);
}

void CMenuSession::reloadTop() {
    // Runs after the key listener changed the top menu: deeper levels close, the top level is
    // remeasured at the same anchor, and hover moves to its first selectable entry.
    closeLevelsFrom(1);
    levels[0] = placeLevel(top, topAnchor, false);
    levels[0].hover = nextSelectable(0, -1, 1);
    presenter->levelResized(0);
}

CMenuSession::Level CMenuSession::placeLevel(COptionMenu* menu, const CRect& anchor,
                                             bool cascade) const {
    COffscreenContext measure(1, 1);
    measure.setFont(kFontSize);
    // Height starts with padding above and below; width is the widest title plus one.
    int width = 0, height = 2 * kPadding;
    for (int i = 0; i < menu->getNbEntries(); ++i) {
        const CMenuItem* item = menu->getEntry(i);
        height += entryHeight(item);
        width = std::max(width, static_cast<int>(measure.getStringWidth(item->getTitle())) + 1);
    }
    // Room for the check mark on the left and the submenu arrow on the right.
    width = std::max(width + 48, 100);

    const CRect area = presenter->bounds();
    Level level{menu, CRect()};
    // A level taller than the presenter's area is cut to the area's height and scrolls with arrow
    // rows.
    if (height > area.height()) {
        height = area.height();
        level.scrolls = true;
    }
    int x = anchor.left, y = anchor.top;
    if (cascade) {
        // Beside the row that opened it: to the right, or to the left when there is no room.
        const CRect& parent = levels.back().rect;
        x = parent.right - 1;
        // Example: area right 400, parent 250 to 350 and width 120 give x 349. Since 469 > 400, x
        // becomes 250 - 120 + 1 = 131, overlapping the parent's border by one pixel.
        if (x + width > area.right) x = parent.left - width + 1;
        y = anchor.top - kPadding;
    } else if (x + width > area.right) {
        x = area.right - width;
    }
    x = std::max(x, area.left);
    // The level is pushed up to fit above the bottom, then never placed above the top.
    if (y + height > area.bottom) y = area.bottom - height;
    y = std::max(y, area.top);
    level.rect = CRect(x, y, x + width, y + height);
    return level;
}

void CMenuSession::closeLevelsFrom(int index) {
    // Levels close deepest first; a negative index closes every level.
    while (getNbLevels() > std::max(index, 0)) {
        if (presenter) presenter->levelClosed(getNbLevels() - 1);
        levels.back().menu->forget();
        levels.pop_back();
    }
}

int CMenuSession::levelAt(const CPoint& where) const {
    // The search starts from the deepest level, which lies on top where a cascade overlaps its
    // parent.
    for (int i = getNbLevels() - 1; i >= 0; --i) {
        if (getLevel(i).rect.pointInside(where)) return i;
    }
    return -1;
}

CRect CMenuSession::entryRect(int index, int entry) const {
    const Level& l = getLevel(index);
    if (entry < l.first || entry >= l.menu->getNbEntries()) return CRect();
    // Entries start below the scroll-arrow band when the level scrolls, else below the padding. An
    // entry crossing the bottom band is not shown and gives an empty rectangle.
    const int inset = l.scrolls ? kArrowHeight : kPadding;
    int y = l.rect.top + inset;
    for (int i = l.first; i <= entry; ++i) {
        const int h = entryHeight(l.menu->getEntry(i));
        if (y + h > l.rect.bottom - inset) return CRect();
        if (i == entry) return CRect(l.rect.left + 1, y, l.rect.right - 1, y + h);
        y += h;
    }
    return CRect();
}

int CMenuSession::entryAt(int index, const CPoint& where, int* arrow) const {
    if (arrow) *arrow = 0;
    const Level& l = getLevel(index);
    if (!l.rect.pointInside(where)) return -1;
    // Presses in the arrow bands report -1 (up) or 1 (down). No entry lies in those bands, so the
    // entry found there is -1.
    if (l.scrolls && arrow) {
        if (where.y < l.rect.top + kArrowHeight) *arrow = -1;
        if (where.y >= l.rect.bottom - kArrowHeight) *arrow = 1;
    }
    for (int i = l.first; i < l.menu->getNbEntries(); ++i) {
        const CRect r = entryRect(index, i);
        if (r.isEmpty()) break;
        if (r.pointInside(where)) return i;
    }
    return -1;
}

void CMenuSession::setHover(int index, int entry) {
    Level& l = levels[static_cast<size_t>(index)];
    if (l.hover == entry) return;
    l.hover = entry;
    presenter->levelChanged(index);
}

void CMenuSession::hoverEntry(int index, int entry) {
    if (entry < 0) return;
    Level& l = levels[static_cast<size_t>(index)];
    const CMenuItem* item = l.menu->getEntry(entry);
    // Separators and entries that cannot be selected close any deeper level and clear the hover.
    if (!item || !item->isSelectable()) {
        closeLevelsFrom(index + 1);
        setHover(index, -1);
        return;
    }
    setHover(index, entry);
    COptionMenu* sub = hasSubmenu(l.menu, entry) ? item->getSubmenu() : nullptr;
    // The submenu of this row is already open: keep it as it is.
    if (sub && index + 1 < getNbLevels() && getLevel(index + 1).menu == sub) return;
    closeLevelsFrom(index + 1);
    // An empty submenu opens no level; a new level cascades beside this entry's row.
    if (sub && sub->getNbEntries() > 0) openLevel(sub, entryRect(index, entry), true);
}

void CMenuSession::scroll(int index, int rows) {
    Level& l = levels[static_cast<size_t>(index)];
    if (!l.scrolls) return;
    // The furthest a level scrolls: its last entry sits at the bottom.
    const int n = l.menu->getNbEntries();
    const int room = l.rect.height() - 2 * kArrowHeight;
    // Finds the smallest first entry from which all remaining entries fit. With room 100, 20-pixel
    // rows and 10 entries, last is 5, so `first` is clamped to 0..5.
    int last = n, used = 0;
    while (last > 0 && used + entryHeight(l.menu->getEntry(last - 1)) <= room)
        used += entryHeight(l.menu->getEntry(--last));
    const int first = std::clamp(l.first + rows, 0, last);
    if (first == l.first) return;
    l.first = first;
    // A submenu no longer sits beside its row.
    closeLevelsFrom(index + 1);
    presenter->levelChanged(index);
}

void CMenuSession::reveal(int index, int entry) {
    const Level& l = getLevel(index);
    // An entry above the view scrolls straight to it. An entry below scrolls one row at a time
    // until it shows, stopping when scrolling no longer moves.
    if (entry < l.first) scroll(index, entry - l.first);
    while (entryRect(index, entry).isEmpty() && getLevel(index).first < entry) {
        const int before = getLevel(index).first;
        scroll(index, 1);
        if (getLevel(index).first == before) break;
    }
}

int CMenuSession::nextSelectable(int index, int from, int step) const {
    const COptionMenu* menu = getLevel(index).menu;
    const int n = menu->getNbEntries();
    if (n == 0) return -1;
    const int base = from < 0 ? (step > 0 ? -1 : n) : from;
    for (int k = 1; k <= n; ++k) {
        // The search wraps in either direction. With 5 entries and no hover, step 1 starts at 0
        // and step -1 at 4; from 4 with step 1 it wraps to 0. The double modulo keeps negative
        // sums in range.
        const int i = ((base + step * k) % n + n) % n;
        if (menu->getEntry(i)->isSelectable()) return i;
    }
    return -1;
}

void CMenuSession::mouseMoved(const CPoint& where, int buttons) {
    // A move with any button held counts as a drag, which lets the release choose.
    if (buttons & kAnyMouseButton) dragged = true;
    const int index = levelAt(where);
    if (index >= 0) hoverEntry(index, entryAt(index, where));
}

void CMenuSession::mouseDown(const CPoint& where, int) {
    const int index = levelAt(where);
    if (index < 0) return end(Outcome::kCancelled);
    pressedInside = true;
    int arrow = 0;
    const int entry = entryAt(index, where, &arrow);
    if (arrow) return scroll(index, arrow);
    hoverEntry(index, entry);
}

void CMenuSession::mouseUp(const CPoint& where, int) {
    // The release of the press that opened the popup chooses nothing, unless the pointer was
    // dragged onto an entry.
    if (!pressedInside && !dragged) return;
    const int index = levelAt(where);
    if (index < 0) return;
    int arrow = 0;
    const int entry = entryAt(index, where, &arrow);
    const CMenuItem* item = getLevel(index).menu->getEntry(entry);
    if (arrow || !item || !item->isSelectable()) return;
    // A release on a submenu's row opens the submenu instead of choosing.
    if (hasSubmenu(getLevel(index).menu, entry)) return hoverEntry(index, entry);
    choose(index, entry);
}

void CMenuSession::wheel(const CPoint& where, float distance) {
    const int index = levelAt(where);
    // Each event scrolls at least one row, rounded: distance 2.4 scrolls 2 rows and 0.2 scrolls 1.
    // Positive distances scroll up; outside every level, the deepest one scrolls.
    const int rows = std::max(1, static_cast<int>(std::abs(distance) + 0.5f));
    scroll(index >= 0 ? index : getNbLevels() - 1, distance > 0 ? -rows : rows);
}

void CMenuSession::keyDown(const CKeyCode& key) {
    const int index = getNbLevels() - 1;
    const Level& l = getLevel(index);
    // Keys without a virtual code are mapped from their character: 27 to Escape, and carriage
    // return or line feed to Return.
    int virt = key.virt;
    if (!virt && key.character == 27) virt = kVKeyEscape;
    if (!virt && (key.character == '\r' || key.character == '\n')) virt = kVKeyReturn;
    switch (virt) {
        case kVKeyEscape:
            return end(Outcome::kCancelled);
        case kVKeyUp:
        case kVKeyDown: {
            const int entry = nextSelectable(index, l.hover, virt == kVKeyUp ? -1 : 1);
            if (entry < 0) return;
            reveal(index, entry);
            setHover(index, entry);
            return;
        }
        case kVKeyLeft:
            if (index > 0) closeLevelsFrom(index);
            return;
        case kVKeyRight:
        case kVKeyReturn:
        case kVKeyEnter: {
            const int entry = l.hover;
            if (entry < 0) return;
            // Right or Return on a submenu row opens it and hovers its first selectable entry.
            // Return or Enter on a plain row chooses it; Right there does nothing.
            if (hasSubmenu(l.menu, entry)) {
                hoverEntry(index, entry);
                if (getNbLevels() > index + 1)
                    setHover(index + 1, nextSelectable(index + 1, -1, 1));
            } else if (virt != kVKeyRight) {
                choose(index, entry);
            }
            return;
        }
        default:
            break;
    }
    // Any other key goes to the top menu's listener; when the listener reports the key handled,
    // the top level is rebuilt, since the menu may have changed.
    CMenuKeyListener* listener = top->getKeyListener();
    if (listener && listener->menuKeyDown(top, key)) reloadTop();
}

void CMenuSession::choose(int index, int entry) {
    chosenLevel = index;
    chosenEntry = entry;
    // end() deletes this session through the frame, so nothing may follow it.
    end(Outcome::kChosen);
}

void CMenuSession::end(Outcome o) {
    outcome = o;
    frame->endMenu();  // deletes this session
}

void CMenuSession::finish() {
    // The menus on the way to the choice stay alive until the listener has seen it.
    std::vector<COptionMenu*> chain;
    // Closing the levels drops their references, so each menu is remembered once more first and
    // forgotten at the end.
    for (const Level& l : levels) {
        l.menu->remember();
        chain.push_back(l.menu);
    }
    closeLevelsFrom(0);
    presenter.reset();
    top->openFrame = nullptr;
    if (outcome == Outcome::kChosen) {
        // The menu holding the chosen entry checks it when its style asks, takes the index as its
        // value, and each menu from the top down to it records the choice. Only the top menu
        // reports a changed value.
        COptionMenu* holder = chain[static_cast<size_t>(chosenLevel)];
        if (holder->getStyle() & COptionMenu::kCheckChosen) holder->checkEntry(chosenEntry, true);
        holder->setValue(static_cast<float>(chosenEntry));
        for (int i = 0; i <= chosenLevel; ++i)
            chain[static_cast<size_t>(i)]->recordChoice(holder, chosenEntry);
        top->valueChanged();
    } else {
        top->recordChoice(nullptr, -1);
    }
    if (CMenuKeyListener* listener = top->getKeyListener()) listener->menuClosed(top);
    for (COptionMenu* m : chain) m->forget();
}

void CMenuSession::drawLevel(CDrawContext* context, int index, const CPoint& origin) const {
    const Level& l = getLevel(index);
    const int dx = origin.x - l.rect.left, dy = origin.y - l.rect.top;
    CRect r = l.rect;
    r.offset(dx, dy);
    context->save();
    context->clipRect(r);
    context->setFillColor(kBackground);
    context->fillRect(r);
    context->setFrameColor(kBorder);
    context->setLineWidth(1);
    // The border is inset by one pixel at the right and bottom, so the stroke stays inside the
    // clipped rectangle.
    context->drawRect(CRect(r.left, r.top, r.right - 1, r.bottom - 1));
    context->setFont(kFontSize);

    // Small strokes (check marks, arrows) look better smoothed.
    auto chevron = [&](const CPointF(&p)[3], const CColor& c) {
        context->save();
        context->setDrawMode(kAntiAliasing);
        context->setFrameColor(c);
        context->setLineWidth(1.6);
        context->drawPolyline(p, 3);
        context->restore();
    };

    for (int i = l.first; i < l.menu->getNbEntries(); ++i) {
        CRect e = entryRect(index, i);
        if (e.isEmpty()) break;
        e.offset(dx, dy);
        const CMenuItem* item = l.menu->getEntry(i);
        if (item->isSeparator()) {
            const int y = (e.top + e.bottom) / 2;
            context->drawLine(CPoint(e.left + 6, y), CPoint(e.right - 6, y));
            continue;
        }
        const bool hovered = i == l.hover && item->isSelectable();
        if (hovered) {
            context->setFillColor(kAccent);
            context->fillRect(e);
        }
        const CColor text = hovered ? kHoverText : item->isEnabled() ? kText : kDisabledText;
        const double cy = (e.top + e.bottom) / 2.0;
        if (item->isChecked()) {
            const double x = e.left + 6;
            const CPointF mark[3] = {{x, cy}, {x + 3.5, cy + 3.5}, {x + 10, cy - 4}};
            chevron(mark, hovered ? kHoverText : kAccent);
        }
        if (item->getSubmenu()) {
            const double x = e.right - 12;
            const CPointF arrow[3] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}};
            chevron(arrow, text);
        }
        context->setFontColor(text);
        // Text leaves 22 pixels on the left for the check mark and 20 on the right for the submenu
        // arrow.
        context->drawString(item->getTitle(), CRect(e.left + 22, e.top, e.right - 20, e.bottom),
                            kTextLeft);
    }
    if (l.scrolls) {
        const double cx = (r.left + r.right) / 2.0;
        const double up = r.top + kArrowHeight / 2.0, down = r.bottom - kArrowHeight / 2.0;
        const CPointF upArrow[3] = {{cx - 4, up + 2}, {cx, up - 2}, {cx + 4, up + 2}};
        const CPointF downArrow[3] = {{cx - 4, down - 2}, {cx, down + 2}, {cx + 4, down - 2}};
        chevron(upArrow, l.first > 0 ? kText : kDisabledText);
        const bool more = !entryRect(index, l.menu->getNbEntries() - 1).isEmpty();
        chevron(downArrow, more ? kDisabledText : kText);
    }
    context->restore();
}
