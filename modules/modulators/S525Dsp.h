// The envelope of "S525 VC Envelope Generator/LFO" as a plain struct: an ADSR whose stage times
// and sustain level each take a CV with its own depth, a shape per timed stage, four
// end-of-stage gates and lights. Gateless mode runs the whole envelope from a trigger; LFO mode
// re-gates it with the length of the last gate it received; RTZ ramps the output to zero before
// a retriggered attack. The module owns the panel and feeds this one sample at a time.
#pragma once

#include <climits>
#include <cmath>

#include "modules/common/GateEdge.h"

struct S525Dsp {
    enum Stage { kAttack, kDecay, kRelease, kNumTimedStages };
    enum Light { kLightA, kLightD, kLightS, kLightR, kNumLights };
    enum RangePosition { kLong, kMedium, kShort };

    // One sample's controls: the smoothed knobs and the jacks.
    struct Inputs {
        double depthA = 0, depthD = 0, depthS = 0, depthR = 0;
        double attack = 0, decay = 0, sustain = 0, release = 0;
        double rtzTime = 0, attackShape = 0, decayShape = 0, releaseShape = 0;
        float cvA = 0, cvD = 0, cvS = 0, cvR = 0, gate = 0, retrig = 0;
    };
    enum Gate { kEoa, kEod, kEos, kEor, kNumGates };
    // The envelope continues from `level`. Gates and lights report only what a stage set this
    // sample (a bit each in `set`), so the module writes a jack or light exactly when a stage
    // does, and a light loaded from a patch stays lit until then.
    struct Outputs {
        float level = 0;
        float gates[kNumGates] = {};
        float lights[kNumLights] = {};
        unsigned set = 0;  // bit g: gates[g]; bit kNumGates + l: lights[l]
        void SetGate(int g, float v) {
            gates[g] = v;
            set |= 1u << g;
        }
        void SetLight(int l, float v) {
            lights[l] = v;
            set |= 1u << (kNumGates + l);
        }
        bool GateSet(int g) const { return set & (1u << g); }
        bool LightSet(int l) const { return set & (1u << (kNumGates + l)); }
    };

    // Inlined into the module: its inputs then stay in registers.
    [[gnu::always_inline]] void Process(const Inputs& in, Outputs& out);

    // The falling segment curve at position x (0..1) for a shape knob value s: (1 - x)^4 at 0,
    // a straight line at 0.5, 1 - x^4 at 1. Attacks rise on 1 - F.
    static double Fall(double x, double s);

    void SetRate(float rate);
    void SetRange(int stage, RangePosition position);
    // Each mode switch restarts what it owns.
    void SetRtz(bool on);
    void SetGateless(bool on);
    void SetLfo(bool on);

    // Samples into the attack-decay or the release, and into the return-to-zero ramp. Double:
    // long stages at high oversampling rates run past 2^24 samples, where a float stops.
    double counter = 0;
    double rtzCounter = 0;
    float previousGate = 0;
    float previousLfoGate = 0;
    float previousRetrig = 0;
    float releaseLevel = 0;
    float rtzLevel = 0;  // 0: no ramp in progress
    float attackStart = 0;

    struct Range {
        float longest = 6.f;  // seconds
        float shortest = 0.15f;
        float max = 0;  // samples
        float min = 0;
    };
    Range ranges[kNumTimedStages];
    float rtzMax = 0;
    float rtzMin = 0;
    float sampleRate = 44100.f;

    bool rtzOn = false;
    bool gatelessOn = false;
    bool lfoOn = false;
    int gateLength = 0;     // samples of the last gate on Gate In (LFO mode)
    int countdown = 0;      // samples left of the self-made gate; -1 when it has ended
    int gatelessStage = 0;  // 1 attack-decay, 2 end of decay, 0 release or idle

private:
    static float Control(float cv, double depth, double knob);
    static float Length(const Range& r, float v);
    static void ShowRise(Outputs& out, float eoa, float eod, float a, float d, float s);
    float SelfGate(float gate);
    void Start(float level, Outputs& out);
    void Rise(float attackT, float decayT, float sustain, float rtzT, const Inputs& in,
              float& level, Outputs& out);
    void BeginRelease(float level, Outputs& out);
    void Release(float releaseT, const Inputs& in, float& level, Outputs& out);
};

// The per-sample stages live here so the module's ProcessSample can inline them: out of line,
// passing the inputs through memory doubled the cost of a sample.

// A control sum: knob plus CV times its depth knob.
inline float S525Dsp::Control(float cv, double depth, double knob) {
    return (float)((double)cv * depth + knob);
}

// A stage length in samples: the square of the control across the switch's range.
inline float S525Dsp::Length(const Range& r, float v) {
    return (float)(((double)r.max - r.min) * v * v + r.min);
}

// The end-of-attack and end-of-decay gates and the A, D and S lights of the rising stages.
inline void S525Dsp::ShowRise(Outputs& out, float eoa, float eod, float a, float d, float s) {
    out.SetGate(kEoa, eoa);
    out.SetGate(kEod, eod);
    out.SetLight(kLightA, a);
    out.SetLight(kLightD, d);
    out.SetLight(kLightS, s);
}

// LFO mode: learns the length of each gate on Gate In and, once it falls, holds a gate of
// that length itself.
inline float S525Dsp::SelfGate(float g) {
    if (IsHigh(g)) {
        countdown = 0;
        gateLength = IsLow(previousLfoGate) ? 1 : (gateLength < INT_MAX ? gateLength + 1 : INT_MAX);
        previousLfoGate = g;
        return g;
    }
    previousLfoGate = g;
    if (countdown > 0) {
        --countdown;
        return 1.f;
    }
    if (countdown == 0) countdown = -1;
    return g;
}

