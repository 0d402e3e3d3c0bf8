// The stereo reverb: 4 to 20 feedback combs with slowly modulated fractional delays and a
// one-pole low-pass in each loop, their sums cross-fed between left and right, then two chains
// of four long all-passes, two chains of four short all-passes behind the size delay, or none.
// Ends in the dry/wet mix; the module's DC blockers and limits follow.
#pragma once

#include <cmath>

#include "modules/common/DelayLine.h"

struct S616Dsp {
    static constexpr int kCombs = 20;
    static constexpr int kAllpasses = 8;
    enum Mode { kLong = 0, kShort = 1, kEcho = 2 };

    // The base delay of comb j in milliseconds: the same seeded draw at every rate.
    static double CombMs(int j);
    // The LP coefficient's correction for the rate, limited to 0 .. 1 (below 22.05 kHz the
    // plain formula turns negative).
    static float LowpassScale(double sr);

    // Cold: sizes and clears all lines (all 20 combs, so the line count never allocates) and
    // redraws the comb delays for the rate. False when the memory could not be had: Process
    // then passes its input through.
    bool SetRate(double sr);
    // Cold: n active combs (even, 4 .. 20); the LFOs keep phase 0 and spread 1/n apart.
    void SetLines(int n);
    // Cold: long or short all-passes recompute their delays; echo leaves them as they were.
    void SetMode(int m);

    struct Controls {
        float lp;     // LP control value, before the rate correction
        float width;  // Stereo, times Stereo CV when cabled
        float decay;  // 0 .. 1
        float depth;  // Depth knob
        float speed;  // Rat. knob
        float size;   // Size plus Size CV, limited here
        float mix;    // 0 dry .. 1 wet
    };

    // One sample: the mixed channels. The inputs must be finite (the module sees to it).
    void Process(const Controls& c, float inL, float inR, float noise, float& outL, float& outR);

    bool HasMemory() const { return combs.Size() && allpasses.Size(); }

    // Read-only for tests.
    float combDelay[kCombs] = {};  // samples
    float phase[kCombs] = {};      // 0 .. 4
    int allpassDelay[kAllpasses] = {};
    int lines = 12;
    int mode = kLong;
    float gain = 2.f / 12.f;
    float lowpassScale = 1;
    int combLength = 0;     // Lc
    int allpassLength = 0;  // La

private:
    void SetAllpassDelays(int table);

    // One line after another, not interleaved: every comb reads far from the write slot, so
    // interleaving would cost each read its own cache line every sample, where separate lines
    // stream through a cache line every 16 samples.
    dsp::DelayMemory combs;
    dsp::DelayMemory allpasses;
    float lowpass[kCombs] = {};
    int combWrite = -1;
    int allpassWrite = -1;
    int delayTable = kLong;  // the table the all-pass delays were last taken from
    double rate = 44100;
    float fastest = 0, slowest = 0;  // LFO phase increments
    float modulationSpan = 0;
    float sizeSpan = 0;
};
