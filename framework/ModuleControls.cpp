/*
 * Supplies the behaviour of the module controls: knobs that start settled and raise their module's
 * watch flag on every change, a kick button that fires while pressed and again on release, a light
 * that redraws only when its value has visibly moved, and jacks of the digit display. Mouse
 * handling on knobs goes first to the editor's hooks in the host services and falls back to the
 * toolkit's own. Each class answers isTypeOf for its own name before asking its base.
 */
#include "framework/ModuleControls.h"

#include <cmath>
#include <cstring>

#include "framework/Clamp.h"

namespace {
// Exact, case-sensitive match; isTypeOf chains fall through to the base class on a miss.
bool NameIs(const char* name, const char* own) {
    return std::strcmp(name, own) == 0;
}
}  // namespace

// ---- ModuleKnob ---------------------------------------------------------------------------

ModuleKnob::ModuleKnob(const CRect& size, CControlListener* listener, int tag, CBitmap* bitmap,
                       const HostServices* services, void* editor, float sampleRate, float value)
    : CAnimKnob(size, listener, tag, bitmap, CPoint(0, 0)), services(services), editor(editor) {
    setZoomFactor(5.f);
    // The base setter skips Touch and the stepped target; smoothed and steppedTarget are then set
    // to the same value so a new knob starts settled.
    CAnimKnob::setValue(value);
    setDefaultValue(value);
    smoothed = value;
    steppedTarget = value;
    // 35 ms matches smoothingMs's default.
    SetSmoothing(sampleRate, 35);
}

bool ModuleKnob::isTypeOf(const char* name) const {
    return NameIs(name, "ModuleKnob") || CAnimKnob::isTypeOf(name);
}

void ModuleKnob::setValue(float v) {
    CAnimKnob::setValue(v);
    if (stepped) UpdateSteppedTarget();
    Touch();
}

void ModuleKnob::SetSmoothing(float rate, int ms) {
    smoothingMs = ms;
    float divisor = rate / 1000.f * (float)ms;
    // A zero or broken rate or time would divide by zero in every smoothing step.
    smoothingDivisor = divisor >= 1.f ? divisor : 1.f;
}

// A bitmap with 5 frames gives 4 steps; a value of 0.6 becomes floor(2.4) / 4 = 0.5. With an
// inverse bitmap the value is measured from the other end.
void ModuleKnob::UpdateSteppedTarget() {
    int steps = getNumSubPixmaps() - 1;
    if (steps < 1) {
        steppedTarget = getValue();
        return;
    }
    float v = getInverseBitmap() ? 1.f - getValue() : getValue();
    v = dsp::Clamp(v, 0.f, 1.f);
    steppedTarget = std::floor((float)steps * v) / (float)steps;
}

// The editor's hook, when present, replaces the toolkit handling; it can call DefaultMouseDown
// itself.
CMouseEventResult ModuleKnob::onMouseDown(CPoint& where, const int& buttons) {
    if (services && services->knobMouseDown)
        return services->knobMouseDown(editor, this, where, buttons);
    return DefaultMouseDown(where, buttons);
}

CMouseEventResult ModuleKnob::onMouseMoved(CPoint& where, const int& buttons) {
    if (services && services->knobMouseMoved)
        return services->knobMouseMoved(editor, this, where, buttons);
    return DefaultMouseMoved(where, buttons);
}

// ---- ModuleKnobEx ---------------------------------------------------------------------------

bool ModuleKnobEx::isTypeOf(const char* name) const {
    return NameIs(name, "ModuleKnobEx") || ModuleKnob::isTypeOf(name);
}

// Invalidating here makes the knob redraw during the drag instead of waiting for the next idle
// pass.
CMouseEventResult ModuleKnobEx::onMouseMoved(CPoint& where, const int& buttons) {
    CMouseEventResult result = ModuleKnob::onMouseMoved(where, buttons);
    if (redrawWhileDragging && isDirty()) invalid();
    return result;
}

// ---- CKickButtonEx --------------------------------------------------------------------------

CKickButtonEx::CKickButtonEx(const CRect& size, CControlListener* listener, int tag,
                             int heightOfOneImage, CBitmap* bitmap)
    : CKickButton(size, listener, tag, heightOfOneImage, bitmap, CPoint(0, 0)) {}

bool CKickButtonEx::isTypeOf(const char* name) const {
    return NameIs(name, "CKickButtonEx") || CKickButton::isTypeOf(name);
}

// Only the left button starts a press; the value at press time is kept so leaving the button's
// area restores it.
CMouseEventResult CKickButtonEx::onMouseDown(CPoint& where, const int& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    tracking = true;
    entryState = getValue();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKickButtonEx::onMouseMoved(CPoint& where, const int& buttons) {
    if (!tracking || !(buttons & kLButton)) return kMouseEventNotHandled;
    bool inside = getViewSize().pointInside(where);
    // Inside the area the state is the opposite of entryState, outside it is entryState again; the
    // listener hears only changes to a non-zero value here, and the release in onMouseUp.
    float v = inside ? (entryState != 0 ? 0.f : 1.f) : entryState;
    if (v != getValue()) {
        setValue(v);
        if (v != 0 && getListener()) getListener()->valueChanged(this);
        invalid();
    }
    return kMouseEventHandled;
}

// Always ends at 0 and notifies, even if dragging outside had already returned the value to 0.
CMouseEventResult CKickButtonEx::onMouseUp(CPoint&, const int&) {
    if (!tracking) return kMouseEventNotHandled;
    tracking = false;
    setValue(0);
    if (getListener()) getListener()->valueChanged(this);
    invalid();
    return kMouseEventHandled;
}

// ---- CMovieBitmapEx -------------------------------------------------------------------------

CMovieBitmapEx::CMovieBitmapEx(const CRect& size, CControlListener* listener, int tag,
                               CBitmap* bitmap, const HostServices* services, void* editor)
    : CMovieBitmap(size, listener, tag, bitmap, CPoint(0, 0)), services(services), editor(editor) {
    // A bitmap without frames would give -1; 0 keeps FrameFor's product from going negative.
    maxFrame = getNumSubPixmaps() - 1;
    if (maxFrame < 0) maxFrame = 0;
}

bool CMovieBitmapEx::isTypeOf(const char* name) const {
    return NameIs(name, "CMovieBitmapEx") || CMovieBitmap::isTypeOf(name);
}

int CMovieBitmapEx::FrameFor(float v) const {
    // The negated test also turns NaN into 0.
    if (!(v >= 0.f)) v = 0.f;
    if (v > 1.f) v = 1.f;
    // Rounds to nearest: with maxFrame 4 and v 0.6, 2.4 + 0.5 gives frame 2.
    return (int)((float)maxFrame * v + 0.5f);
}

// Without an editor hook, a light redraws only when its value is more than 0.1 away from the value
// it last drew.
bool CMovieBitmapEx::isDirty() const {
    if (CView::isDirty()) return true;
    if (services && services->lightNeedsRedraw)
        return services->lightNeedsRedraw(editor, const_cast<CMovieBitmapEx*>(this));
    return std::fabs(drawnValue - getValue()) > 0.1f;
}

void CMovieBitmapEx::draw(CDrawContext* context) {
    // Recorded before drawing so isDirty compares against what is on screen.
    drawnValue = getValue();
    CMovieBitmap::draw(context);
}

// ---- CSpecialDigitEx ------------------------------------------------------------------------

bool CSpecialDigitEx::isTypeOf(const char* name) const {
    return NameIs(name, "CSpecialDigitEx") || CSpecialDigit::isTypeOf(name);
}