// A (re)started attack: from the present level, or after a ramp to zero with RTZ.
inline void S525Dsp::Start(float level, Outputs& out) {
    counter = 0;
    out.SetGate(kEos, 0.f);
    out.SetGate(kEor, 0.f);
    out.SetLight(kLightR, 0);
    if (rtzOn) {
        rtzLevel = level;
        rtzCounter = 0;
        attackStart = 0;
    } else {
        attackStart = level;
    }
}

// The return-to-zero ramp, then attack, decay and sustain.
inline void S525Dsp::Rise(float attackT, float decayT, float sustain, float rtzT, const Inputs& in,
                          float& level, Outputs& out) {
    if (rtzLevel != 0.f) {
        if (rtzT > 0.f && rtzCounter <= rtzT) {
            level = (float)((1.0 - rtzCounter / rtzT) * rtzLevel);
            rtzCounter += 1;
            return;
        }
        rtzLevel = 0;
    }
    if (counter <= attackT) {
        const double x = attackT > 0.f ? counter / attackT : 1.0;
        level = (float)(attackStart + (1.0 - attackStart) * (1.0 - Fall(x, in.attackShape)));
        counter += 1;
        ShowRise(out, 0.f, 0.f, 1, 0, 0);
    } else if (counter - attackT <= decayT) {
        const double x = decayT > 0.f ? (counter - attackT) / decayT : 1.0;
        level = (float)(sustain + (1.0 - sustain) * Fall(x, in.decayShape));
        counter += 1;
        ShowRise(out, 1.f, 0.f, 0, 1, 0);
    } else {
        level = sustain;
        ShowRise(out, 0.f, 1.f, 0, 0, 1);
        if (gatelessOn) gatelessStage = 2;
    }
}

inline void S525Dsp::BeginRelease(float level, Outputs& out) {
    releaseLevel = level;
    counter = 1;
    ShowRise(out, 0.f, 0.f, 0, 0, 0);
    out.SetLight(kLightR, 1);
}

// The release, then rest at zero.
inline void S525Dsp::Release(float releaseT, const Inputs& in, float& level, Outputs& out) {
    if (counter <= releaseT) {
        const double x = releaseT > 0.f ? counter / releaseT : 1.0;
        level = (float)(releaseLevel * Fall(x, in.releaseShape));
        counter += 1;
        out.SetGate(kEos, 1.f);
        out.SetGate(kEor, 0.f);
        out.SetLight(kLightR, 1);
        return;
    }
    level = 0;
    out.SetGate(kEos, 0.f);
    out.SetGate(kEor, 1.f);
    out.SetLight(kLightR, 0);
    // LFO mode: re-gate with the learned length (gateless: once the last one has ended).
    if (lfoOn && (!gatelessOn || countdown == -1)) countdown = gateLength;
}

inline void S525Dsp::Process(const Inputs& in, Outputs& out) {
    // Stage lengths and the sustain level stay plain locals handed on as arguments: gathered
    // into a struct, GCC 12's vectorizer computed two of them without rounding the control
    // sums to float, and the envelope no longer matched its saved sound.
    const float vA = Control(in.cvA, in.depthA, in.attack);
    const float vD = Control(in.cvD, in.depthD, in.decay);
    const float sustain = Control(in.cvS, in.depthS, in.sustain);
    const float vR = Control(in.cvR, in.depthR, in.release);
    const float attackT = Length(ranges[kAttack], vA);
    const float decayT = Length(ranges[kDecay], vD);
    const float releaseT = Length(ranges[kRelease], vR);
    float rtzT = 0.f;
    if (rtzOn) {
        const double k = in.rtzTime;
        rtzT = (float)(((double)rtzMax - rtzMin) * k * k + rtzMin);
    }
    float level = out.level;

    float g = GateValue(in.gate);
    const float retrig = GateValue(in.retrig);
    if (lfoOn) g = SelfGate(g);

    // A rising gate, or a retrigger edge while the gate is high.
    const bool trigger = IsHigh(g) && (IsLow(previousGate) || RisingEdge(previousRetrig, retrig));

    if (!gatelessOn) {
        if (IsHigh(g)) {
            if (trigger) {
                previousGate = g;
                Start(level, out);
            }
            Rise(attackT, decayT, sustain, rtzT, in, level, out);
        } else if (IsHigh(previousGate)) {
            previousGate = g;
            BeginRelease(level, out);
        } else {
            Release(releaseT, in, level, out);
        }
    } else {
        // Gateless: a trigger runs attack and decay to the end, then the release.
        if (trigger) {
            if (gatelessStage != 0) {
                out.SetGate(kEod, 0.f);
                out.SetGate(kEoa, 0.f);
                out.SetLight(kLightA, 0);
                out.SetLight(kLightD, 0);
            }
            gatelessStage = 1;
            Start(level, out);
        }
        if (gatelessStage == 1) {
            Rise(attackT, decayT, sustain, rtzT, in, level, out);
        } else if (gatelessStage == 2) {
            gatelessStage = 0;
            BeginRelease(level, out);
        } else {
            Release(releaseT, in, level, out);
        }
        previousGate = g;
    }
    previousRetrig = retrig;

    // A broken CV (NaN or infinite sustain) must not latch into the levels kept from Out.
    out.level = std::isfinite(level) ? level : 0.f;
}
