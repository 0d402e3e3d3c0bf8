// The sound of "S310 VCO" as a plain struct: band-limited saw and pulse (minimum-phase
// band-limited steps), a triangle and a rounded sine integrated from the pulse, exponential
// pitch and FM, an octave stepped by trigger pulses, hard sync with a Bend variant and
// rectification of the sine. The module owns the panel and feeds this one sample at a time.
#pragma once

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
    };
    // A wave that is not computed keeps the value it had.
    struct Outputs {
        float saw = 0, triangle = 0, sine = 0, pulse = 0;
    };

    void Process(const Inputs& in, Outputs& out);

    // The rate the oscillator runs at and its ratio to the host's (oversampling).
    void SetRate(float rate, float oversamplingRatio);
    // Table step of the band-limited steps (16 plain; fewer when oversampling makes them cheap).
    void SetTableStep(int step);

    // State, public for the module's saved state and for tests.
    float sampleRate = 44100.f;
    float pitchCache = -1000.f;  // forces the first pitch computation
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
    void Pulse(bool sync, float g, float c, float w0, float w);
    void Shapers(const Inputs& in, float pulse, float c, Outputs& out);
    void ResetShapers();
};
