/*
 * Implements the strip-bitmap controls and a text label. All but the label map their value to a
 * frame index through normalizedValue, draw that frame of a vertical strip with drawStripFrame,
 * then call setDirty(false) so the drawn value is recorded. Presses bracket their changes in
 * beginEdit and endEdit, and the listener first gets any click with modifiers or a non-left
 * button. The knob and the switch set values through changeValue, so only real changes are
 * reported. The knob's drag follows the process-wide knob mode read at press time.
 */
#include "platform/gui/ccontrols.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gui/cbitmap.h"
#include "platform/gui/cdrawcontext.h"

namespace {

// Frames in a strip of frames `frameHeight` high (0 without a bitmap or a frame height).
int framesIn(const CBitmap* bitmap, int frameHeight) {
    // Example: 64-high frames in a 640-high image give 10 frames. A partial frame left at the
    // bottom is dropped by the integer division.
    if (!bitmap || frameHeight <= 0) return 0;
    return bitmap->getHeight() / frameHeight;
}

// An empty count still yields index 0, so the caller gets the first frame's offset.
int clampIndex(int i, int count) {
    return std::clamp(i, 0, std::max(count - 1, 0));
}

// Buttons whose change during a drag restarts its scale.
constexpr int kDragButtonsMask = kAnyMouseButton | kAnyModifier;

}  // namespace

void drawStripFrame(CDrawContext* context, CBitmap* bitmap, const CRect& dest, int index,
                    int frameHeight, const CPoint& offset) {
    if (!context || !bitmap) return;
    // Count the frames the decoded image really has: the registered size may claim more.
    const int frames = frameHeight > 0 ? bitmap->getDecodedHeight() / frameHeight : 0;
    // With no frames (no frame height, or an image shorter than one frame), the index clamps to 0
    // and the first frame is drawn.
    const int i = clampIndex(index, frames);
    // The source offset moves down the strip by whole frames: frame 3 of 20-high frames reads from
    // offset.y + 60.
    context->drawBitmap(bitmap, dest, CPoint(offset.x, offset.y + i * std::max(frameHeight, 0)));
}

// ---------------------------------------------------------------------------------------------
// CAnimKnob

CAnimKnob::CAnimKnob(const CRect& rect, CControlListener* l, int t, CBitmap* bitmap,
                     const CPoint& off)
    : CAnimKnob(rect, l, t, framesIn(bitmap, rect.height()), rect.height(), bitmap, off) {}

// Negative frame counts and heights are stored as 0.
CAnimKnob::CAnimKnob(const CRect& rect, CControlListener* l, int t, int frames, int frameHeight,
                     CBitmap* bitmap, const CPoint& off)
    : CControl(rect, l, t, bitmap),
      subPixmaps(std::max(frames, 0)),
      heightOfOneImage(std::max(frameHeight, 0)),
      offset(off) {}

CAnimKnob::CAnimKnob(const CAnimKnob& other)
    : CControl(other),
      subPixmaps(other.subPixmaps),
      heightOfOneImage(other.heightOfOneImage),
      offset(other.offset),
      inverseBitmap(other.inverseBitmap),
      zoomFactor(other.zoomFactor) {}

bool CAnimKnob::setZoomFactor(float factor) {
    // The negated comparison rejects zero, negatives and NaN, and infinity is rejected separately.
    // A refused factor leaves the old one in place.
    if (!(factor > 0.f) || std::isinf(factor)) return false;
    zoomFactor = factor;
    return true;
}

int CAnimKnob::getFrameIndex() const {
    // With fewer than two frames there is nothing to step through.
    if (subPixmaps < 2) return 0;
    float v = normalizedValue();
    if (inverseBitmap) v = 1.f - v;
    // The index is truncated: with 31 frames and normalized 0.5, 0.5 × 30 gives frame 15. The last
    // frame is reached only at the top of the range.
    return clampIndex(static_cast<int>(v * static_cast<float>(subPixmaps - 1)), subPixmaps);
}

float CAnimKnob::linearDragRange(int buttons) const {
    // Shift stretches the full range from 200 pixels to 200 × zoomFactor pixels, so with zoom 10 a
    // drag is ten times finer.
    return (buttons & kShift) ? 200.f * zoomFactor : 200.f;
}

