/*
 * Creates the frame's X11 child window, turns its X events into CFrame calls, and copies the back
 * buffer to it. open prefers a connection of its own, falling back to the host's Display, creates
 * and maps the child under an ErrorTrap, attaches a WindowImage to the back buffer, and installs a
 * factory so menus open as PopupWindows on the same connection. processEvents takes only this
 * window's events, sets destroyed on DestroyNotify, and then lets an open popup pump its own
 * windows. The destructor closes menus, then frees the WindowImage before the window and any
 * display of its own.
 */
#include "platform/gui/x11/x11window.h"

// Our headers first: Xlib defines macros (None, Bool, Status) that must not reach them.
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cframe.h"

#include "platform/gui/x11/x11image.h"
#include "platform/gui/x11/x11input.h"
#include "platform/gui/x11/x11popup.h"

#include <algorithm>

namespace x11 {

namespace {

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | KeyReleaseMask | LeaveWindowMask | StructureNotifyMask |
                            FocusChangeMask;
constexpr unsigned long kDoubleClickMs = 300;

// Unicode character of a keysym: Latin-1 keysyms are their code point, 0x01000000 + n is
// U+n; 0 for keysyms that are no character.
uint32_t keysymCharacter(KeySym sym) {
    // Printable Latin-1 maps to itself; 0x010003a9 gives U+03A9; anything else not listed below
    // gives 0.
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) return (uint32_t)sym;
    if ((sym & 0xff000000) == 0x01000000) return (uint32_t)(sym & 0x00ffffff);
    // Keypad digits become '0' to '9'.
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return (uint32_t)('0' + (sym - XK_KP_0));
    switch (sym) {
        case XK_EuroSign:
            return 0x20ac;
        case XK_KP_Space:
            return ' ';
        case XK_KP_Add:
            return '+';
        case XK_KP_Subtract:
            return '-';
        case XK_KP_Multiply:
            return '*';
        case XK_KP_Divide:
            return '/';
        case XK_KP_Decimal:
            return '.';
        default:
            return 0;
    }
}

// Non-editing keys return 0, which makes keyFromKeySym use the character instead.
unsigned char keysymVirtualKey(KeySym sym) {
    switch (sym) {
        case XK_BackSpace:
            return kVKeyBack;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            return kVKeyTab;
        case XK_Return:
            return kVKeyReturn;
        case XK_KP_Enter:
            return kVKeyEnter;
        case XK_Escape:
            return kVKeyEscape;
        case XK_Delete:
        case XK_KP_Delete:
            return kVKeyDelete;
        case XK_Insert:
        case XK_KP_Insert:
            return kVKeyInsert;
        case XK_Home:
        case XK_KP_Home:
            return kVKeyHome;
        case XK_End:
        case XK_KP_End:
            return kVKeyEnd;
        case XK_Left:
        case XK_KP_Left:
            return kVKeyLeft;
        case XK_Right:
        case XK_KP_Right:
            return kVKeyRight;
        case XK_Up:
        case XK_KP_Up:
            return kVKeyUp;
        case XK_Down:
        case XK_KP_Down:
            return kVKeyDown;
        case XK_Page_Up:
        case XK_KP_Page_Up:
            return kVKeyPageUp;
        case XK_Page_Down:
        case XK_KP_Page_Down:
            return kVKeyPageDown;
        default:
            return 0;
    }
}

}  // namespace

CKeyCode keyFromKeySym(unsigned long keysym, unsigned state) {
    CKeyCode key;
    key.modifier = (unsigned char)modifiers(state);
    key.virt = keysymVirtualKey(keysym);
    // A keysym that is neither an editing key nor a character gets character 0.
    if (!key.virt) key.setCharacter(keysymCharacter(keysym));
    return key;
}

std::unique_ptr<FrameWindow> FrameWindow::open(CFrame* frame, unsigned long parent,
                                               void* hostDisplay, std::string& error) {
    if (!frame || !parent) {
        error = "no frame or no parent window";
        return nullptr;
    }
    std::unique_ptr<FrameWindow> w(new FrameWindow);
    w->frame = frame;
    // A connection of our own: its events are ours alone, whatever the host's loop does.
    w->dpy = XOpenDisplay(nullptr);
    // ownDisplay decides whether the destructor closes the connection or only flushes it.
    w->ownDisplay = w->dpy != nullptr;
    if (!w->dpy) w->dpy = hostDisplay;
    if (!w->dpy) {
        error = "cannot open the X display";
        return nullptr;
    }
    Display* dpy = D(w->dpy);
    const int width = std::max(frame->getWidth(), 1), height = std::max(frame->getHeight(), 1);
    {
        // The trap's scope ends here, so the previous error handler is back before the calls
        // below.
        ErrorTrap trap(dpy);
        XSetWindowAttributes attributes{};
        attributes.event_mask = kEventMask;
        // No background: the window's pixels always come from the back buffer, without flicker.
        attributes.background_pixmap = None;
        w->win = XCreateWindow(dpy, (Window)parent, 0, 0, (unsigned)width, (unsigned)height, 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWEventMask | CWBackPixmap, &attributes);
        // win is zeroed so the destructor, run when null is returned, destroys nothing.
        if (trap.failed() || !w->win) {
            w->win = 0;
            error = "cannot create a window in the host's window";
            return nullptr;
        }
        XMapWindow(dpy, w->win);
    }
    XWindowAttributes a;
    // A failure here returns null, and the destructor destroys the new window and any display of
    // its own.
    if (!XGetWindowAttributes(dpy, w->win, &a)) {
        error = "cannot query the new window";
        return nullptr;
    }
    w->back = std::make_unique<COffscreenContext>(width, height);
    w->shown = new WindowImage;
    // attach has already set error.
    if (!w->shown->attach(dpy, w->win, *w->back, error)) return nullptr;
    frame->setSystemWindow(reinterpret_cast<void*>(w->win));
    // Menus popped up from now on get windows of their own on this connection.
    FrameWindow* self = w.get();
    // Closing menus first ensures no menu opened before this factory stays open.
    frame->closeMenus();
    frame->setMenuPresenterFactory(
        [self](CMenuSession& s) { return std::make_unique<PopupWindows>(*self, s); });
    // Invalidating the whole frame makes this first flush draw everything.
    frame->invalid();
    w->flush();
    return w;
}

