/*
 * Runs a bank of low-passed feedback combs, each read at a fixed delay plus a size offset plus a
 * parabolic LFO sweep; even lines take the left input and odd lines the right. Outside echo mode
 * the two sums pass through alternating allpass chains, then are cross-mixed by the width. SetRate
 * must run before Process, because it sizes and clears both buffers.
 */
#include "modules/effects/S616Dsp.h"

#include <array>
#include <cstdint>

#include "modules/common/DspMath.h"

namespace {

// 13 .. 50 ms from a fixed seed, so every instance and every rate gets the same room.
constexpr std::array<double, S616Dsp::kCombs> kCombMs = [] {
    std::array<double, S616Dsp::kCombs> ms{};
    uint32_t seed = 700215;
    for (double& m : ms) {
        // Unsigned arithmetic wraps and the mask keeps 31 bits, so seed / 2^31 lies in 0 .. 1 and
        // each delay in 13 .. 50 ms.
        seed = (seed * 16807u) & 0x7fffffffu;
        m = (double)seed * (1.0 / 2147483648.0) * 37.0 + 13.0;
    }
    return ms;
}();

// Consecutive primes: the long chains take the window from 23 ms, the short ones from 3 ms.
constexpr int kPrimes[] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53};
constexpr int kLongFrom = 7;

constexpr float kAllpassGain = 0.618f;

// The lines outgrow the cache, and one module walks more streams through them than the
// hardware follows: each read position fetches its line 8 cache lines ahead.
inline void Prefetch(const float* line, int at, int n) {
    // Example: n = 50 and at = 10 give 74 - 50 = 24. On a line of 20 samples, where one wrap is
    // not enough, the prefetch falls back to the start.
    int ahead = at + 64;  // at is in 0 .. n - 1
    if (ahead >= n) ahead = ahead - n < n ? ahead - n : 0;
    __builtin_prefetch(line + ahead);
}

}  // namespace

double S616Dsp::CombMs(int j) {
    return kCombMs[(size_t)j];
}

float S616Dsp::LowpassScale(double sr) {
    // At 44.1 kHz d = 0 and the scale is 1; at 88.2 kHz d = 0.5 gives 0.75; at 22.05 kHz d = -1
    // gives 0.
    const double d = 1.0 - 44100.0 / sr;
    return (float)dsp::Clamp(1.0 - d * d, 0.0, 1.0);
}

bool S616Dsp::SetRate(double sr) {
    // A rate outside 1 .. 1e9, NaN included, falls back to 44.1 kHz.
    rate = sr >= 1.0 && sr <= 1e9 ? sr : 44100.0;
    // Phases run over 0 .. 4 per cycle, so these increments give LFOs from 0.1 Hz to 50 Hz.
    fastest = (float)(200.0 / rate);
    slowest = (float)(0.4 / rate);
    modulationSpan = (float)(rate * 0.0018594104308);
    sizeSpan = (float)(rate * 0.1);
    lowpassScale = LowpassScale(rate);
    for (int j = 0; j < kCombs; ++j) {
        combDelay[j] = (float)(kCombMs[(size_t)j] * rate / 1000.0);
        lowpass[j] = 0;
    }
    // The farthest comb read is 50 ms plus the 0.1 s size span plus the full modulation span (half
    // of it times the sweep's peak of 2), with two samples spare for interpolation.
    combLength = (int)(rate * 0.1518594104308 + 2.0);
    allpassLength = (int)((53.0 + 100.0) / 1000.0 * rate + 2.0);
    const bool ok = combs.Resize((size_t)combLength * kCombs) &&
                    allpasses.Resize((size_t)allpassLength * kAllpasses);
    if (!ok) {
        combs.Resize(0);
        allpasses.Resize(0);
        combLength = allpassLength = 0;
    }
    combs.Clear(0, combs.Size());
    allpasses.Clear(0, allpasses.Size());
    if (combWrite >= combLength) combWrite = -1;
    if (allpassWrite >= allpassLength) allpassWrite = -1;
    SetAllpassDelays(delayTable);
    return ok;
}

void S616Dsp::SetLines(int n) {
    lines = n;
    // Phases live on a 0 .. 4 scale; the first is brought to 0 .. 1 so the others spread evenly,
    // then all are scaled back.
    phase[0] *= 0.25f;
    for (int i = 1; i < n; ++i) {
        float p = phase[i - 1] + 1.f / (float)n;
        if (p >= 1.f) p -= 1.f;
        phase[i] = p;
    }
    for (int i = 0; i < n; ++i) phase[i] *= 4.f;
    // Wet gain 2 / n: two lines sum at unity, and eight at a quarter each.
    gain = 2.f / (float)n;
}

