// What the frame's window and the popup windows share: X events in the toolkit's mouse and key
// terms, and the trap for X errors. Include it after every toolkit header: Xlib's macros must not
// reach those.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/gui/cbase.h"

namespace x11 {

// Our headers keep the Display as void*.
inline Display* D(void* d) {
    return static_cast<Display*>(d);
}

// X errors on calls that may race with the host (its window can vanish at any time) must not
// end the process through the default handler: collect them while such calls run.
inline int xErrors = 0;
inline int countError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : dpy(d) {
        XSync(dpy, False);
        xErrors = 0;
        previous = XSetErrorHandler(countError);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    ~ErrorTrap() {
        XSync(dpy, False);
        XSetErrorHandler(previous);
    }
    bool failed() {
        XSync(dpy, False);
        return xErrors != 0;
    }

private:
    Display* dpy;
    int (*previous)(Display*, XErrorEvent*);
};

inline int modifiers(unsigned state) {
    int m = 0;
    if (state & ShiftMask) m |= kShift;
    if (state & ControlMask) m |= kControl;
    if (state & Mod1Mask) m |= kAlt;
    return m;
}

inline int heldFromState(unsigned state) {
    int b = 0;
    if (state & Button1Mask) b |= kLButton;
    if (state & Button2Mask) b |= kMButton;
    if (state & Button3Mask) b |= kRButton;
    return b;
}

inline int buttonBit(unsigned button) {
    switch (button) {
        case Button1:
            return kLButton;
        case Button2:
            return kMButton;
        case Button3:
            return kRButton;
        default:
            return 0;
    }
}

CKeyCode keyFromKeySym(unsigned long keysym, unsigned state);

// Editing keys get their virtual code, everything else its Unicode character.
inline CKeyCode keyCode(XKeyEvent& e) {
    char text[8] = {};
    KeySym sym = 0;
    XLookupString(&e, text, sizeof text - 1, &sym, nullptr);
    return keyFromKeySym(sym, e.state);
}

}  // namespace x11