float CAnimKnob::sweepPosition(const CPoint& where) const {
    const double dx = where.x - (size.left + size.width() / 2.0);
    // Screen y grows downward, so dy is flipped to make up positive for atan2.
    const double dy = (size.top + size.height() / 2.0) - where.y;
    // Degrees clockwise from 7:30 o'clock (225 degrees counter-clockwise from 3 o'clock).
    double t = 225.0 - std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    if (t < 0.0) t += 360.0;
    if (t >= 360.0) t -= 360.0;
    // The 90-degree dead zone at the bottom is split in two: its first half snaps to the top end,
    // the rest to the bottom end.
    if (t > 270.0) return t < 315.0 ? 1.f : 0.f;
    return static_cast<float>(t / 270.0);
}

// The mode was read at press time, so a mode change during a drag takes effect only at the next
// press.
void CAnimKnob::dragStep(const CPoint& where, int buttons) {
    const float range = vmax - vmin;
    switch (dragMode) {
        case kLinearMode: {
            const int held = buttons & kDragButtonsMask;
            // Pressing or releasing Shift or another button mid-drag rebases the start point and
            // value here, so switching to fine steps does not make the value jump.
            if (held != dragButtons) {
                // New scale: carry on from where the drag got to.
                dragButtons = held;
                startPoint = where;
                startValue = getValue();
            }
            // Moving right and moving up both increase the value. Moving 30 right and 20 up gives
            // 50; with a range of 200 pixels over 0..1, the value rises by 0.25.
            const float distance =
                static_cast<float>((where.x - startPoint.x) + (startPoint.y - where.y));
            changeValue(startValue + distance / linearDragRange(buttons) * range);
            break;
        }
        case kCircularMode: {
            float pos = sweepPosition(where);
            const float previous = normalizedValue();
            // Crossing the dead zone would flip the knob end to end: stop at the end passed.
            if (pos - previous > 0.5f) {
                pos = 0.f;
            } else if (previous - pos > 0.5f) {
                pos = 1.f;
            }
            // Absolute mode: the knob's value follows the pointer's angle directly.
            changeValue(vmin + pos * range);
            break;
        }
        case kRelativCircularMode: {
            const float pos = sweepPosition(where);
            // Relative mode adds only the change in angle, so grabbing anywhere on the knob causes
            // no jump. lastSweep moves on even when a step is rejected, so the next step is
            // measured from the new position.
            const float delta = pos - lastSweep;
            lastSweep = pos;
            // A step across the dead zone is not a turn.
            if (std::fabs(delta) <= 0.5f) changeValue(getValue() + delta * range);
            break;
        }
    }
}

