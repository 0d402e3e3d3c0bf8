// What the frame's window does the same on every platform: the pointer once its events are in
// the toolkit's terms, and drawing dirty areas into the back buffer before they are copied.
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cframe.h"
#include "platform/gui/x11/x11window.h"

namespace x11 {

void FrameWindow::pointerMoved(CPoint where, int held, int modifiers) {
    frame->setCurrentMouseLocation(where);
    heldButtons = held;
    frame->setCurrentMouseButtons(heldButtons);
    frame->onMouseMoved(where, heldButtons | modifiers);
}

void FrameWindow::pointerLeft() {
    // Nothing is under the pointer any more (hovered modules forget it); a drag goes on.
    if (heldButtons) return;
    CPoint outside(-1, -1);
    frame->setCurrentMouseLocation(outside);
    frame->onMouseMoved(outside, 0);
}

void FrameWindow::flush() {
    if (destroyed || !back) return;
    CRect dirty = frame->getDirtyRect();
    frame->clearDirtyRect();
    dirty.bound(CRect(0, 0, back->getWidth(), back->getHeight()));
    if (dirty.isEmpty()) return;
    frame->drawRect(back.get(), dirty);
    copyToWindow(dirty.left, dirty.top, dirty.width(), dirty.height());
}

}  // namespace x11
