#include "modules/modulators/S525Dsp.h"

#include <climits>
#include <cmath>

#include "modules/common/GateEdge.h"

namespace {

// Longest and shortest stage of each range switch position, seconds.
struct RangeSeconds {
    float longest, shortest;
};
constexpr RangeSeconds kRanges[] = {
    {60.f, 5.f},              // long
    {6.f, 0.15f},             // medium
    {0.2f, 2.2675737e-05f}};  // short: down to one sample at 44.1 kHz

constexpr double kRtzLongest = 0.1;
constexpr double kRtzShortest = 2.2675736961451248e-05;

// A control sum: knob plus CV times its depth knob.
inline float Control(float cv, double depth, double knob) {
    return (float)((double)cv * depth + knob);
}

// A stage length in samples: the square of the control across the switch's range.
inline float Length(const S525Dsp::Range& r, float v) {
    return (float)(((double)r.max - r.min) * v * v + r.min);
}

}  // namespace

double S525Dsp::Fall(double x, double s) {
    const double y = 1.0 - x;
    if (s < 0.5) {
        const double y2 = y * y;
        return 2.0 * ((0.5 - s) * y2 * y2 + s * y);
    }
    const double x2 = x * x;
    return 2.0 * ((s - 0.5) * (1.0 - x2 * x2) + (1.0 - s) * y);
}

void S525Dsp::SetRate(float rate) {
    sampleRate = rate;
    for (Range& r : ranges) {
        r.max = sampleRate * r.longest;
        r.min = sampleRate * r.shortest;
    }
    rtzMax = (float)((double)sampleRate * kRtzLongest);
    rtzMin = (float)((double)sampleRate * kRtzShortest);
}

void S525Dsp::SetRange(int stage, RangePosition position) {
    const RangeSeconds& r = kRanges[position];
    Range& range = ranges[stage];
    range.longest = r.longest;
    range.shortest = r.shortest;
    range.max = sampleRate * r.longest;
    range.min = sampleRate * r.shortest;
}

void S525Dsp::SetRtz(bool on) {
    rtzOn = on;
    rtzLevel = 0;
    attackStart = 0;
}

void S525Dsp::SetGateless(bool on) {
    gatelessOn = on;
    gatelessStage = 0;
}

void S525Dsp::SetLfo(bool on) {
    lfoOn = on;
    countdown = 0;
    gateLength = 0;
    previousLfoGate = 0;
}

// LFO mode: learns the length of each gate on Gate In and, once it falls, holds a gate of
// that length itself.
float S525Dsp::SelfGate(float g) {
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
void S525Dsp::Start(float level, Outputs& out) {
    counter = 0;
    out.eos = 0.f;
    out.eor = 0.f;
    out.lights[kLightR] = 0;
    if (rtzOn) {
        rtzLevel = level;
        rtzCounter = 0;
        attackStart = 0;
    } else {
        attackStart = level;
    }
}

// The return-to-zero ramp, then attack, decay and sustain.
void S525Dsp::Rise(float attackT, float decayT, float sustain, float rtzT, const Inputs& in,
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
        out.eod = 0.f;
        out.eoa = 0.f;
        out.lights[kLightA] = 1;
        out.lights[kLightD] = 0;
        out.lights[kLightS] = 0;
    } else if (counter - attackT <= decayT) {
        const double x = decayT > 0.f ? (counter - attackT) / decayT : 1.0;
        level = (float)(sustain + (1.0 - sustain) * Fall(x, in.decayShape));
        counter += 1;
        out.eod = 0.f;
        out.eoa = 1.f;
        out.lights[kLightA] = 0;
        out.lights[kLightD] = 1;
        out.lights[kLightS] = 0;
    } else {
        level = sustain;
        out.eod = 1.f;
        out.eoa = 0.f;
        out.lights[kLightA] = 0;
        out.lights[kLightD] = 0;
        out.lights[kLightS] = 1;
        if (gatelessOn) gatelessStage = 2;
    }
}

void S525Dsp::BeginRelease(float level, Outputs& out) {
    releaseLevel = level;
    counter = 1;
    out.eod = 0.f;
    out.eoa = 0.f;
    out.lights[kLightA] = 0;
    out.lights[kLightD] = 0;
    out.lights[kLightS] = 0;
    out.lights[kLightR] = 1;
}

// The release, then rest at zero.
void S525Dsp::Release(float releaseT, const Inputs& in, float& level, Outputs& out) {
    if (counter <= releaseT) {
        const double x = releaseT > 0.f ? counter / releaseT : 1.0;
        level = (float)(releaseLevel * Fall(x, in.releaseShape));
        counter += 1;
        out.eos = 1.f;
        out.eor = 0.f;
        out.lights[kLightR] = 1;
        return;
    }
    level = 0;
    out.eos = 0.f;
    out.eor = 1.f;
    out.lights[kLightR] = 0;
    // LFO mode: re-gate with the learned length (gateless: once the last one has ended).
    if (lfoOn && (!gatelessOn || countdown == -1)) countdown = gateLength;
}

void S525Dsp::Process(const Inputs& in, Outputs& out) {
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
                out.eod = 0.f;
                out.eoa = 0.f;
                out.lights[kLightA] = 0;
                out.lights[kLightD] = 0;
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
