// The voltage-controlled delay: one line of two seconds plus a sample, its time from the knob
// and CV (quadratic, or quadratic plus a cubic CV depth) or learned from a clock's period, with
// feedback, a gain-compensated dry/wet mix and a DC blocker. The caller clips the result.
#pragma once

#include <climits>
#include <cmath>

#include "framework/Clamp.h"
#include "modules/common/DcBlocker.h"
#include "modules/common/DelayLine.h"
#include "modules/common/DspMath.h"
#include "modules/common/LoopOffset.h"

struct S602Dsp {
    // Cold: sizes the line for the rate (content kept) and rescales the learned clock delay.
    // False when the line cannot be had: Process then passes its input through dry.
    bool SetRate(double sampleRate);
    // Cold: the character switch's value; 0 Tame, 0.5 +1st, 1 Wild.
    void SetCharacter(float v) {
        tame = !(v >= 1.f);
        wetThroughFeedback = !(v >= 0.5f && v < 1.f);
    }
    // The learned clock delay in seconds, as patches keep it; a stored value that is not a
    // usable delay leaves the construction value (a quarter of the line).
    float ClockDelaySeconds() const { return (float)(clockDelay / rate); }
    void SetClockDelaySeconds(float seconds);
    bool HasMemory() const { return length > 0; }
    int Length() const { return length; }

    struct Inputs {
        float time, depth, feedback, mix;  // smoothed knobs
        float audio, timeCv, feedbackCv, clock;
        bool feedbackCvOn, clockOn;
    };

    // The DC-blocked mix, before the clip stage.
    [[gnu::always_inline]] float Process(const Inputs& in) {
        if (length == 0) return in.audio;
        const double d = Delay(in);
        if (++writeIndex >= length) writeIndex = 0;
        const double q = dsp::WrapPositionAnyTimes(writeIndex - d, length);
        float* ring = memory.Data();
        const float fb = dsp::Clamp(in.feedbackCvOn ? in.feedback * in.feedbackCv : in.feedback,
                                    -0.9999999f, 0.9999999f);
        const float x = dsp::ReadInterpolated(ring, length, q);
        const float guard = offset.Next();
        // Plus 1st sends the first repeat out at full level; the loop keeps the feedback.
        const float wet = wetThroughFeedback ? x * fb : x;
        float written = x * fb + in.audio + guard;
        // A broken input must not circulate for two seconds, or for ever through feedback.
        if (!std::isfinite(written)) written = 0.f;
        ring[writeIndex] = written;
        return blocker.Process(dsp::DryWetMix(in.audio, wet, in.mix));
    }

private:
    // The delay in samples, 1 .. N - 1 for any knob setting and any clock.
    [[gnu::always_inline]] double Delay(const Inputs& in) {
        if (in.clockOn) {
            if (in.clock >= 0.25f && previousClock < 0.25f) {
                if (std::fabs(counter - clockDelay) > 2.0) clockDelay = counter;
                counter = 1;
            } else if (counter < INT_MAX) {
                ++counter;
            }
            previousClock = in.clock;
            return clockDelay <= length - 1 ? clockDelay : length - 1;
        }
        double d;
        if (tame) {
            float t = in.depth * in.timeCv * in.depth * in.depth + in.time * in.time;
            if (t < 0) t = -t;
            d = (double)(length - 2) * t + 1.0;
        } else {
            const float t = in.time + in.depth * in.timeCv;
            d = (double)(t * t) * (length - 2) + 1.0;
        }
        // A broken CV holds the delay it had.
        if (std::isfinite(d)) lastDelay = d;
        return lastDelay;
    }

    dsp::DelayMemory memory;
    int length = 0;  // N, two seconds plus one sample
    int writeIndex = -1;
    double rate = 0;
    float previousClock = 0;
    int counter = 1;        // samples since the last clock edge
    double clockDelay = 0;  // learned from the clock, in samples
    double lastDelay = 1;   // the delay of the previous sample
    dsp::AlternatingOffset<float> offset;
    dsp::DcBlocker blocker;
    bool tame = true;
    bool wetThroughFeedback = true;
};
