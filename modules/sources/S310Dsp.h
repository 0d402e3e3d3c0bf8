// The sound of "S310 VCO" as a plain struct: band-limited saw and pulse (minimum-phase
// band-limited steps), a triangle and a rounded sine integrated from the pulse, exponential
// pitch and FM, an octave stepped by trigger pulses, hard sync with a Bend variant and
// rectification of the sine. The module owns the panel and feeds this one sample at a time.
#pragma once

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/GateEdge.h"
#include "modules/common/MinBlep.h"

struct S310Dsp {
    // One sample's controls: the smoothed knobs, the jacks, and which jacks carry cables.
    struct Inputs {
        float tune = 0, octave = 0.5f, fm = 0, pw = 0.5f, ra = 0;
        float cv = 0, fmCv = 0, pwCv = 0, raCv = 0, trig = 0, sync = 0;
        bool pwCabled = false, syncCabled = false;
        bool bend = false;  // the Bend variant of sync
        // Only the waves something listens to are computed; the pulse also feeds the other two.
        bool sawOn = false, triangleOn = false, sineOn = false, pulseOn = false;
        // False when tune, octave and FM depth are those of the previous sample: the pitch sum
        // is then kept while its CVs and the octave shift stand too.
        bool pitchKnobsMoved = true;
    };
    // A wave that is not computed keeps the value it had.
    struct Outputs {
        float saw = 0, triangle = 0, sine = 0, pulse = 0;
    };

    // Inlined into the module: its inputs then stay in registers.
    [[gnu::always_inline]] void Process(const Inputs& in, Outputs& out);

    // The rate the oscillator runs at and its ratio to the host's (oversampling).
    void SetRate(float rate, float oversamplingRatio);
    // Table step of the band-limited steps (16 plain; fewer when oversampling makes them cheap).
    void SetTableStep(int step);

    // Pitch sums beyond these only stall the phase or hit the Nyquist limit; the bounds keep
    // the period finite and the increment above 0, so every division by it stays defined.
    static constexpr float kLowestPitch = -60.f;
    static constexpr float kHighestPitch = 30.f;
    static constexpr int kOctaveSteps = 6;

    // State, public for the module's saved state and for tests.
    float sampleRate = 44100.f;
    float pitchCache = -1000.f;  // forces the first pitch computation
    // The CV terms of the pitch sum last computed; NaN (never equal) forces the next sum.
    struct PitchTerms {
        float cv = NAN, fmCv = NAN;
        int octaveShift = 0;
    } pitchTerms;
    float period = 0;
    float increment = 0;
    float quarterPeriod = 0;
    int octaveShift = 0;
    float previousTrigger = 0;
    float previousSync = -1;
    float sawPhase = 0;
    float pulsePhase = 0;
    float pulseLevel = -1;
    float pulseWidth = 0;
    float syncStepHeight = 0;
    dsp::BlepRing sawRing;
    dsp::BlepRing pulseRing;
    float highFrequencyThreshold = 0;
    float triangleIntegrator = 0;
    float triangleState = 0;
    float sineIntegrator = 0;
    float sineFloor = -1;

private:
    // The stages of one sample, in order.
    void StepOctave(float trig);
    void UpdatePitch(float pitch);
    float NextPulseWidth(const Inputs& in, float c);
    static float BendAmplitude(const Inputs& in);
    float SyncOffset(bool sync, float syncV, float c) const;
    float Saw(bool sync, float g, float c);
    [[gnu::always_inline]] void Pulse(bool sync, float g, float c, float w0, float w);
    void Shapers(const Inputs& in, float pulse, float c, Outputs& out);
    void ResetShapers();
};

// The per-sample stages live here so the module's ProcessSample can inline them: out of line,
// passing the inputs through memory cost a third more per sample.

