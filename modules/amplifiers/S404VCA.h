// "S404 VCA": two channels with one shared gain (linear, exponential or logarithmic CV law
// plus a squared base level), each output limited to the clip level with a held clip LED,
// and a crossfade of the two limited outputs.
#pragma once

#include <cmath>

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"

class S404VCA : public BuiltInModule {
public:
    S404VCA(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;

    // The per-sample pieces shared with the batched VCA, so the arithmetic exists once: the
    // knob step and the gain (recomputed only when a term changed), the two limited channels
    // and their crossfade, then the clip LED. StepGain is true when the gain or the levels may
    // have changed. `cv` is the CV input's value.
    bool StepGain(float cv) {
        const bool knobsMoved = knobs.Step();
        if (knobsMoved) levels = {(float)knobs[0], (float)knobs[1]};
        const float v = lawValue;
        // The gain law only when one of its terms changed (compared as the floats they are).
        if (!knobsMoved && cv == gainFor.cv && v == gainFor.law) return false;
        gainFor = {cv, v};
        const double depth = knobs[2];
        const double base = knobs[3];
        const double c = cv;
        double e;
        if (v < 0.5f) {
            e = c * depth + base * base;
        } else if (v < 1.f) {
            e = c >= 0 ? c * c * depth + base * base : base * base - c * c * depth;
        } else {
            e = c >= 0 ? (1.0 - (1.0 - c) * (1.0 - c)) * depth + base * base
                       : base * base - (1.0 - (c + 1.0) * (c + 1.0)) * depth;
        }
        cachedGain = (float)(e * 20.0);
        return true;
    }
    float Gain() const { return cachedGain; }
    // For the batched VCA: whether StepGain may change the gain though the CV stands (a knob
    // glides, the law moved), the CV the gain was computed for, and whether the clip LED needs
    // FinishSample though nothing clips.
    bool GainMayChange() const { return knobs.Pending() || !(lawValue == gainFor.law); }
    float GainCv() const { return gainFor.cv; }
    bool LedBusy() const { return clip.counter != 0 || ledMayBeLit || clip.hold == 0; }
    float Level1() const { return levels.in1; }
    float Level2() const { return levels.in2; }
    struct Outputs {
        float o1, o2, mix;
    };
    // True when a channel was limited. A gain at or below zero silences instead of inverting.
    static bool Amplify(float in1, float in2, float crossfade, float level1, float level2,
                        float gain, float limit, Outputs& out) {
        if (gain <= 0.f) {
            out = {0.f, 0.f, 0.f};
            return false;
        }
        const float v1 = in1 * level1 * gain;
        const float v2 = in2 * level2 * gain;
        // NaN is out of range and lands on -limit, as ClipLight::Limit does.
        const bool in1Range = v1 <= limit && v1 >= -limit;
        const bool in2Range = v2 <= limit && v2 >= -limit;
        out.o1 = in1Range ? v1 : v1 > limit ? limit : -limit;
        out.o2 = in2Range ? v2 : v2 > limit ? limit : -limit;
        const float x = 0.5f - crossfade * 0.5f;
        out.mix = (1.f - x) * out.o2 + x * out.o1;
        return !(in1Range && in2Range);
    }
    // After the outputs are written.
    void FinishSample(bool clipped) {
        if (clipped) clip.Light();
        TickClip();
    }

    ModuleKnob* level1;
    ModuleKnob* level2;
    ModuleKnob* cvDepth;
    ModuleKnob* amp;
    PatchPoint* input1;
    PatchPoint* input2;
    PatchPoint* cvIn;
    PatchPoint* crossfadeIn;
    PatchPoint* mixOut;
    PatchPoint* out1;
    PatchPoint* out2;
    CVerticalSwitch* law;
    ClipLight clip;  // both channels share the LED

private:
    SmoothedKnobs<4> knobs;  // level 1, level 2, CV depth, amp
    // The two input levels as the channels use them, converted when the knobs move.
    struct Levels {
        float in1, in2;
    } levels{0, 0};
    // The law switch's value, kept from ValueChanged (which hears every change) so the sample
    // loop reads no view.
    float lawValue = 0;
    // The clip LED may be lit although its hold has run out: set while the hold runs and by a
    // loaded LED value, cleared by the tick that darkens it. Without it the LED's view would be
    // read every sample.
    bool ledMayBeLit = true;
    // ClipLight::Tick while the hold runs and once after it, when it darkens the LED; a hold of
    // zero samples (a rate below 5 Hz) lights and darkens in consecutive samples.
    void TickClip() {
        if (clip.counter != 0) {
            clip.Tick();
            ledMayBeLit = true;
        } else if (ledMayBeLit || clip.hold == 0) {
            clip.Tick();
            ledMayBeLit = false;
        }
    }
    // The gain for the CV and law it was computed for (and the knobs since they last
    // moved); NaN terms never match.
    struct GainTerms {
        float cv;
        float law;
    } gainFor{NAN, NAN};
    float cachedGain = 0;
};
