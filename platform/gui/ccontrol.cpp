/*
 * Implements the base control: bounding, edit bracketing, listener calls, and the dirty test that
 * compares the value with the value last drawn. Subclasses change values through changeValue,
 * which bounds the value and reports only real changes. Their draw code calls setDirty(false) to
 * record what was drawn.
 */
#include "platform/gui/ccontrol.h"

#include <cmath>

CControl::CControl(const CRect& rect, CControlListener* l, int t, CBitmap* bitmap)
    : CView(rect), listener(l), tag(t) {
    setBackground(bitmap);
    drawnValue = getValue();
}

// The copy is never mid-edit, so its edit pairs start fresh. The atomic value cannot be copied and
// is read through getValue instead.
CControl::CControl(const CControl& other)
    : CView(other),
      listener(other.listener),
      tag(other.tag),
      value(other.getValue()),
      vmin(other.vmin),
      vmax(other.vmax),
      defaultValue(other.defaultValue),
      drawnValue(other.drawnValue),
      wheelInc(other.wheelInc),
      editing(false) {}

void CControl::bounceValue() {
    const float v = getValue();
    // The NaN test comes first because NaN fails both comparisons and would otherwise be kept.
    if (std::isnan(v) || v < vmin) {
        setValue(vmin);
    } else if (v > vmax) {
        setValue(vmax);
    }
}

void CControl::beginEdit() {
    if (editing) return;
    editing = true;
    if (listener) listener->controlBeginEdit(this);
}

void CControl::endEdit() {
    if (!editing) return;
    editing = false;
    if (listener) listener->controlEndEdit(this);
}

void CControl::valueChanged() {
    if (listener) listener->valueChanged(this);
}

bool CControl::isDirty() const {
    const float v = getValue();
    // NaN never equals itself: a control holding NaN would otherwise redraw on every idle.
    const bool same = v == drawnValue || (std::isnan(v) && std::isnan(drawnValue));
    return CView::isDirty() || !same;
}

void CControl::setDirty(bool val) {
    CView::setDirty(val);
    // Recording the drawn value here is what makes isDirty false until the value moves again.
    if (!val) drawnValue = getValue();
}

void CControl::draw(CDrawContext* context) {
    CView::draw(context);
}

bool CControl::isTypeOf(const char* type) const {
    return typeIs(type, "CControl") || CView::isTypeOf(type);
}

CView* CControl::newCopy() const {
    return new CControl(*this);
}

float CControl::normalizedValue() const {
    const float v = getValue();
    // The negated test also catches NaN bounds. With min 0, max 10 and value 2.5, the result is
    // 0.25.
    if (std::isnan(v) || !(vmax > vmin)) return 0.f;
    const float n = (v - vmin) / (vmax - vmin);
    return n < 0.f ? 0.f : (n > 1.f ? 1.f : n);
}

bool CControl::listenerTookModifiedClick(int buttons) {
    if (!listener || !(buttons & (kAnyModifier | kMButton | kRButton))) return false;
    return listener->controlModifierClicked(this, buttons) != 0;
}

bool CControl::changeValue(float v) {
    const float before = getValue();
    setValue(v);
    bounceValue();
    // The comparison comes after bounding. With max 1 and the value already 1, setting 1.7 bounces
    // back to 1 and nothing is reported.
    if (getValue() == before) return false;
    valueChanged();
    setDirty(true);
    return true;
}
