// The module controls: knobs that the audio thread reads through per-sample smoothing, and
// the buttons, lights and digit displays modules put on their panels.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "framework/HostServices.h"

// A control's value without a virtual call: no control class overrides getValue, and the audio
// path reads knobs and switches every sample.
inline float ValueOf(const CControl* c) {
    return c->CControl::getValue();
}

// Sets a light's value without a virtual call (no light class overrides setValue): modules
// that show their output set it every sample.
class CMovieBitmapEx;
void SetLight(CMovieBitmapEx* light, float v);

class ModuleKnob : public CAnimKnob {
public:
    ModuleKnob(const CRect& size, CControlListener* listener, int tag, CBitmap* bitmap,
               const HostServices* services, void* editor, float sampleRate, float value);

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return Unwatched(new ModuleKnob(*this)); }
    void setValue(float v) override;
    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;

    // The toolkit's own mouse behaviour, for the editor's handlers.
    CMouseEventResult DefaultMouseDown(CPoint& where, const int& buttons) {
        return CAnimKnob::onMouseDown(where, buttons);
    }
    CMouseEventResult DefaultMouseMoved(CPoint& where, const int& buttons) {
        return CAnimKnob::onMouseMoved(where, buttons);
    }

    void SetSmoothing(float rate, int ms);
    void UpdateSteppedTarget();
    // Sets the smoothed value straight to the target, so a loaded knob does not glide.
    void Settle() {
        smoothed = stepped ? steppedTarget : ValueOf(this);
        Touch();
    }
    // Raises the flag of the module that smooths this knob only while it may move: every
    // change of the value or of the smoothed value from outside the smoothing calls it.
    void Touch() {
        if (watch) watch->store(true, std::memory_order_release);
    }

    double smoothed;
    float steppedTarget;
    bool stepped = false;
    float smoothingDivisor;
    int smoothingMs = 35;
    std::atomic<bool>* watch = nullptr;

protected:
    // A copy belongs to no module.
    template <class K>
    static K* Unwatched(K* k) {
        k->watch = nullptr;
        return k;
    }
    const HostServices* services;
    void* editor;
};

// One smoothing step towards the knob's value; returns the smoothed value. Within `settle` of
// the value it arrives at once.
inline double SmoothStep(ModuleKnob* k, double settle = 0.001) {
    const float v = ValueOf(k);
    double d = (double)v - k->smoothed;
    if (d == 0) return k->smoothed;
    if ((d > -settle && d < settle) || d != d)
        k->smoothed = v;
    else
        k->smoothed += d / k->smoothingDivisor;
    return k->smoothed;
}

// True when the knob is already at its value; otherwise one step and false.
inline bool SmoothStepSettled(ModuleKnob* k) {
    if ((double)ValueOf(k) == k->smoothed) return true;
    SmoothStep(k);
    return false;
}

inline double SmoothStepStepped(ModuleKnob* k) {
    double d = (double)k->steppedTarget - k->smoothed;
    if (d == 0) return k->smoothed;
    if ((d > -0.001 && d < 0.001) || d != d)
        k->smoothed = k->steppedTarget;
    else
        k->smoothed += d / k->smoothingDivisor;
    return k->smoothed;
}

// A module's knobs smoothed only while one of them may move. A knob's new value raises the
// flag; while it is down the module reads the smoothed values from here and never touches the
// knob objects. Clearing the flag is a full barrier, so a value stored before the flag was
// raised is seen by the step that follows.
class KnobWatch {
public:
    void Watch(ModuleKnob* k) { k->watch = &moved; }
    // True when a knob may have moved since the last step that found them all settled.
    bool MayMove() {
        return moved.load(std::memory_order_relaxed) &&
               moved.exchange(false, std::memory_order_acq_rel);
    }
    // MayMove without taking the flag down: for a look at many modules' flags at once.
    bool Raised() const { return moved.load(std::memory_order_relaxed); }
    // A knob is still gliding: step them again next sample.
    void KeepStepping() { moved.store(true, std::memory_order_relaxed); }
    // What MayMove would answer, without taking the answer.
    bool Pending() const { return moved.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> moved{true};
};

// SmoothStep for N knobs through a KnobWatch: the same values, sample for sample.
template <int N>
class SmoothedKnobs {
public:
    void Watch(std::initializer_list<ModuleKnob*> list) {
        int i = 0;
        for (ModuleKnob* k : list) {
            watch.Watch(k);
            knobs[i] = k;
            settle[i] = 0.001;
            values[i++] = k->smoothed;
        }
    }
    // A knob that settles within `s` of its value instead of SmoothStep's default.
    void SetSettle(int i, double s) { settle[i] = s; }
    // False when no value can have changed since the last step: what a module derives from
    // the values alone can then be kept.
    bool Step() {
        if (!watch.MayMove()) return false;
        bool settled = true;
        for (int i = 0; i < N; ++i) {
            values[i] = SmoothStep(knobs[i], settle[i]);
            settled &= values[i] == (double)ValueOf(knobs[i]);
        }
        if (!settled) watch.KeepStepping();
        return true;
    }
    double operator[](int i) const { return values[i]; }
    // Whether the next Step may change a value.
    bool Pending() const { return watch.Pending(); }

private:
    KnobWatch watch;
    ModuleKnob* knobs[N] = {};
    double values[N] = {};
    double settle[N] = {};
};

// A module knob that covers its range over 400 pixels of drag (400 x the zoom factor with
// Shift) and may redraw while it is dragged.
class ModuleKnobEx : public ModuleKnob {
public:
    using ModuleKnob::ModuleKnob;
    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return Unwatched(new ModuleKnobEx(*this)); }
    float linearDragRange(int buttons) const override {
        return (buttons & kShift) ? 400.f * getZoomFactor() : 400.f;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;

    bool redrawWhileDragging = false;
    int64_t user = 0;
};

class CKickButtonEx : public CKickButton {
public:
    CKickButtonEx(const CRect& size, CControlListener* listener, int tag, int heightOfOneImage,
                  CBitmap* bitmap);
    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CKickButtonEx(*this); }
    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;

    int user1 = 0;
    int user2 = -1;
    int user3 = 1;

private:
    float entryState = 0;
    bool tracking = false;
};

class CMovieBitmapEx : public CMovieBitmap {
public:
    CMovieBitmapEx(const CRect& size, CControlListener* listener, int tag, CBitmap* bitmap,
                   const HostServices* services, void* editor);
    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CMovieBitmapEx(*this); }
    // The frame a light shows for its value (values above 1 count as 1).
    int FrameFor(float v) const;
    // Redraw test: asks the editor whether this light should animate now.
    bool isDirty() const override;
    void draw(CDrawContext* context) override;

    int maxFrame;
    int user1 = 5;
    int user2 = 5;
    float drawnValue = 0;

private:
    const HostServices* services;
    void* editor;
};

class CSpecialDigitEx : public CSpecialDigit {
public:
    using CSpecialDigit::CSpecialDigit;
    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CSpecialDigitEx(*this); }

    int64_t user64 = 0;
    int32_t user32 = 0;
};

inline void SetLight(CMovieBitmapEx* light, float v) {
    light->CControl::setValue(v);
}
