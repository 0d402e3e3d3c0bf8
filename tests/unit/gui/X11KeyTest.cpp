// X keysyms become the toolkit's key events: editing keys as virtual keys, the rest as UTF-8.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <string>

#include "platform/gui/x11/x11window.h"

TEST(X11Keys, KeysymsMapToVirtualKeysOrUtf8Text) {
    struct Case {
        unsigned long sym;
        unsigned state;
        unsigned char virt;
        const char* text;
        int modifier;
    };
    const Case cases[] = {
        {XK_a, 0, 0, "a", 0},
        {XK_A, ShiftMask, 0, "A", kShift},
        {XK_eacute, 0, 0, "\xC3\xA9", 0},           // Latin-1 keysym
        {XK_EuroSign, 0, 0, "\xE2\x82\xAC", 0},     // legacy keysym
        {0x0100263A, 0, 0, "\xE2\x98\xBA", 0},      // Unicode keysym U+263A
        {0x0101F600, 0, 0, "\xF0\x9F\x98\x80", 0},  // beyond the BMP
        {XK_KP_7, 0, 0, "7", 0},
        {XK_c, ControlMask, 0, "c", kControl},
        {XK_BackSpace, 0, kVKeyBack, "", 0},
        {XK_Delete, 0, kVKeyDelete, "", 0},
        {XK_KP_Delete, 0, kVKeyDelete, "", 0},
        {XK_Left, ShiftMask, kVKeyLeft, "", kShift},
        {XK_Right, 0, kVKeyRight, "", 0},
        {XK_Home, 0, kVKeyHome, "", 0},
        {XK_End, Mod1Mask, kVKeyEnd, "", kAlt},
        {XK_Return, 0, kVKeyReturn, "", 0},
        {XK_KP_Enter, 0, kVKeyEnter, "", 0},
        {XK_Escape, 0, kVKeyEscape, "", 0},
        {XK_Tab, 0, kVKeyTab, "", 0},
        {XK_Shift_L, ShiftMask, 0, "", kShift},  // a modifier alone is no text
        {XK_F1, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        const CKeyCode k = x11::keyFromKeySym(c.sym, c.state);
        EXPECT_EQ(k.virt, c.virt) << std::hex << c.sym;
        EXPECT_EQ(std::string(k.text), c.text) << std::hex << c.sym;
        EXPECT_EQ(k.modifier, c.modifier) << std::hex << c.sym;
    }
}
