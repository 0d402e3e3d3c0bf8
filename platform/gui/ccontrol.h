// Controls: views with a value, a tag and a listener. The value is written by the user
// interface and read by the audio thread, so it is an atomic float with relaxed ordering.
#pragma once

#include <atomic>

#include "platform/gui/cview.h"

class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    // Non-zero: the listener took the modified click and the control does nothing with it.
    virtual int controlModifierClicked(CControl*, int /*buttons*/) { return 0; }
    virtual void controlBeginEdit(CControl*) {}
    virtual void controlEndEdit(CControl*) {}
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener, int tag, CBitmap* background = nullptr);
    CControl(const CControl& other);

    // Stores the value only: no bounds, no listener, no redraw.
    virtual void setValue(float v) { value.store(v, std::memory_order_relaxed); }
    virtual float getValue() const { return value.load(std::memory_order_relaxed); }
    // Clamps the value to min..max; NaN becomes min.
    virtual void bounceValue();

    virtual void setMin(float v) { vmin = v; }
    float getMin() const { return vmin; }
    virtual void setMax(float v) { vmax = v; }
    float getMax() const { return vmax; }
    virtual void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    // The value last drawn (see isDirty).
    float getOldValue() const { return drawnValue; }

    void setTag(int t) { tag = t; }
    int getTag() const { return tag; }
    void setListener(CControlListener* l) { listener = l; }
    CControlListener* getListener() const { return listener; }

    // Edits tell the listener once per begin/end pair; unpaired calls are ignored.
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editing; }

    void setWheelInc(float v) { wheelInc = v; }
    float getWheelInc() const { return wheelInc; }

    // Tells the listener, if any, that the value changed.
    virtual void valueChanged();

    // Dirty when flagged or when the value differs from the value last drawn.
    bool isDirty() const override;
    // setDirty(false) records the current value as drawn.
    void setDirty(bool val = true) override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    CView* newCopy() const override;

protected:
    // Value as a fraction of min..max, bounded to 0..1 (0 for NaN or an empty range).
    float normalizedValue() const;
    // Gives the listener a chance at a click with modifiers or another button than the left
    // one; true when it took it.
    bool listenerTookModifiedClick(int buttons);
    // Sets, bounds and reports a value when it differs from the current one.
    bool changeValue(float v);

    CControlListener* listener;
    int tag;
    std::atomic<float> value{0.f};
    float vmin = 0.f;
    float vmax = 1.f;
    float defaultValue = 0.5f;
    float drawnValue = 0.f;
    float wheelInc = 0.1f;
    bool editing = false;
};
