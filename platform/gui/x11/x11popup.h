// The levels of an open option menu popup as override-redirect windows of their own, placed in
// root coordinates on the frame window's Display: a long menu reaches past the plug-in's window
// instead of being clipped by it. Each level draws with CDrawContext into an image of its own,
// as the frame's window does. While open, the popup grabs the pointer and the keyboard; every
// way of closing it releases them. Events are pumped by FrameWindow::processEvents.
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/cmenupopup.h"
#include "platform/gui/x11/x11image.h"

class COffscreenContext;

namespace x11 {

class FrameWindow;

class PopupWindows : public CMenuPresenter {
public:
    PopupWindows(FrameWindow& owner, CMenuSession& session);
    ~PopupWindows() override;
    PopupWindows(const PopupWindows&) = delete;
    PopupWindows& operator=(const PopupWindows&) = delete;

    CRect bounds() const override { return screen; }
    CPoint fromFrame(const CPoint& where) const override;
    void levelOpened(int index) override;
    void levelClosed(int index) override;
    void levelChanged(int index) override;
    void levelResized(int index) override;

    // Hands pending events of the popup's windows to the menu; may end the popup (and delete
    // this presenter).
    void processEvents();

    bool hasPointerGrab() const { return pointerGrabbed; }
    bool hasKeyboardGrab() const { return keyboardGrabbed; }
    unsigned long window(int index) const;

private:
    struct Level {
        unsigned long win = 0;
        std::unique_ptr<COffscreenContext> image;
        std::unique_ptr<WindowImage> shown;
    };
    void handle(void* event);
    void show(int index);
    void destroy(Level& level);
    void releaseGrabs();

    FrameWindow& owner;
    CMenuSession& session;
    void* dpy;  // Display*
    CRect screen;
    CPoint frameOrigin;  // the frame window's top-left corner in root coordinates
    std::vector<Level> levels;
    bool pointerGrabbed = false;
    bool keyboardGrabbed = false;
    // Cleared when this presenter is deleted, which handing an event on may do.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace x11