CMouseEventResult CAnimKnob::onMouseDown(CPoint& where, const int& buttons) {
    // Once the listener takes the click, the press ends there and no drag begins.
    if (listenerTookModifiedClick(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // Control-click and double-click reset to the default value inside their own edit pair and
    // need no further events.
    if (buttons & (kControl | kDoubleClick)) {
        beginEdit();
        changeValue(defaultValue);
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginEdit();
    dragging = true;
    dragMode = getKnobMode();
    // These buttons are kept so dragStep can notice a change and rebase its scale.
    dragButtons = buttons & kDragButtonsMask;
    startPoint = where;
    startValue = getValue();
    // This seeds relative circular mode, so the first move is measured from the press point.
    lastSweep = sweepPosition(where);
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseMoved(CPoint& where, const int& buttons) {
    if (!dragging) return kMouseEventNotHandled;
    // Moves without the left button keep the drag open but change nothing.
    if (buttons & kLButton) dragStep(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseUp(CPoint&, const int&) {
    if (!dragging) return kMouseEventNotHandled;
    dragging = false;
    // This closes the edit opened by beginEdit in onMouseDown.
    endEdit();
    return kMouseEventHandled;
}

bool CAnimKnob::onWheel(const CPoint&, float distance, const int& buttons) {
    // A non-finite distance is refused and reported as not handled.
    if (!std::isfinite(distance)) return false;
    // Shift makes each wheel step a tenth of the set increment.
    const float inc = (buttons & kShift) ? wheelInc * 0.1f : wheelInc;
    // A wheel turn during a drag belongs to the drag's edit.
    const bool ownEdit = !isEditing();
    if (ownEdit) beginEdit();
    changeValue(getValue() + distance * inc);
    if (ownEdit) endEdit();
    return true;
}

void CAnimKnob::draw(CDrawContext* context) {
    drawStripFrame(context, getBackground(), size, getFrameIndex(), heightOfOneImage, offset);
    // Recording the drawn value means the knob is not redrawn until the value moves again.
    setDirty(false);
}

// Matches its own class name and, through the chain, every base class name.
bool CAnimKnob::isTypeOf(const char* type) const {
    return typeIs(type, "CAnimKnob") || CControl::isTypeOf(type);
}

CView* CAnimKnob::newCopy() const {
    return new CAnimKnob(*this);
}

// ---------------------------------------------------------------------------------------------
// CKickButton

CKickButton::CKickButton(const CRect& rect, CControlListener* l, int t, int frameHeight,
                         CBitmap* bitmap, const CPoint& off)
    : CControl(rect, l, t, bitmap), heightOfOneImage(std::max(frameHeight, 0)), offset(off) {}

// Without a frame height, each frame is as tall as the view.
CKickButton::CKickButton(const CRect& rect, CControlListener* l, int t, CBitmap* bitmap,
                         const CPoint& off)
    : CKickButton(rect, l, t, rect.height(), bitmap, off) {}

CKickButton::CKickButton(const CKickButton& other)
    : CControl(other), heightOfOneImage(other.heightOfOneImage), offset(other.offset) {}

int CKickButton::getFrameIndex() const {
    // Two frames, idle and pressed, split at the middle of the range.
    return normalizedValue() > 0.5f ? 1 : 0;
}

CMouseEventResult CKickButton::onMouseDown(CPoint&, const int& buttons) {
    if (listenerTookModifiedClick(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    pressed = true;
    // setValue and valueChanged are called directly rather than changeValue, so every press is
    // reported even when the value is already at max.
    setValue(vmax);
    valueChanged();
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const int& buttons) {
    if (!pressed) return kMouseEventNotHandled;
    // Dragging out of the button shows it released and dragging back in shows it pressed.
    // changeValue reports only those crossings.
    if (buttons & kLButton) changeValue(size.pointInside(where) ? vmax : vmin);
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint&, const int&) {
    if (!pressed) return kMouseEventNotHandled;
    pressed = false;
    // Release always returns to min and reports it, then closes the edit.
    setValue(vmin);
    valueChanged();
    setDirty(true);
    endEdit();
    return kMouseEventHandled;
}

void CKickButton::draw(CDrawContext* context) {
    drawStripFrame(context, getBackground(), size, getFrameIndex(), heightOfOneImage, offset);
    setDirty(false);
}

bool CKickButton::isTypeOf(const char* type) const {
    return typeIs(type, "CKickButton") || CControl::isTypeOf(type);
}

CView* CKickButton::newCopy() const {
    return new CKickButton(*this);
}

// ---------------------------------------------------------------------------------------------
// COnOffButton

COnOffButton::COnOffButton(const CRect& rect, CControlListener* l, int t, int frameHeight,
                           CBitmap* bitmap)
    : CControl(rect, l, t, bitmap), heightOfOneImage(std::max(frameHeight, 0)) {}

COnOffButton::COnOffButton(const COnOffButton& other)
    : CControl(other), heightOfOneImage(other.heightOfOneImage) {}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const int& buttons) {
    if (listenerTookModifiedClick(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // The button toggles: a value above the midpoint (frame 1) goes to min, anything else to max.
    setValue(getFrameIndex() == 1 ? vmin : vmax);
    valueChanged();
    endEdit();
    setDirty(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COnOffButton::draw(CDrawContext* context) {
    drawStripFrame(context, getBackground(), size, getFrameIndex(), heightOfOneImage, CPoint(0, 0));
    setDirty(false);
}

bool COnOffButton::isTypeOf(const char* type) const {
    return typeIs(type, "COnOffButton") || CControl::isTypeOf(type);
}

CView* COnOffButton::newCopy() const {
    return new COnOffButton(*this);
}

// ---------------------------------------------------------------------------------------------
// CMovieBitmap

CMovieBitmap::CMovieBitmap(const CRect& rect, CControlListener* l, int t, int frames,
                           int frameHeight, CBitmap* bitmap, const CPoint& off)
    : CControl(rect, l, t, bitmap),
      subPixmaps(std::max(frames, 0)),
      heightOfOneImage(std::max(frameHeight, 0)),
      offset(off) {}

CMovieBitmap::CMovieBitmap(const CRect& rect, CControlListener* l, int t, CBitmap* bitmap,
                           const CPoint& off)
    : CMovieBitmap(rect, l, t, framesIn(bitmap, rect.height()), rect.height(), bitmap, off) {}

int CMovieBitmap::getFrameIndex() const {
    if (subPixmaps < 2) return 0;
    // The index is rounded to the nearest frame: with 11 frames and normalized 0.46, 0.46 × 10 +
    // 0.5 = 5.1 gives frame 5. Unlike the knob, the last frame covers the top half-step.
    const float v = normalizedValue() * static_cast<float>(subPixmaps - 1) + 0.5f;
    return clampIndex(static_cast<int>(v), subPixmaps);
}

void CMovieBitmap::draw(CDrawContext* context) {
    drawStripFrame(context, getBackground(), size, getFrameIndex(), heightOfOneImage, offset);
    setDirty(false);
}

bool CMovieBitmap::isTypeOf(const char* type) const {
    return typeIs(type, "CMovieBitmap") || CControl::isTypeOf(type);
}

CView* CMovieBitmap::newCopy() const {
    return new CMovieBitmap(*this);
}

// ---------------------------------------------------------------------------------------------
// CSpecialDigit

CSpecialDigit::CSpecialDigit(const CRect& rect, CControlListener* l, int t, long dwPos,
                             long iNumbers, long* xs, long* ys, long width, long height,
                             CBitmap* bitmap)
    : CControl(rect, l, t, bitmap),
      numbers(static_cast<int>(std::clamp(iNumbers, 0L, static_cast<long>(kMaxDigits)))),
      digitWidth(std::max(width, 0L)),
      digitHeight(std::max(height, 0L)) {
    for (int i = 0; i < numbers; ++i) {
        // Without position arrays, the digits sit side by side, digitWidth apart, along the top.
        xpos[i] = xs ? xs[i] : i * digitWidth;
        ypos[i] = ys ? ys[i] : 0;
    }
    long top = 1;
    // The maximum is 10 to the power of the digit count, minus 1: three digits allow 0..999.
    for (int i = 0; i < numbers; ++i) top *= 10;
    setMin(0.f);
    setMax(static_cast<float>(top - 1));
    setValue(static_cast<float>(dwPos));
    // The start value is bounded into that range and then recorded as drawn.
    bounceValue();
    setDirty(false);
}

CPoint CSpecialDigit::getDigitPosition(int i) const {
    if (i < 0 || i >= numbers) return CPoint();
    return CPoint(static_cast<int>(xpos[i]), static_cast<int>(ypos[i]));
}

int CSpecialDigit::getDigit(int i) const {
    if (i < 0 || i >= numbers) return -1;
    // Digit i counts from the left: for 3 digits and value 427, digit 0 is divided by 10 twice to
    // give 4, and digit 2 gives 7.
    float v = getValue();
    if (std::isnan(v) || v < 0.f) v = 0.f;
    if (v > vmax) v = vmax;
    // Any fractional part is dropped by this conversion.
    long n = static_cast<long>(v);
    for (int k = numbers - 1; k > i; --k) n /= 10;
    return static_cast<int>(n % 10);
}

void CSpecialDigit::draw(CDrawContext* context) {
    // Nothing is drawn without a context, a bitmap or a digit height, but the display is still
    // marked clean.
    if (context && getBackground() && digitHeight > 0) {
        for (int i = 0; i < numbers; ++i) {
            const CPoint p = getDigitPosition(i);
            CRect r(size.left + p.x, size.top + p.y, size.left + p.x + (int)digitWidth,
                    size.top + p.y + (int)digitHeight);
            // Each digit is drawn as one frame of the strip, frame n showing digit n, into its own
            // rectangle.
            drawStripFrame(context, getBackground(), r, getDigit(i), (int)digitHeight, CPoint());
        }
    }
    setDirty(false);
}

bool CSpecialDigit::isTypeOf(const char* type) const {
    return typeIs(type, "CSpecialDigit") || CControl::isTypeOf(type);
}

CView* CSpecialDigit::newCopy() const {
    return new CSpecialDigit(*this);
}

// ---------------------------------------------------------------------------------------------
// CVerticalSwitch

CVerticalSwitch::CVerticalSwitch(const CRect& rect, CControlListener* l, int t, int frames,
                                 int frameHeight, int maxPositions, CBitmap* bitmap,
                                 const CPoint& off)
    : CControl(rect, l, t, bitmap),
      subPixmaps(std::max(frames, 0)),
      heightOfOneImage(std::max(frameHeight, 0)),
      positions(std::max(maxPositions, 0)),
      offset(off) {}

// By default there are as many positions as frames in the strip.
CVerticalSwitch::CVerticalSwitch(const CRect& rect, CControlListener* l, int t, CBitmap* bitmap,
                                 const CPoint& off)
    : CVerticalSwitch(rect, l, t, framesIn(bitmap, rect.height()), rect.height(),
                      framesIn(bitmap, rect.height()), bitmap, off) {}

CVerticalSwitch::CVerticalSwitch(const CVerticalSwitch& other)
    : CControl(other),
      subPixmaps(other.subPixmaps),
      heightOfOneImage(other.heightOfOneImage),
      positions(other.positions),
      offset(other.offset) {}

int CVerticalSwitch::getPosition() const {
    if (positions < 2) return 0;
    // The value is rounded to the nearest position.
    return static_cast<int>(std::lround(normalizedValue() * static_cast<float>(positions - 1)));
}

int CVerticalSwitch::getFrameIndex() const {
    if (subPixmaps < 2) return 0;
    // The frame is rounded on its own, so the frame count and the position count may differ.
    return static_cast<int>(std::lround(normalizedValue() * static_cast<float>(subPixmaps - 1)));
}

void CVerticalSwitch::selectAt(const CPoint& where) {
    // With fewer than two positions or no height, any press selects min.
    if (positions < 2 || size.height() <= 0) {
        changeValue(vmin);
        return;
    }
    // Equal bands from the top, one per position.
    const int band = (where.y - size.top) * positions / size.height();
    const int pos = clampIndex(band, positions);
    changeValue(vmin + (vmax - vmin) * static_cast<float>(pos) / static_cast<float>(positions - 1));
}

CMouseEventResult CVerticalSwitch::onMouseDown(CPoint& where, const int& buttons) {
    if (listenerTookModifiedClick(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    pressed = true;
    selectAt(where);
    return kMouseEventHandled;
}

CMouseEventResult CVerticalSwitch::onMouseMoved(CPoint& where, const int& buttons) {
    if (!pressed) return kMouseEventNotHandled;
    if (buttons & kLButton) selectAt(where);
    return kMouseEventHandled;
}

CMouseEventResult CVerticalSwitch::onMouseUp(CPoint&, const int&) {
    if (!pressed) return kMouseEventNotHandled;
    pressed = false;
    // This closes the edit opened on the press; the value was already reported as it changed.
    endEdit();
    return kMouseEventHandled;
}

void CVerticalSwitch::draw(CDrawContext* context) {
    drawStripFrame(context, getBackground(), size, getFrameIndex(), heightOfOneImage, offset);
    setDirty(false);
}

bool CVerticalSwitch::isTypeOf(const char* type) const {
    return typeIs(type, "CVerticalSwitch") || CControl::isTypeOf(type);
}

CView* CVerticalSwitch::newCopy() const {
    return new CVerticalSwitch(*this);
}

// ---------------------------------------------------------------------------------------------
// CTextLabel

CTextLabel::CTextLabel(const CRect& rect, const char* txt, CBitmap* bitmap)
    : CControl(rect, nullptr, -1, bitmap), text(txt ? txt : "") {}

void CTextLabel::setText(const char* txt) {
    text = txt ? txt : "";
    // A text change is no value change that isDirty would see, so the label is flagged explicitly.
    setDirty(true);
}

void CTextLabel::drawBack(CDrawContext* context) {
    // A transparent label leaves whatever lies behind it visible.
    if (transparent) return;
    if (getBackground()) {
        context->drawBitmap(getBackground(), size);
    } else {
        context->setFillColor(backColor);
        context->fillRect(size);
    }
}

void CTextLabel::draw(CDrawContext* context) {
    if (context) {
        drawBack(context);
        // Saving and restoring keeps this label's font and draw mode from carrying over to later
        // drawing.
        context->save();
        context->setDrawMode(kAntiAliasing);
        context->setFont(fontSize, fontBold);
        context->setFontColor(fontColor);
        CRect r = size;
        // A little air at the sides, as text never touches a label's edge.
        r.left += 3;
        r.right -= 3;
        // Anything other than left or right alignment is centred.
        const CTextAlign align = horiAlign == kLeftText    ? kTextLeft
                                 : horiAlign == kRightText ? kTextRight
                                                           : kTextCenter;
        context->drawString(text.c_str(), r, align);
        context->restore();
    }
    // The label is marked clean even without a context, so it does not ask to be redrawn on every
    // idle.
    setDirty(false);
}

bool CTextLabel::isTypeOf(const char* type) const {
    return typeIs(type, "CTextLabel") || CControl::isTypeOf(type);
}

CView* CTextLabel::newCopy() const {
    return new CTextLabel(*this);
}
