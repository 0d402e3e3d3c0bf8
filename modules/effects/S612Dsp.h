// The octet chorus: 2 .. 8 lines of 1.6 s, each read at a delay swept by its own parabolic LFO,
// the LFOs spread evenly over a cycle, each line fed back into itself. Even lines take the left
// input and odd lines the right; the width cross-feeds the two groups. Slower rates sweep
// deeper, and more lines sweep deeper. The caller clips the two results.
#pragma once

#include <cmath>

#include "framework/Clamp.h"
#include "modules/common/DcBlocker.h"
#include "modules/common/DelayLine.h"
#include "modules/common/DspMath.h"

struct S612Dsp {
    static constexpr int kMaxLines = 8;

    S612Dsp() { SetLines(2); }

    // Cold: sizes the eight lines for the rate (content kept), the rate bounds and the 1 ms
    // floor of the delay. False when the lines cannot be had: Process then passes dry.
    bool SetRate(double sampleRate);
    // Cold: n active lines (2 .. 8), their LFOs spread evenly from the first one's phase.
    void SetLines(int n);
    bool HasMemory() const { return length > 0; }
    int Length() const { return length; }
    int Lines() const { return lines; }
    double Phase(int i) const { return phase[i]; }

    struct Inputs {
        float left, right;              // right is the left input when In R is free
        float depthAmount, rateAmount;  // smoothed knobs
        float width, feedback, depth, rate, mix;
        float depthCv, rateCv;
        float noise;  // tiny offset that keeps silent loops off zero
    };

    [[gnu::always_inline]] void Process(const Inputs& in, float& outL, float& outR) {
        if (length == 0) {
            outL = in.left;
            outR = in.right;
            return;
        }
        // No upper limit on the rate in its law; the guard only keeps the phase finite.
        float r = in.rateCv * in.rateAmount * in.rateAmount + in.rate * in.rate;
        r = r >= 0.f ? (r <= 1e6f ? r : 1e6f) : 0.f;
        const double increment = (hi - lo) * r + lo;
        const float d = dsp::Clamp(in.depthCv * in.depthAmount + in.depth, 0.f, 1.f);
        const float fb = in.feedback * 0.95f;
        const double sweep = (lastIndex - minimumDelay) * (lo / increment) * (d * 0.125) * lines;
        if (++writeIndex >= length) writeIndex = 0;
        float* ring = memory.Data();
        float* slot = ring + (size_t)writeIndex * kMaxLines;
        const float cross = 1.f - in.width;
        float a = 0.f, b = 0.f;
        for (int i = 0; i < lines; ++i) {
            const double p = phase[i];
            double s;
            if (p > 0.5) {
                const double x = 4.0 * p - 3.0;
                s = x * x * 0.5;
            } else {
                const double x = 4.0 * p - 1.0;
                s = 1.0 - x * x * 0.5;
            }
            const double q = dsp::WrapPosition(writeIndex - (sweep * s + minimumDelay), length);
            const float v = dsp::ReadInterpolated(ring + i, length, q, kMaxLines);
            const float dry = (i & 1) ? in.right : in.left;
            float written = v * fb + dry + in.noise;
            // A broken input must not circulate in the line.
            if (!std::isfinite(written)) written = 0.f;
            slot[i] = written;
            if (i & 1) {
                a += v;
                b += v * cross;
            } else {
                b += v;
                a += v * cross;
            }
            // A floor, not one subtraction: a fast rate may step over a whole cycle.
            double next = p + increment;
            if (next >= 1.0) next -= std::floor(next);
            phase[i] = next;
        }
        outL = blockL.Process(dsp::DryWetMix(in.left, b, in.mix));
        outR = blockR.Process(dsp::DryWetMix(in.right, a, in.mix));
    }

private:
    void Bounds();

    dsp::DelayMemory memory;  // the eight lines interleaved: slot k of line i at k * 8 + i
    int length = 0;           // Lm, 1.6 s of samples plus one
    int lastIndex = 0;
    int writeIndex = -1;
    int lines = 2;
    double rate = 48000;
    double phase[kMaxLines] = {};
    double hi = 0, lo = 0;  // phase increments at the fastest and the slowest rate
    double minimumDelay = 48;
    dsp::DcBlocker blockL, blockR;
};
