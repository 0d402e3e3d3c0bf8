/*
 * Holds the out-of-line parts of S525Dsp: the Fall curve, the conversion of switch ranges and RTZ
 * times from seconds to samples, and the mode switches. Each mode switch clears only the state its
 * mode uses. SetRate multiplies every range by the rate, so the range maxima and minima are zero
 * until it runs.
 */
#include "modules/modulators/S525Dsp.h"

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

}  // namespace

double S525Dsp::Fall(double x, double s) {
    const double y = 1.0 - x;
    // Below 0.5 the curve blends y^4 with a line: s = 0 gives 2 x 0.5 x y^4 = y^4, and s = 0.5
    // gives y. Both branches give y at 0.5, so the knob sweeps with no jump.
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
    // The product is taken in double, so at 44.1 kHz the shortest RTZ ramp comes to one sample.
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