// A trigger pulse raises the octave, a negative one lowers it, within six octaves each way.
inline void S310Dsp::StepOctave(float trig) {
    if (RisingEdge(previousTrigger, trig) && octaveShift < kOctaveSteps)
        ++octaveShift;
    else if (NegativeEdge(previousTrigger, trig) && octaveShift > -kOctaveSteps)
        --octaveShift;
    previousTrigger = trig;
}

// The pulse width, one increment away from both edges so every cycle has both steps.
inline float S310Dsp::NextPulseWidth(const Inputs& in, float c) {
    float w;
    if (in.pwCabled) {
        float v = dsp::Clamp(in.pwCv, -1.f, 1.f);
        w = (v * 0.5f * in.pw + 0.5f) * (1.f - 2.f * c) + c;
    } else {
        w = (1.f - 2.f * c) * in.pw + c;
    }
    pulseWidth = w;
    return w;
}

// The Bend variant scales saw and pulse by a cosine of the sync signal.
inline float S310Dsp::BendAmplitude(const Inputs& in) {
    if (!in.bend || !in.syncCabled) return 1.f;
    float a = (float)std::cos((((double)in.raCv + (double)in.ra) * 50.0 + 2.0) * (double)in.sync);
    return std::isfinite(a) ? a : 0.f;  // silent while the sync signal is broken
}

// Where in the sample the sync crossing fell, as phase already run in the new cycle.
inline float S310Dsp::SyncOffset(bool sync, float syncV, float c) const {
    if (!sync) return 0.f;
    float s = dsp::Clamp(previousSync / (syncV - previousSync) + 1.f, 0.f, 1.f);
    return s * c;
}

// The naive saw plus what its band-limited steps still lack.
inline float S310Dsp::Saw(bool sync, float g, float c) {
    float q = sawPhase + c;
    if (!sync) {
        sawPhase = q;
        if (q >= 1.f) {
            sawPhase = q - 1.f;
            sawRing.Insert(2.f, (q - 1.f) / c);
        }
    } else if (q - g <= 1.f) {
        syncStepHeight = 2.f * (q - g);
        sawPhase = g;
        sawRing.Insert(syncStepHeight, g / c);
    } else {
        // The cycle wrapped before the sync in the same sample: two steps.
        sawPhase = q - 1.f;
        sawRing.Insert(2.f, (q - 1.f) / c);
        syncStepHeight = 2.f * (sawPhase - g);
        sawPhase = g;
        sawRing.Insert(syncStepHeight, g / c);
    }
    return 2.f * sawPhase - 1.f - 4.f * c + sawRing.Take();
}

// Moves the pulse phase and level and inserts the steps of this sample: the edge where the
// rising phase meets the moving width, the wrap, and the steps a sync forces.
inline void S310Dsp::Pulse(bool sync, float g, float c, float w0, float w) {
    const float p0 = pulsePhase;
    const float p1 = p0 + c;
    pulsePhase = p1;
    const float z = (w0 - p0) / ((p1 - p0) - w + w0);
    const bool crossing = z > 0.f && z <= 1.f;
    const float x = crossing ? p0 + z * (p1 - p0) : 0.f;
    if (!sync) {
        if (p1 < 1.f) {
            if (crossing) {
                if (pulseLevel < 0.f) {
                    pulseRing.Insert(-2.f, (p1 - x) / c);
                    pulseLevel = 1.f;
                } else {
                    pulseRing.Insert(2.f, (p1 - x) / c);
                    if (p1 < w)
                        pulseLevel = -1.f;
                    else
                        pulseRing.Insert(-2.f, (p1 - w) / c);
                }
            }
        } else {
            pulsePhase = p1 - 1.f;
            if (pulseLevel > 0.f) {
                pulseRing.Insert(2.f, (p1 - 1.f) / c);
                pulseLevel = -1.f;
            }
        }
    } else if (!crossing) {
        if (pulseLevel > 0.f) {
            pulseLevel = -1.f;
            pulseRing.Insert(2.f, (p1 - 1.f <= g ? g : p1 - 1.f) / c);
        }
        pulsePhase = g;
    } else if (pulseLevel < 0.f) {
        if (p1 - g > x) {
            pulseRing.Insert(-2.f, (p1 - x) / c);
            pulseRing.Insert(2.f, g / c);
        }
        pulsePhase = g;
    } else {
        pulseLevel = -1.f;
        if (p1 - 1.f < g) {
            if (p1 - g <= x) {
                pulseRing.Insert(2.f, g / c);
            } else {
                pulseRing.Insert(2.f, (p1 - x) / c);
                if (w < p1 - g) {
                    pulseRing.Insert(-2.f, (p1 - w) / c);
                    pulseRing.Insert(2.f, g / c);
                }
            }
        } else {
            pulseRing.Insert(2.f, (p1 - 1.f) / c);
        }
        pulsePhase = g;
    }
}