void S616Dsp::SetMode(int m) {
    mode = m;
    if (m != kEcho) SetAllpassDelays(m);
}

void S616Dsp::SetAllpassDelays(int table) {
    delayTable = table;
    const int from = table == kLong ? kLongFrom : 0;
    for (int k = 0; k < kAllpasses; ++k) allpassDelay[k] = (int)(kPrimes[from + k] * rate / 1000.0);
}

void S616Dsp::Process(const Controls& c, float inL, float inR, float noise, float& outL,
                      float& outR) {
    if (!HasMemory()) {
        outL = inL;
        outR = inR;
        return;
    }
    const float a = dsp::Clamp(c.lp * lowpassScale, 0.f, 1.f);
    const float w = c.width <= 1.f ? c.width : 1.f;  // NaN too: a cross-feed of 0
    const float cross = 1.f - w;
    const float g = 1.f - dsp::Clamp(c.decay, 0.f, 1.f);
    const float g3 = g * g * g;
    // With fb = 1 - (1 - decay)^6, decay 0 gives no feedback, decay 0.5 gives 1 - 1/64 ≈ 0.984,
    // and decay 1 gives 1.
    const float fb = 1.f - g3 * g3;
    const float inc = (fastest - slowest) * c.speed * c.speed + slowest;
    const float depth = dsp::Clamp(c.depth * 0.5f, 0.f, 0.5f) * modulationSpan;
    const float size = dsp::Clamp(c.size, 0.f, 1.f) * sizeSpan;

    const int Lc = combLength;
    if (++combWrite >= Lc) combWrite = 0;
    const int write = combWrite;
    float* ring = combs.Data();
    const int n = lines;

    // The comb reads interpolate: they are the comb values the sums take.
    float L = 0, R = 0;
    for (int i = 0; i < n; i += 2) {
        float x[2];
        for (int k = 0; k < 2; ++k) {
            const int j = i + k;
            const float p = phase[j];
            // A parabola over the 0 .. 4 phase: 1 at p = 0, 2 at p = 1, 0 at p = 3, so the sweep
            // stays in 0 .. 2.
            const float s = p > 2.f ? (p - 3.f) * (p - 3.f) : 2.f - (p - 1.f) * (p - 1.f);
            float q = p + inc;
            phase[j] = q >= 4.f ? q - 4.f : q;
            const double r =
                dsp::WrapPosition((double)write - (depth * s + size + combDelay[j]), Lc);
            float* line = ring + (size_t)j * Lc;
            Prefetch(line, (int)r, Lc);
            const float v = dsp::ReadInterpolated(line, Lc, r);
            float state = v * a + (1.f - a) * lowpass[j];
            if (!std::isfinite(state)) state = 0;
            lowpass[j] = state;
            // The low-passed value, not the raw read, is what is fed back into the line.
            line[write] = state * fb + (k ? inR : inL) + noise;
            x[k] = v;
        }
        L += x[0] + x[1] * cross;
        R += x[0] * cross + x[1];
    }

    if (mode != kEcho) {
        const int La = allpassLength;
        if (++allpassWrite >= La) allpassWrite = 0;
        const int at = allpassWrite;
        float* ap = allpasses.Data();
        if (mode == kLong) {
            for (int k = 0; k < kAllpasses; ++k) {
                int from = at - allpassDelay[k];
                if (from < 0) from += La;
                if (from < 0 || from >= La) from = 0;
                float* line = ap + (size_t)k * La;
                Prefetch(line, from, La);
                const float x = line[from];
                // Even stages extend the left chain and odd stages the right, each a first-order
                // allpass with gain 0.618.
                float& chain = k & 1 ? R : L;
                const float m = dsp::Finite(x * kAllpassGain + chain);
                line[at] = m;
                chain = x - m * kAllpassGain;
            }
        } else {
            const double base = (double)at - size;
            for (int k = 0; k < kAllpasses; ++k) {
                const double q = dsp::WrapPosition(base - allpassDelay[k], La);
                float* line = ap + (size_t)k * La;
                Prefetch(line, (int)q, La);
                const float x = dsp::ReadInterpolated(line, La, q);
                float& chain = k & 1 ? R : L;
                const float u = dsp::Finite(chain - x * kAllpassGain);
                line[at] = u;
                chain = u * kAllpassGain + x;
            }
        }
        // cross >= 0 with the width limited to 1: the divisor is at least 1.
        const float norm = 1.f / (1.f + cross);
        const float l = (L + cross * R) * norm;
        R = (cross * L + R) * norm;
        L = l;
    }

    const float wet = gain * c.mix;
    const float dry = 1.f - c.mix;
    outL = L * wet + dry * inL;
    outR = R * wet + dry * inR;
}
