// What the frame's window does with the pointer on every platform, once its events are in the
// toolkit's terms.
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

}  // namespace x11
