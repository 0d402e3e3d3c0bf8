// The concrete controls module panels and the editor are built from.
#pragma once

#include <array>
#include <string>

#include "platform/gui/ccontrol.h"

// A knob drawn as one frame of a vertical bitmap strip.
class CAnimKnob : public CControl {
public:
    // Frame height = the view's height; frames = bitmap height / frame height.
    CAnimKnob(const CRect& size, CControlListener* listener, int tag, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));
    CAnimKnob(const CRect& size, CControlListener* listener, int tag, int subPixmaps,
              int heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint(0, 0));
    CAnimKnob(const CAnimKnob& other);

    int getNumSubPixmaps() const { return subPixmaps; }
    int getHeightOfOneImage() const { return heightOfOneImage; }
    const CPoint& getOffset() const { return offset; }
    void setInverseBitmap(bool state) { inverseBitmap = state; }
    bool getInverseBitmap() const { return inverseBitmap; }
    // How much finer a drag is while Shift is held. Values that are not positive are refused.
    bool setZoomFactor(float factor);
    float getZoomFactor() const { return zoomFactor; }

    // Frame shown for the current value.
    int getFrameIndex() const;

    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;
    bool onWheel(const CPoint& where, float distance, const int& buttons) override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;

protected:
    // One step of a left-button drag; `where` in the knob's parent coordinates.
    virtual void dragStep(const CPoint& where, int buttons);
    // Pixels of pointer travel that cover the whole range in linear mode.
    virtual float linearDragRange(int buttons) const;
    // Position 0..1 on the 270-degree sweep (7:30 to 4:30 o'clock) for the pointer's angle
    // around the knob's centre; the dead zone at the bottom goes to the nearer end.
    float sweepPosition(const CPoint& where) const;

    int subPixmaps = 0;
    int heightOfOneImage = 0;
    CPoint offset;
    bool inverseBitmap = false;
    float zoomFactor = 10.f;

    // Drag state, valid while `dragging`.
    bool dragging = false;
    int dragMode = kLinearMode;
    int dragButtons = 0;
    CPoint startPoint;
    float startValue = 0.f;
    float lastSweep = 0.f;
};

// A push button: max while pressed with the pointer inside, min otherwise. Two frames.
class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, int tag, int heightOfOneImage,
                CBitmap* background, const CPoint& offset = CPoint(0, 0));
    // Frame height = the view's height.
    CKickButton(const CRect& size, CControlListener* listener, int tag, CBitmap* background,
                const CPoint& offset = CPoint(0, 0));
    CKickButton(const CKickButton& other);

    int getHeightOfOneImage() const { return heightOfOneImage; }
    const CPoint& getOffset() const { return offset; }
    int getFrameIndex() const;

    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;

protected:
    int heightOfOneImage = 0;
    CPoint offset;
    bool pressed = false;
};

// A latching button: each left click flips the value between min and max. Two frames.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, int tag, int heightOfOneImage,
                 CBitmap* background);
    COnOffButton(const COnOffButton& other);

    int getFrameIndex() const { return normalizedValue() > 0.5f ? 1 : 0; }

    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;

protected:
    int heightOfOneImage = 0;
};

// Shows one frame of a strip chosen by the value (lights, jacks, screws). No mouse handling.
class CMovieBitmap : public CControl {
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, int tag, int subPixmaps,
                 int heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint(0, 0));
    // Frame height = the view's height; frames = bitmap height / frame height.
    CMovieBitmap(const CRect& size, CControlListener* listener, int tag, CBitmap* background,
                 const CPoint& offset = CPoint(0, 0));

    int getNumSubPixmaps() const { return subPixmaps; }
    int getHeightOfOneImage() const { return heightOfOneImage; }
    const CPoint& getOffset() const { return offset; }
    // Nearest frame: integer part of value x (frames - 1) + 0.5, within the strip.
    int getFrameIndex() const;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;

protected:
    int subPixmaps = 0;
    int heightOfOneImage = 0;
    CPoint offset;
};

// A number shown digit by digit from a strip of the ten digits.
class CSpecialDigit : public CControl {
public:
    // The value is a float: seven digits are the most it holds exactly.
    static constexpr int kMaxDigits = 7;

    // iNumbers is bounded to 0..7. xpos / ypos give each digit's place in the view (null:
    // side by side from the left, at the top).
    CSpecialDigit(const CRect& size, CControlListener* listener, int tag, long dwPos, long iNumbers,
                  long* xpos, long* ypos, long width, long height, CBitmap* background);

    int getNumbers() const { return numbers; }
    long getDigitWidth() const { return digitWidth; }
    long getDigitHeight() const { return digitHeight; }
    // Place of digit i in the view; (0, 0) for an index out of range.
    CPoint getDigitPosition(int i) const;
    // Digit i from the left (0..9) of the integer part of the bounded value; -1 out of range.
    int getDigit(int i) const;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;

protected:
    int numbers = 0;
    long digitWidth = 0;
    long digitHeight = 0;
    std::array<long, kMaxDigits> xpos{};
    std::array<long, kMaxDigits> ypos{};
};

// A switch with n positions stacked from top (0) to bottom; value = position / (n - 1).
class CVerticalSwitch : public CControl {
public:
    CVerticalSwitch(const CRect& size, CControlListener* listener, int tag, int subPixmaps,
                    int heightOfOneImage, int iMaxPositions, CBitmap* background,
                    const CPoint& offset = CPoint(0, 0));
    // One position per frame; frame height = the view's height.
    CVerticalSwitch(const CRect& size, CControlListener* listener, int tag, CBitmap* background,
                    const CPoint& offset = CPoint(0, 0));
    CVerticalSwitch(const CVerticalSwitch& other);

    int getNumSubPixmaps() const { return subPixmaps; }
    int getHeightOfOneImage() const { return heightOfOneImage; }
    int getNumPositions() const { return positions; }
    const CPoint& getOffset() const { return offset; }
    // Position nearest to the value.
    int getPosition() const;
    int getFrameIndex() const;

    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;

protected:
    void selectAt(const CPoint& where);

    int subPixmaps = 0;
    int heightOfOneImage = 0;
    int positions = 0;
    CPoint offset;
    bool pressed = false;
};

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

// Draws frame `index` of a vertical strip of frames `frameHeight` high into `dest`; the index is
// bounded to the frames the bitmap really has.
void drawStripFrame(CDrawContext* context, CBitmap* bitmap, const CRect& dest, int index,
                    int frameHeight, const CPoint& offset);

// A line of text over a colour or a background bitmap. No mouse handling.
class CTextLabel : public CControl {
public:
    CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr);

    // Copies the text (null clears it) and marks the label for redraw.
    virtual void setText(const char* text);
    const char* getText() const { return text.c_str(); }

    void setFontColor(const CColor& c) { fontColor = c; }
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(const CColor& c) { backColor = c; }
    const CColor& getBackColor() const { return backColor; }
    // Transparent: neither the back colour nor the background bitmap is drawn.
    void setTransparency(bool state) { transparent = state; }
    bool getTransparency() const { return transparent; }
    void setHoriAlign(CHoriTxtAlign a) { horiAlign = a; }
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    // DejaVu Sans at `size` pixels.
    void setFont(float size, bool bold = false) {
        fontSize = size;
        fontBold = bold;
    }
    float getFontSize() const { return fontSize; }

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;

protected:
    // The back colour or the background bitmap, unless transparent.
    void drawBack(CDrawContext* context);

    std::string text;
    float fontSize = 11;
    bool fontBold = false;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    bool transparent = false;
    CHoriTxtAlign horiAlign = kCenterText;
};
