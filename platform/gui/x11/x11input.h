// X events to the toolkit's mouse and key terms, shared by the frame's window and the popup
// windows. Include it after every toolkit header: Xlib's macros must not reach those.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/gui/cbase.h"

namespace x11 {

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

// Keys without a character (arrows, Return, Escape, ...) get their virtual code instead.
inline CKeyCode keyCode(XKeyEvent& e) {
    char text[8] = {};
    KeySym sym = 0;
    XLookupString(&e, text, sizeof text - 1, &sym, nullptr);
    CKeyCode key;
    key.modifier = static_cast<unsigned char>(modifiers(e.state));
    struct Virtual {
        KeySym sym;
        int virt;
    };
    static constexpr Virtual kVirtual[] = {
        {XK_BackSpace, VKEY_BACK}, {XK_Tab, VKEY_TAB},       {XK_Return, VKEY_RETURN},
        {XK_Escape, VKEY_ESCAPE},  {XK_End, VKEY_END},       {XK_Home, VKEY_HOME},
        {XK_Left, VKEY_LEFT},      {XK_Up, VKEY_UP},         {XK_Right, VKEY_RIGHT},
        {XK_Down, VKEY_DOWN},      {XK_Prior, VKEY_PAGEUP},  {XK_Next, VKEY_PAGEDOWN},
        {XK_KP_Enter, VKEY_ENTER}, {XK_Delete, VKEY_DELETE},
    };
    for (const Virtual& v : kVirtual) {
        if (v.sym == sym) {
            key.virt = static_cast<unsigned char>(v.virt);
            return key;
        }
    }
    key.character = static_cast<unsigned char>(text[0]);
    return key;
}

}  // namespace x11
