// The slew limiter's two laws for one channel. Time: a new target is reached along a straight
// line in a time set by the knob, however far it is. Rate: the output moves at a fixed slope
// set by the knob. The output is the channel's jack value, passed in and returned.
#pragma once

#include <cmath>

struct S905Dsp {
    struct Channel {
        float step = 0;    // per-sample move towards the target of the time law
        float target = 0;  // the input the step was computed for
    };

    // Cold: the knob value k and the rate give the time law's length and the rate law's slope.
    void Configure(float sampleRate, float k);
    // The knob moved: the time law restarts from where the output is, with its own length.
    void Retarget(Channel& c, float x, float y) const;

    [[gnu::always_inline]] float Process(Channel& c, float x, float y, bool timeLaw) const {
        float next;
        if (timeLaw)
            next = timePasses ? x : TimeStep(c, x, y);
        else
            next = ratePasses ? x : RateStep(x, y);
        if (std::isfinite(next)) return next;
        // A broken input must not stick: start again from rest.
        c = Channel{};
        return 0.f;
    }

private:
    [[gnu::always_inline]] float TimeStep(Channel& c, float x, float y) const {
        const float d = x - y;
        if (d == 0.f) return y;
        // A step left over from the rate law may point away from the target: it would run off
        // for good, so it is taken afresh like a new target.
        if (x != c.target || !SameSign(d, c.step)) {
            c.step = (float)(d / timeSamples);
            c.target = x;
        }
        if (SameSign(d, c.step) && std::fabs(d) <= std::fabs(c.step)) return x;
        return y + c.step;
    }

    static bool SameSign(float a, float b) { return (a > 0.f && b > 0.f) || (a < 0.f && b < 0.f); }

    [[gnu::always_inline]] float RateStep(float x, float y) const {
        const float d = x - y;
        if (std::fabs(d) <= slope) return x;
        return d > 0.f ? y + slope : y - slope;
    }

    double timeSamples = 1;  // samples to a new target under the time law
    double retargetSamples = 1;
    float slope = 0;  // per-sample move under the rate law
    bool timePasses = false;
    bool ratePasses = false;
};
