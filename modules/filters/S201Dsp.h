// The sound of "S201 VCF" as a plain struct: a 12 dB low-pass of two zero-delay-feedback
// one-pole stages in a resonance loop, with a quartic cutoff law and a hard limit at the clip
// level inside the loop. The module owns the panel and feeds this one sample at a time.
#pragma once

#include "modules/common/DspMath.h"
#include "modules/common/ZdfOnePole.h"

struct S201Dsp {
    // One sample's controls: the smoothed knobs and the jacks.
    struct Inputs {
        double level = 0.5, cutoff = 0.5, frequencyDepth = 0, resonanceDepth = 0, resonance = 0;
        float audio = 0, cutoffCv = 0, frequencyCv = 0, resonanceCv = 0;
        // Added to the input so a silent resonant loop never settles into exact zero.
        double offset = 0;
        double clipLevel = 4;
    };

    // The low-pass output for one sample. Inlined into the module: its inputs then stay in
    // registers.
    [[gnu::always_inline]] float Process(const Inputs& in);
    // The per-rate factor of the cutoff law.
    void SetRate(float sampleRate);

    // The sample's arithmetic, one definition for this struct and the batched filter, whose
    // lanes instantiate it with a vector type (T(1) broadcasts, the operators act per lane).
    // The order of the operations is the sound: keep it.
    template <class T>
    [[gnu::always_inline]] static T Drive(T audio, T level, T offset) {
        return audio * level * level + offset;
    }
    template <class T>
    [[gnu::always_inline]] static T CutoffControl(T cv, T cutoff, T frequencyCv, T depth) {
        return cv + cutoff + frequencyCv * depth;
    }
    template <class T>
    [[gnu::always_inline]] static T ResonanceControl(T cv, T depth, T resonance) {
        return cv * depth + resonance;
    }
    // The resonance law; the first feedback, 0, is its value at the first resonance, 0.
    template <class T>
    [[gnu::always_inline]] static T FeedbackOf(T r) {
        return T(2.0) * (T(1.0) - (T(1.0) - T(0.95) * r) * (T(1.0) - T(0.95) * r));
    }
    // The quartic cutoff law.
    template <class T>
    [[gnu::always_inline]] static T GainOf(T prefactor, T m) {
        const T m2 = m * m;
        return dsp::PolyTanOf<T>(prefactor * m2 * m2);
    }
    // The loop's closed-form scale; G^2 - k g >= 1 because k < 2, so the reciprocal is safe.
    template <class T>
    [[gnu::always_inline]] static T LoopScaleOf(T gain, T feedback) {
        const T G = T(1.0) + gain;
        return T(1.0) / (G * G - feedback * gain);
    }
    // The loop's input to the first stage, before the limit.
    template <class T>
    [[gnu::always_inline]] static T LoopInput(T x, T s1, T s2, T g, T k, T loopScale) {
        const T G = T(1.0) + g;
        return (k * s1 + G * s2 + G * g * x) * loopScale;
    }

    dsp::ZdfOnePole outputStage;  // s1
    dsp::ZdfOnePole inputStage;   // s2
    double prefactor = 0;
    // Coefficients for the cutoff and resonance controls they were computed for.
    double cachedCutoff = 0, cachedResonance = 0;
    double feedback = 0, gain = 0, inverseG = 1, loopScale = 1;

    // dsp::Clamp(v, 0, 1) as a maximum and a minimum, without a branch on the cutoff's path:
    // NaN lands on 0 as there; -0 becomes +0, which the laws treat alike (m and r only enter
    // through products and sums with other terms).
    static double UnitLimit(double v) {
        v = v > 0.0 ? v : 0.0;
        return v < 1.0 ? v : 1.0;
    }

private:
    // The cutoff moves every sample in a swept patch: inlined, so the loop's inputs stay in
    // registers. The resonance law inline too: a call, however rare, made every sample pay for
    // a stack frame and for saving the registers it would clobber.
    [[gnu::always_inline]] void UpdateCoefficients(double m, double r);
    [[gnu::always_inline]] void UpdateFeedback(double r);
};

inline void S201Dsp::UpdateFeedback(double r) {
    cachedResonance = r;
    feedback = FeedbackOf(r);
}

inline void S201Dsp::UpdateCoefficients(double m, double r) {
    cachedCutoff = m;
    if (r != cachedResonance) UpdateFeedback(r);
    gain = GainOf(prefactor, m);
    inverseG = dsp::ZdfOnePole::InverseG(gain);
    loopScale = LoopScaleOf(gain, feedback);
}

inline float S201Dsp::Process(const Inputs& in) {
    const double x = Drive((double)in.audio, in.level, in.offset);

    const double m = UnitLimit(
        CutoffControl((double)in.cutoffCv, in.cutoff, (double)in.frequencyCv, in.frequencyDepth));
    const double r =
        UnitLimit(ResonanceControl((double)in.resonanceCv, in.resonanceDepth, in.resonance));

    if (m != cachedCutoff || r != cachedResonance) UpdateCoefficients(m, r);
    const double g = gain, k = feedback;

    double v = LoopInput(x, outputStage.s, inputStage.s, g, k, loopScale);
    // The limit on the loop's critical path: the upper bound as a minimum (one instruction
    // instead of a select). At v equal to the bound both give the bound's value.
    {
        const double level = in.clipLevel;
        v = v >= -level ? (v < level ? v : level) : -level;
    }

    const double y = outputStage.Peek(v, g, inverseG);
    outputStage.Commit(y);
    inputStage.Commit(v - k * y);

    if (!dsp::AllFinite(outputStage.s, inputStage.s)) {
        outputStage.Reset();
        inputStage.Reset();
    }
    return (float)y;
}
