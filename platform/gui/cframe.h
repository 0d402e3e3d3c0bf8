// The root of a view tree (CFrame) and the timers its idle pump steps (CVSTGUITimer). A frame
// without a system window works fully: tests and offscreen rendering use it that way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/cmenupopup.h"
#include "platform/gui/cview.h"

class COptionMenu;
class CVSTGUITimer;

class CFrame : public CViewContainer {
public:
    // The frame's own size is in window coordinates; its children use frame coordinates,
    // whose origin is the frame's top-left corner.
    CFrame(const CRect& size, void* systemWindow, void* editor);
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;
    ~CFrame() override;

    void* getEditor() const { return editor; }
    void* getSystemWindow() const { return systemWindow; }
    // The native window the frame shows in (null while it has none).
    void setSystemWindow(void* window) { systemWindow = window; }

    // Draws everything that meets `area` (frame coordinates), clipped to it, over the frame's
    // background colour. The context's origin is the frame's top-left corner.
    void drawRect(CDrawContext* context, const CRect& area);

    // The frame holds no reference on these; removal of the view clears them (forgetView).
    virtual void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }
    // While set, moved and up events go straight to this view, in its parent's coordinates.
    // It stays set until cleared.
    virtual void setMouseView(CView* view) { mouseView = view; }
    CView* getMouseView() const { return mouseView; }
    // Clears the focus and mouse views when they are `view` or lie inside it.
    virtual void forgetView(CView* view);

    // Steps the timers at `nowMs` (any monotonic millisecond clock, as long as one frame uses
    // one clock), then collects the areas of dirty views. idle() uses the steady clock.
    void idle(int64_t nowMs);
    void idle();

    // Accumulated area to redraw, in frame coordinates, bounded by the frame.
    void invalidRect(const CRect& rect);
    const CRect& getDirtyRect() const { return dirtyRect; }
    void clearDirtyRect() { dirtyRect = CRect(); }

    // Pointer state, kept up to date by the editor's event pump.
    void setCurrentMouseLocation(const CPoint& where) { mouseLocation = where; }
    CPoint getCurrentMouseLocation() const { return mouseLocation; }
    void getCurrentMouseLocation(CPoint& where) const { where = mouseLocation; }
    void setCurrentMouseButtons(int buttons) { mouseButtons = buttons; }
    int getCurrentMouseButtons() const { return mouseButtons; }

    // Option menu popups (COptionMenu::popup opens one). One at a time per frame: opening
    // another closes the first without a result. While one is open it gets every mouse and
    // key event of the frame first; a press outside it closes it and goes nowhere else.
    bool openMenu(COptionMenu* menu, const CPoint& where);
    // The top menu of the open popup, null when none is open.
    COptionMenu* getOpenMenu() const;
    bool isMenuOpen() const { return menuSession != nullptr; }
    CMenuSession* getMenuSession() const { return menuSession.get(); }
    // Closes the open popup, if any, without a result and without telling any listener.
    void closeMenus();
    // Called by the popup once a choice or a cancel ended it; deletes the popup.
    void endMenu();
    // How popups are shown from now on; without a factory (or when it gives nothing), as a
    // layer of views on top of the frame.
    void setMenuPresenterFactory(CMenuPresenterFactory factory) {
        menuPresenterFactory = std::move(factory);
    }

    CPoint getChildOrigin() const override { return CPoint(0, 0); }
    void invalid() override;
    bool isTypeOf(const char* type) const override;
    // A frame is tied to its window and editor: it is never copied (returns null).
    CView* newCopy() const override;

    // A press outside the focus view takes the focus away from it.
    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;
    bool onWheel(const CPoint& where, float distance, const int& buttons) override;
    // Keys go to the open popup, else to the focus view.
    int onKeyDown(CKeyCode& key) override;
    int onKeyUp(CKeyCode& key) override;

private:
    friend class CVSTGUITimer;
    void addTimer(CVSTGUITimer* timer);
    void removeTimer(CVSTGUITimer* timer);
    bool hasIdleTime() const { return idleTimeKnown; }
    int64_t lastIdleTime() const { return idleTime; }

    void* systemWindow;
    void* editor;
    CView* focusView = nullptr;
    CView* mouseView = nullptr;
    CRect dirtyRect;
    CPoint mouseLocation;
    int mouseButtons = 0;

    std::unique_ptr<CMenuSession> menuSession;
    CMenuPresenterFactory menuPresenterFactory;

    std::vector<CVSTGUITimer*> timers;  // slots of timers gone while stepping are null
    int stepping = 0;
    bool idleTimeKnown = false;
    int64_t idleTime = 0;
};

// A periodic callback on the frame's user-interface thread, stepped by CFrame::idle. It fires
// once per elapsed period (late idles do not make it fire in bursts).
class CVSTGUITimer : public CReferenceCounter {
public:
    using Callback = std::function<void(CVSTGUITimer*)>;

    CVSTGUITimer(CFrame* frame, int periodMs, Callback callback);
    CVSTGUITimer(const CVSTGUITimer&) = delete;
    CVSTGUITimer& operator=(const CVSTGUITimer&) = delete;
    ~CVSTGUITimer() override;

    // First fire one period after the frame's latest idle (or after the next idle when the
    // frame has not idled yet). False without a frame or with a period below 1 ms.
    bool start();
    void stop() { running = false; }
    bool isRunning() const { return running; }
    // False (period unchanged) below 1 ms. A running timer keeps its next fire time.
    bool setPeriod(int periodMs);
    int getPeriod() const { return period; }
    void setCallback(Callback cb) { callback = std::move(cb); }
    // Null once the frame is gone.
    CFrame* getFrame() const { return frame; }

private:
    friend class CFrame;
    void step(int64_t nowMs);

    CFrame* frame;
    int period;
    Callback callback;
    bool running = false;
    bool scheduled = false;
    int64_t nextFire = 0;
};
