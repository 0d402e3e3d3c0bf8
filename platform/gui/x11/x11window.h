// A frame shown in an X11 child window of the host's window (on Windows, a Win32 child window:
// platform/gui/win32/win32window.cpp). The frame draws into an image of
// its own (the back buffer) and only dirty rectangles are copied to the window, so what the
// screen shows is exactly what an offscreen snapshot of the frame shows. Everything runs on the
// host's user-interface thread, from the editor's idle.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/cbase.h"

class CFrame;
class COffscreenContext;

namespace x11 {

// The key event for a keysym as XLookupString gives it (Shift already applied) and the X
// modifier state: editing keys as virtual keys, everything else as its Unicode character.
CKeyCode keyFromKeySym(unsigned long keysym, unsigned state);
class PopupWindows;
class WindowImage;

class FrameWindow {
public:
    // Creates the child window of `parent` (an X11 window id) for `frame` and draws it once.
    // Uses a display connection of its own; the host's Display (`hostDisplay`, may be null) is
    // only used when no connection of our own can be opened. Null with a reason in `error`.
    static std::unique_ptr<FrameWindow> open(CFrame* frame, unsigned long parent, void* hostDisplay,
                                             std::string& error);
    ~FrameWindow();
    FrameWindow(const FrameWindow&) = delete;
    FrameWindow& operator=(const FrameWindow&) = delete;

    // Hands pending X events of this window to the frame (mouse, wheel, keys, exposure), and
    // those of an open menu popup to the popup.
    void processEvents();
    // Draws the frame's dirty rectangle into the back buffer and copies it to the window.
    void flush();
    // The window is gone (its parent was destroyed by the host).
    bool isDestroyed() const { return destroyed; }

    unsigned long window() const { return win; }
    void* display() const { return dpy; }
    const COffscreenContext& backBuffer() const { return *back; }
    // The open menu popup's windows, null while none is open.
    PopupWindows* menuPopup() const { return popup; }

private:
    friend class PopupWindows;
    friend class Win32Messages;
    FrameWindow() = default;
    void handle(void* event);
    void copyToWindow(int x, int y, int w, int h);
    // The pointer moved with `held` buttons down, or left the window (x11/framewindow.cpp:
    // the same on every platform).
    void pointerMoved(CPoint where, int held, int modifiers);
    void pointerLeft();

    CFrame* frame = nullptr;
    void* dpy = nullptr;  // Display*
    bool ownDisplay = false;
    unsigned long win = 0;
    bool destroyed = false;
    std::unique_ptr<COffscreenContext> back;
    // The back buffer as the window shows it (X11).
    WindowImage* shown = nullptr;
    unsigned long lastPressTime = 0;
    unsigned lastPressButton = 0;
    int lastPressX = -100, lastPressY = -100;
    int heldButtons = 0;
    PopupWindows* popup = nullptr;  // set by the popup itself
    void* pending = nullptr;        // Windows: the messages waiting for processEvents
};

}  // namespace x11
