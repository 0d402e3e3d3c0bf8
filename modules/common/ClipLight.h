// The clip LED of an output: every limited sample lights it, and it goes dark 200 ms after the
// last one. The LED may be a module light or a plain toolkit light.
#pragma once

#include "framework/Clamp.h"
#include "framework/ModuleControls.h"

struct ClipLight {
    // The hold follows the rate the module runs at; call it whenever that changes.
    void SetSampleRate(float sampleRate) {
        // 200 ms of samples, saturating.
        hold = (int)dsp::Clamp((double)sampleRate * 0.2, 0.0, 2e9);
    }

    // Limits v to +-level and restarts the hold when it had to; NaN lands on -level.
    template <class T>
    T Limit(T v, T level) {
        if (v <= level && v >= -level) return v;
        Light();
        return v > level ? level : -level;
    }

    // For a module that limits inside its DSP: lights the LED and restarts the hold.
    void Light() {
        counter = hold;
        led->setValue(1.f);
    }

    // Once per sample, after the channel's output is written.
    void Tick() {
        if (counter != 0) {
            --counter;
        } else if (led->CControl::getValue() != 0.f) {
            // Also clears a lit LED restored from a patch. Lights do not override getValue, so
            // the per-sample check skips the virtual call.
            led->setValue(0.f);
        }
    }

    CMovieBitmap* led = nullptr;
    int hold = 0;  // samples
    int counter = 0;
};
