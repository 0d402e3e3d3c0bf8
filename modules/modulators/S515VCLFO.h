// "S515 VCLFO": a modulation oscillator with seven waveforms, a low (0-25 Hz) and a high
// (14-1700 Hz) range, a rate CV, a restart input, a clock input whose measured frequency is
// added to the rate, and an output quantiser. Its LED follows the output.
#pragma once

#include <cmath>

#include "framework/BuiltInModule.h"
#include "framework/Clamp.h"
#include "modules/common/ClockMeter.h"
#include "modules/common/PanelArt.h"

class S515VCLFO : public BuiltInModule {
public:
    enum Waveform {
        kRisingSaw,
        kFallingSaw,
        kSine,
        kSquare,
        kTriangle,
        kZigZag,  // triangle rise, fast zig-zag fall
        kRampLowHigh,
        kNumWaveforms
    };

    S515VCLFO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
              const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    // The wave at phase p for an increment d: where a wave jumps, a piece one increment long
    // ramps instead.
    [[gnu::always_inline]] static double Wave(int waveform, double p, double d);

    // The pieces of a sample the batched kernel shares.
    // Steps the knobs; true when the terms kept from them, the waveform or the range may have
    // changed.
    bool StepKnobs() {
        if (!knobs.Step()) return false;
        const double rateKnob = knobs[0];
        rateCubed = rateKnob * rateKnob * rateKnob;
        stepClamped = dsp::Clamp(knobs[2], -0.999, 0.999);
        return true;
    }
    double Depth() const { return knobs[1]; }
    double StepKnob() const { return knobs[2]; }
    double RateCubed() const { return rateCubed; }
    double StepClamped() const { return stepClamped; }
    // The phase increment for the rate term u (rate CV times depth plus the rate cubed).
    double IncrementFor(double u, bool lowRange) const;
    // The quantiser's step where the step CV is cabled.
    static double CabledStep(float stepCv, double stepKnob) {
        return dsp::Clamp((double)stepCv * stepKnob, -0.999, 0.999);
    }
    // Rounded toward zero to a multiple of s, in double: a tiny step cannot overflow.
    static float Quantise(double w, double s) {
        return s == 0.0 ? (float)w : (float)(std::trunc(w / s) * s);
    }
    // The LED shows 0..1 only; keeping its value there also keeps saved patches stable.
    // dsp::Clamp(out, 0, 1) with the upper bound as a minimum; the lower test stays a compare,
    // so a -0 output still shows as -0 (the LED's value is saved).
    static float Shown(float out) { return out >= 0.f ? (out < 1.f ? out : 1.f) : 0.f; }
    void Show(float shown) {
        shownLight = shown;
        SetLight(light, shown);
    }
    // Subtitle and the waveform symbols around the waveform knob.
    static const panelart::Art& PanelArt();

    ModuleKnob* rate;
    ModuleKnob* cv;
    ModuleKnob* step;
    ModuleKnob* waveKnob;
    PatchPoint* clockIn;
    PatchPoint* rateCvIn;
    PatchPoint* stepCvIn;
    PatchPoint* restartIn;
    PatchPoint* output;
    CVerticalSwitch* range;
    CMovieBitmapEx* light;

    // Double: at high oversampling rates a slow LFO's increment is below a float phase's
    // resolution and the phase would stop.
    double phase = 0;
    float previousRestart = 0;
    ClockMeter clock;
    int waveform = kRisingSaw;

    // The range switch and the LED as the module last set or heard them, so the sample loop
    // reads and writes no view: ValueChanged hears every change of the switch (and a loaded
    // LED), and the LED is written only when its value changes.
    bool low = true;
    float shownLight = 0;
    // Whether the clock and step CV inputs carry cables, kept from the cable hooks (called
    // under the plug-in lock after every change).
    bool clockCabled = false, stepCabled = false;

    // The phase increment for the rate terms it was computed for. The terms that change
    // outside the sample loop (the rate, the clock's cables, a loaded clock frequency) set u to
    // NaN, which no u equals, rather than being compared every sample.
    struct Increment {
        double u = NAN, d = 0;
        bool low = false;
    } increment;

private:
    void UpdateWaveform();

    SmoothedKnobs<3> knobs;  // rate, CV depth, step
    // Kept from the knobs while they stand still: the rate cubed and the step limited.
    double rateCubed = 0, stepClamped = 0;
};

inline double S515VCLFO::Wave(int waveform, double p, double d) {
    switch (waveform) {
        case kRisingSaw:
        default:
            return p >= d ? 2 * p - 1 : 1 - 2 * p / d;
        case kFallingSaw:
            return p >= d ? 1 - 2 * p : 2 * p / d - 1;
        case kSine: {
            // Two parabolas: close to a sine, without a table.
            const double a = p <= 0.5 ? 4 * p - 1 : 4 * p - 3;
            return p <= 0.5 ? 1 - a * a : a * a - 1;
        }
        case kSquare: {
            if (p < 0.5) return p >= d ? 1 : 2 * p / d - 1;
            const double q = p - 0.5;
            return q >= d ? -1 : 1 - 2 * q / d;
        }
        case kTriangle:
            return p <= 0.5 ? 4 * p - 1 : 1 - 4 * (p - 0.5);
        case kZigZag:
            if (p <= 0.5) return 4 * p - 1;
            if (p <= 2.0 / 3.0) return 1 - 12 * (p - 0.5);
            if (p <= 5.0 / 6.0) return 12 * (p - 2.0 / 3.0) - 1;
            return 1 - 12 * (p - 5.0 / 6.0);
        case kRampLowHigh: {
            if (p <= 1.0 / 3.0) return p >= d ? 6 * p - 1 : 1 - 2 * p / d;
            if (p <= 2.0 / 3.0) {
                const double q = p - 1.0 / 3.0;
                return q >= d ? -1 : 1 - 2 * q / d;
            }
            const double q = p - 2.0 / 3.0;
            return q >= d ? 1 : 2 * q / d - 1;
        }
    }
}
