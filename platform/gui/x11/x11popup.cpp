/*
 * Gives each open menu level an override-redirect window on the root, an offscreen image the
 * session draws into, and a WindowImage that copies the image to the window. The menu session
 * drives it: levelOpened creates a level and, for level 0, grabs pointer and keyboard;
 * levelChanged redraws; levelResized resizes in place; levelClosed removes only the last level.
 * processEvents, called from FrameWindow::processEvents, hands each level's events to the session
 * in root coordinates. The shared alive flag lets that loop stop when handling an event has
 * deleted this presenter.
 */
#include "platform/gui/x11/x11popup.h"

// Our headers first: Xlib defines macros (None, Bool, Status) that must not reach them.
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cframe.h"
#include "platform/gui/x11/x11window.h"

#include "platform/gui/x11/x11image.h"
#include "platform/gui/x11/x11input.h"

namespace x11 {

namespace {

constexpr long kPopupEventMask =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;

}  // namespace

PopupWindows::PopupWindows(FrameWindow& w, CMenuSession& s)
    : owner(w), session(s), dpy(w.display()) {
    Display* d = D(dpy);
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    // If the root cannot be queried, screen keeps its default rectangle.
    if (XGetWindowAttributes(d, root, &a)) screen = CRect(0, 0, a.width, a.height);
    int x = 0, y = 0;
    Window child;
    // The host may have taken the frame's window away already.
    ErrorTrap trap(d);
    // On failure frameOrigin stays at its default, and the trap restores the previous error
    // handler when the constructor ends.
    if (XTranslateCoordinates(d, w.window(), root, 0, 0, &x, &y, &child) && !trap.failed())
        frameOrigin = CPoint(x, y);
    // Registered so the frame window's event pump forwards to this popup.
    owner.popup = this;
}

PopupWindows::~PopupWindows() {
    *alive = false;
    for (Level& l : levels) destroy(l);
    releaseGrabs();
    XFlush(D(dpy));
    // Cleared only if it still points here, so another popup registered since is kept.
    if (owner.popup == this) owner.popup = nullptr;
}

CPoint PopupWindows::fromFrame(const CPoint& where) const {
    // Frame point (10, 20) with the frame at (200, 150) on the root gives (210, 170).
    return CPoint(where.x + frameOrigin.x, where.y + frameOrigin.y);
}

unsigned long PopupWindows::window(int index) const {
    // Any index outside the open levels gives 0.
    return index >= 0 && index < static_cast<int>(levels.size())
               ? levels[static_cast<size_t>(index)].win
               : 0;
}

void PopupWindows::levelOpened(int index) {
    Display* d = D(dpy);
    const CRect r = session.getLevel(index).rect;
    // A zero-sized X window is rejected, so each side is at least 1.
    const int width = std::max(r.width(), 1), height = std::max(r.height(), 1);
    XSetWindowAttributes attributes{};
    // Override-redirect: no window manager moves, frames or refocuses a menu.
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.event_mask = kPopupEventMask;
    // No background: the server paints nothing before the image arrives.
    attributes.background_pixmap = None;
    Level level;
    level.win =
        XCreateWindow(d, DefaultRootWindow(d), r.left, r.top, (unsigned)width, (unsigned)height, 0,
                      CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWSaveUnder | CWEventMask | CWBackPixmap, &attributes);
    level.image = std::make_unique<COffscreenContext>(width, height);
    level.shown = std::make_unique<WindowImage>();
    std::string error;
    // On failure the window stays but shows nothing; show skips a level without a WindowImage.
    if (!level.shown->attach(d, level.win, *level.image, error)) level.shown.reset();
    XMapRaised(d, level.win);
    // Pushed before levelChanged, which looks the level up by index; this relies on index
    // equalling the number of levels already open.
    levels.push_back(std::move(level));
    levelChanged(index);
    if (index == 0) {
        // With owner events, our own windows (the frame's, the other levels) still get their
        // events; presses anywhere else come to the first level and close the popup.
        const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        // Each grab's success is recorded so releaseGrabs ungrabs only what was taken.
        pointerGrabbed = XGrabPointer(d, levels[0].win, True, mask, GrabModeAsync, GrabModeAsync,
                                      None, None, CurrentTime) == GrabSuccess;
        keyboardGrabbed = XGrabKeyboard(d, levels[0].win, True, GrabModeAsync, GrabModeAsync,
                                        CurrentTime) == GrabSuccess;
    }
    XFlush(d);
}

void PopupWindows::levelClosed(int index) {
    // Only the last level can close; any other index is ignored.
    if (index != static_cast<int>(levels.size()) - 1) return;
    destroy(levels.back());
    levels.pop_back();
    // The grabs end with the last level.
    if (levels.empty()) releaseGrabs();
    XFlush(D(dpy));
}

void PopupWindows::levelChanged(int index) {
    if (index >= static_cast<int>(levels.size())) return;
    Level& l = levels[static_cast<size_t>(index)];
    // save and restore keep drawing state from one redraw out of the next.
    l.image->save();
    session.drawLevel(l.image.get(), index, CPoint(0, 0));
    l.image->restore();
    show(index);
}

void PopupWindows::levelResized(int index) {
    if (index >= static_cast<int>(levels.size())) return;
    // The window stays (with its grabs and the keys already queued for it); its image and
    // surface take the new size.
    Level& l = levels[static_cast<size_t>(index)];
    const CRect r = session.getLevel(index).rect;
    const int width = std::max(r.width(), 1), height = std::max(r.height(), 1);
    XMoveResizeWindow(D(dpy), l.win, r.left, r.top, (unsigned)width, (unsigned)height);
    // The old image is freed here; attach below re-points the WindowImage at the new one, and it
    // is never put from in between.
    l.image = std::make_unique<COffscreenContext>(width, height);
    std::string error;
    // A level that had no WindowImage keeps none.
    if (!l.shown || !l.shown->attach(D(dpy), l.win, *l.image, error)) l.shown.reset();
    levelChanged(index);
}

void PopupWindows::show(int index) {
    Level& l = levels[static_cast<size_t>(index)];
    // The whole image is copied each time.
    if (l.shown) l.shown->put(0, 0, l.image->getWidth(), l.image->getHeight());
    XFlush(D(dpy));
}

void PopupWindows::destroy(Level& l) {
    // The XImage and GC go before the window they were made for.
    l.shown.reset();
    if (l.win) XDestroyWindow(D(dpy), l.win);
    l.win = 0;
}

void PopupWindows::releaseGrabs() {
    if (pointerGrabbed) XUngrabPointer(D(dpy), CurrentTime);
    if (keyboardGrabbed) XUngrabKeyboard(D(dpy), CurrentTime);
    pointerGrabbed = keyboardGrabbed = false;
}

void PopupWindows::processEvents() {
    Display* d = D(dpy);
    // This copy keeps the flag readable after the presenter is deleted.
    const std::shared_ptr<bool> living = alive;
    XEvent ev;
    // Levels come and go while events are handled: look again after each one.
    for (bool more = true; more && *living;) {
        more = false;
        for (const Level& l : levels) {
            // Only events of the popup's own windows are taken; others stay queued.
            if (!XCheckWindowEvent(d, l.win, kPopupEventMask, &ev)) continue;
            if (ev.type == MotionNotify) {
                // Queued motion is collapsed to the latest position.
                while (XCheckTypedWindowEvent(d, l.win, MotionNotify, &ev)) {
                }
            }
            more = true;
            handle(&ev);
            // Handling may open or close levels, which invalidates this loop over levels, so the
            // scan starts again.
            break;
        }
    }
}

void PopupWindows::handle(void* event) {
    XEvent& ev = *static_cast<XEvent*>(event);
    switch (ev.type) {
        case Expose:
            for (size_t i = 0; i < levels.size(); ++i)
                if (levels[i].win == ev.xexpose.window) show(static_cast<int>(i));
            break;
        case ButtonPress: {
            const XButtonEvent& e = ev.xbutton;
            // Root coordinates, as the levels are placed on the root.
            const CPoint where(e.x_root, e.y_root);
            if (e.button == Button4 || e.button == Button5) {
                // Button4 scrolls by +1, Button5 by -1.
                session.wheel(where, e.button == Button4 ? 1.f : -1.f);
            } else {
                session.mouseDown(where, buttonBit(e.button) | modifiers(e.state));
            }
            break;
        }
        case ButtonRelease: {
            const XButtonEvent& e = ev.xbutton;
            const int bit = buttonBit(e.button);
            // Releases of buttons without a bit, such as the wheel's, are dropped.
            if (bit) session.mouseUp(CPoint(e.x_root, e.y_root), bit | modifiers(e.state));
            break;
        }
        case MotionNotify: {
            const XMotionEvent& e = ev.xmotion;
            session.mouseMoved(CPoint(e.x_root, e.y_root),
                               heldFromState(e.state) | modifiers(e.state));
            break;
        }
        case KeyPress:
            session.keyDown(keyCode(ev.xkey));
            break;
        default:
            break;
    }
}

}  // namespace x11
