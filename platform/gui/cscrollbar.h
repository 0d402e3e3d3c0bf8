// A vertical scrollbar: its value (0 top .. 1 bottom) is the scroll position of content
// `scrollSize` pixels tall seen through a window `visibleSize` pixels tall.
#pragma once

#include "platform/gui/ccontrol.h"

class CScrollbar : public CControl {
public:
    CScrollbar(const CRect& size, CControlListener* listener, int tag, int scrollSize,
               int visibleSize);

    // Sizes below 1 count as 1.
    void setScrollSize(int pixels);
    int getScrollSize() const { return scrollSize; }
    void setVisibleSize(int pixels);
    int getVisibleSize() const { return visibleSize; }
    // True when the content is taller than its window, so there is something to scroll.
    bool canScroll() const { return scrollSize > visibleSize; }

    void setFrameColor(const CColor& c) { frameColor = c; }
    void setScrollerColor(const CColor& c) { scrollerColor = c; }
    void setBackgroundColor(const CColor& c) { backgroundColor = c; }

    // The scroller's rectangle for the current value, in the parent's coordinates.
    CRect getScrollerRect() const;

    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;
    // One wheel step moves the content by 40 pixels.
    bool onWheel(const CPoint& where, float distance, const int& buttons) override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override { return new CScrollbar(*this); }

protected:
    CRect trackRect() const;
    int scrollerLength() const;
    // Sets the value so the scroller's top lies at `top` (parent coordinates).
    void moveScrollerTo(int top);

    int scrollSize;
    int visibleSize;
    CColor frameColor = {0, 0, 0, 150};
    CColor scrollerColor = {130, 130, 130, 255};
    CColor backgroundColor = kTransparentCColor;
    bool dragging = false;
    int grabOffset = 0;
};