FrameWindow::~FrameWindow() {
    if (frame && win) {
        // The popup's windows and grabs go with this window.
        frame->closeMenus();
        frame->setMenuPresenterFactory(nullptr);
    }
    if (frame) frame->setSystemWindow(nullptr);
    // Before the display it was made on closes.
    delete shown;
    shown = nullptr;
    if (dpy) {
        Display* d = D(dpy);
        // A window the host already destroyed is not destroyed again; the trap absorbs errors if
        // it vanished anyway.
        if (win && !destroyed) {
            ErrorTrap trap(d);
            XDestroyWindow(d, win);
        }
        if (ownDisplay) {
            XCloseDisplay(d);
        } else {
            XFlush(d);
        }
    }
}

void FrameWindow::processEvents() {
    if (!dpy || destroyed) return;
    Display* d = D(dpy);
    XEvent ev;
    // Only this window's events: on the host's own connection the rest are the host's.
    while (!destroyed && XCheckWindowEvent(d, win, kEventMask, &ev)) {
        if (ev.type == MotionNotify) {
            // Only the latest position matters.
            while (XCheckTypedWindowEvent(d, win, MotionNotify, &ev)) {
            }
        }
        handle(&ev);
    }
    // The host took the window away, and the event loop above stopped at the DestroyNotify.
    if (destroyed) {
        // The host took our window away: a popup must not stay on the screen holding grabs.
        frame->closeMenus();
        return;
    }
    // The popup may delete itself while processing, so nothing follows this call.
    if (popup) popup->processEvents();
}

void FrameWindow::handle(void* event) {
    XEvent& ev = *static_cast<XEvent*>(event);
    switch (ev.type) {
        case Expose: {
            // The back buffer already holds these pixels.
            const XExposeEvent& e = ev.xexpose;
            copyToWindow(e.x, e.y, e.width, e.height);
            break;
        }
        case ButtonPress: {
            const XButtonEvent& e = ev.xbutton;
            CPoint where(e.x, e.y);
            frame->setCurrentMouseLocation(where);
            // Wheel buttons scroll by +1 or -1 and never count as presses or clicks.
            if (e.button == Button4 || e.button == Button5) {
                frame->onWheel(where, e.button == Button4 ? 1.f : -1.f, modifiers(e.state));
                break;
            }
            const int bit = buttonBit(e.button);
            // Buttons other than 1 to 5 are ignored.
            if (!bit) break;
            // Taking focus on a click makes key events reach this window.
            XSetInputFocus(D(dpy), win, RevertToParent, CurrentTime);
            int buttons = bit | modifiers(e.state);
            // A double click is the same button again within 300 ms and under 4 pixels each way:
            // presses at t=1000 (10,10) and t=1250 (12,11) qualify. lastPressTime is then zeroed,
            // so a third press at t=1400 is single.
            if (e.button == lastPressButton && e.time - lastPressTime < kDoubleClickMs &&
                std::abs(e.x - lastPressX) < 4 && std::abs(e.y - lastPressY) < 4) {
                buttons |= kDoubleClick;
                lastPressTime = 0;
            } else {
                lastPressTime = e.time;
            }
            lastPressButton = e.button;
            lastPressX = e.x;
            lastPressY = e.y;
            // The state holds the buttons from before this press, so the new bit is added.
            heldButtons = heldFromState(e.state) | bit;
            frame->setCurrentMouseButtons(heldButtons);
            frame->onMouseDown(where, buttons);
            break;
        }
        case ButtonRelease: {
            const XButtonEvent& e = ev.xbutton;
            const int bit = buttonBit(e.button);
            if (!bit) break;
            CPoint where(e.x, e.y);
            frame->setCurrentMouseLocation(where);
            // The state still holds the released button, so its bit is removed.
            heldButtons = heldFromState(e.state) & ~bit;
            frame->setCurrentMouseButtons(heldButtons);
            frame->onMouseUp(where, bit | modifiers(e.state));
            break;
        }
        case MotionNotify: {
            const XMotionEvent& e = ev.xmotion;
            pointerMoved(CPoint(e.x, e.y), heldFromState(e.state), modifiers(e.state));
            break;
        }
        case LeaveNotify:
            pointerLeft();
            break;
        case KeyPress:
        case KeyRelease: {
            CKeyCode key = keyCode(ev.xkey);
            if (ev.type == KeyPress)
                frame->onKeyDown(key);
            else
                frame->onKeyUp(key);
            break;
        }
        case DestroyNotify:
            // StructureNotifyMask delivers this; after it no further calls are made on the window.
            if (ev.xdestroywindow.window == win) destroyed = true;
            break;
        default:
            break;
    }
}

void FrameWindow::copyToWindow(int x, int y, int w, int h) {
    // Nothing is copied after destruction, for an empty rectangle, or without a WindowImage.
    if (destroyed || w <= 0 || h <= 0 || !shown) return;
    shown->put(x, y, w, h);
    // The flush sends the image now instead of waiting for a later call to flush the connection.
    XFlush(D(dpy));
}

}  // namespace x11
