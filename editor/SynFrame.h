// The editor's frame: the root view of the window. Besides routing the mouse to the views it
// drives the editor's drags (a cable follows the pointer, a placed module follows it), keeps
// track of the module under the pointer for the lights, and gives the wheel to the scrollbar.
#pragma once

#include "platform/gui/vstgui.h"

class SynEditor;

class SynFrame : public CFrame {
public:
    SynFrame(const CRect& size, SynEditor* editor);

    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;
    bool onWheel(const CPoint& where, float distance, const int& buttons) override;
    // The editor's shortcuts (Ctrl+Z, Ctrl+F ...), unless the focused view uses the key.
    int onKeyDown(CKeyCode& key) override;
    bool isTypeOf(const char* type) const override;

private:
    SynEditor* synEditor;
};

// The rack: rows, modules and the MIDI plug image as children, with the cables drawn over
// them.
class SynRack : public CViewContainer {
public:
    SynRack(const CRect& size, CFrame* frame, SynEditor* editor);
    bool isTypeOf(const char* type) const override;

protected:
    void drawOverChildren(CDrawContext* context) override;

private:
    SynEditor* synEditor;
};

// A top-bar button that opens a menu: its own bitmap, and a second one while pressed.
class SynMenuButton : public CControl {
public:
    SynMenuButton(const CRect& size, CControlListener* listener, const char* normal,
                  const char* clicked);
    ~SynMenuButton() override;
    SynMenuButton(const SynMenuButton&) = delete;
    SynMenuButton& operator=(const SynMenuButton&) = delete;

    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    void draw(CDrawContext* context) override;
    bool isPressed() const { return pressed; }
    // Shows the button up again (its menu closed).
    void release();

private:
    CBitmap* clickedBitmap;
    bool pressed = false;
};
