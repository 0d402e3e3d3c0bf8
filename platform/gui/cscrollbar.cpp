/*
 * Vertical scrollbar control that maps its value range onto the scroller's position in a track
 * inset 2 pixels from the bounds. Pointer drags and wheel steps turn positions back into values
 * through changeValue. beginEdit on the press and endEdit on the release bracket every drag.
 */
#include "platform/gui/cscrollbar.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/cdrawcontext.h"

CScrollbar::CScrollbar(const CRect& rect, CControlListener* l, int t, int scroll, int visible)
    : CControl(rect, l, t), scrollSize(std::max(scroll, 1)), visibleSize(std::max(visible, 1)) {
    setValue(0);
    // The value set during construction does not leave the view marked for redraw.
    setDirty(false);
}

void CScrollbar::setScrollSize(int pixels) {
    scrollSize = std::max(pixels, 1);
    setDirty(true);
}

void CScrollbar::setVisibleSize(int pixels) {
    visibleSize = std::max(pixels, 1);
    setDirty(true);
}

CRect CScrollbar::trackRect() const {
    CRect r = size;
    r.left += 2;
    r.right -= 2;
    r.top += 2;
    r.bottom -= 2;
    return r;
}

int CScrollbar::scrollerLength() const {
    const int track = trackRect().height();
    if (!canScroll()) return track;
    // Example: a 96-pixel track, 100 visible and 400 scrolled gives 24 pixels.
    const int length = (int)((double)track * visibleSize / scrollSize);
    // The lower bound is min(20, track) so that it never exceeds the upper one on a short track,
    // which std::clamp requires.
    return std::clamp(length, std::min(20, track), track);
}

CRect CScrollbar::getScrollerRect() const {
    CRect track = trackRect();
    const int length = scrollerLength();
    // Example: track top 2, height 96, length 24, value 0.5 gives a top of 2 + 36 = 38.
    const int top = track.top + (int)std::lround(normalizedValue() * (track.height() - length));
    return CRect(track.left, top, track.right, top + length);
}

void CScrollbar::moveScrollerTo(int top) {
    const CRect track = trackRect();
    const int room = track.height() - scrollerLength();
    // When the scroller fills the track there is no room to move it, and the division below would
    // be by zero.
    if (room <= 0) return;
    const float v = (float)(top - track.top) / (float)room;
    changeValue(vmin + std::clamp(v, 0.f, 1.f) * (vmax - vmin));
}

CMouseEventResult CScrollbar::onMouseDown(CPoint& where, const int& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // With nothing to scroll, the press is consumed and no drag starts.
    if (!canScroll()) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    const CRect scroller = getScrollerRect();
    beginEdit();
    dragging = true;
    if (scroller.pointInside(where)) {
        // The grab offset keeps the same point of the scroller under the pointer for the whole
        // drag.
        grabOffset = where.y - scroller.top;
    } else {
        // A click on the track brings the scroller's middle under the pointer.
        grabOffset = scroller.height() / 2;
        moveScrollerTo(where.y - grabOffset);
    }
    return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseMoved(CPoint& where, const int& buttons) {
    if (!dragging) return kMouseEventNotHandled;
    // Moves without the left button change nothing but stay handled until the release.
    if (buttons & kLButton) moveScrollerTo(where.y - grabOffset);
    return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseUp(CPoint&, const int&) {
    if (!dragging) return kMouseEventNotHandled;
    dragging = false;
    // Pairs with the beginEdit in onMouseDown.
    endEdit();
    return kMouseEventHandled;
}

bool CScrollbar::onWheel(const CPoint&, float distance, const int&) {
    if (!canScroll() || !std::isfinite(distance)) return false;
    // Wheel up (positive) shows content further up.
    const float step = 40.f / (float)(scrollSize - visibleSize);
    changeValue(std::clamp(getValue() - distance * step * (vmax - vmin), vmin, vmax));
    return true;
}

void CScrollbar::draw(CDrawContext* context) {
    if (context) {
        if (backgroundColor.alpha) {
            context->setFillColor(backgroundColor);
            context->fillRect(size);
        }
        context->setFrameColor(frameColor);
        context->setLineWidth(1);
        context->drawRect(size, kDrawStroked);
        context->save();
        context->setDrawMode(kAntiAliasing);
        context->setFillColor(scrollerColor);
        const CRect s = getScrollerRect();
        // Two overlapping rectangles leave the scroller's four corner pixels unfilled.
        context->fillRect(CRect(s.left, s.top + 1, s.right, s.bottom - 1));
        context->fillRect(CRect(s.left + 1, s.top, s.right - 1, s.bottom));
        context->restore();
    }
    // Dirty is cleared even when no context was given.
    setDirty(false);
}

bool CScrollbar::isTypeOf(const char* type) const {
    return typeIs(type, "CScrollbar") || CControl::isTypeOf(type);
}