// Triangle and sine: leaky integrators of the pulse; the sine's negative half is folded up
// by RA against a floor that follows its troughs.
inline void S310Dsp::Shapers(const Inputs& in, float pulse, float c, Outputs& out) {
    const float leak = 1.f - c;
    float y = pulse / quarterPeriod + leak * triangleIntegrator;
    triangleState = (y - triangleIntegrator) + leak * triangleState;
    triangleIntegrator = y;
    out.triangle = triangleState;
    if (in.sineOn) {
        sineIntegrator = triangleState * 2.f / quarterPeriod + leak * sineIntegrator;
        const float v = sineIntegrator;
        if (sineFloor <= v) {
            sineFloor += c * 0.05f;
            if (sineFloor > -1.f) sineFloor = -1.f;
        } else {
            sineFloor = v;
        }
        // High pitches ease the rectification off.
        const float ease = c > highFrequencyThreshold ? -20.f * (c - highFrequencyThreshold) : 0.f;
        const float r = (ease + in.ra + in.raCv - 1.f) * (-sineFloor);
        out.sine = r > 1.f ? 1.f : (r > v ? r : v);
    }
    if (!dsp::AllFinite(triangleIntegrator, triangleState, sineIntegrator, sineFloor))
        ResetShapers();
}

inline void S310Dsp::Process(const Inputs& in, Outputs& out) {
    StepOctave(in.trig);

    // Pitch in octaves: the sum only when one of its terms moved, the exponential only when
    // the sum changes.
    if (in.pitchKnobsMoved || in.cv != pitchTerms.cv || in.fmCv != pitchTerms.fmCv ||
        octaveShift != pitchTerms.octaveShift) {
        pitchTerms = {in.cv, in.fmCv, octaveShift};
        double sum = (double)in.cv * 10.0 + ((double)in.octave * 12.0 - 6.0) + (double)in.tune +
                     (double)octaveShift + (double)in.fm * in.fm * in.fm * 8.0 * (double)in.fmCv;
        float p = dsp::Clamp((float)sum, kLowestPitch, kHighestPitch);
        if (p != pitchCache) UpdatePitch(p);
    }
    const float c = increment;

    const float w0 = pulseWidth;
    const float w = NextPulseWidth(in, c);
    const float a = BendAmplitude(in);

    // Sync: an upward zero crossing, g of a cycle into the new one.
    const float syncV = in.sync;
    const bool sync = previousSync <= 0.f && syncV > 0.f;
    const float g = SyncOffset(sync, syncV, c);

    if (in.sawOn) out.saw = Saw(sync, g, c) * a;

    float pulse = 0.f;
    if (in.pulseOn || in.triangleOn || in.sineOn) {
        Pulse(sync, g, c, w0, w);
        pulse = (pulseRing.Take() + pulseLevel) * a;
        out.pulse = pulse;
    }
    previousSync = syncV;

    if (in.triangleOn || in.sineOn) Shapers(in, pulse, c, out);
}
