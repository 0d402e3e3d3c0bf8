// The envelope of "S525 VC Envelope Generator/LFO" as a plain struct: an ADSR whose stage times
// and sustain level each take a CV with its own depth, a shape per timed stage, four
// end-of-stage gates and lights. Gateless mode runs the whole envelope from a trigger; LFO mode
// re-gates it with the length of the last gate it received; RTZ ramps the output to zero before
// a retriggered attack. The module owns the panel and feeds this one sample at a time.
#pragma once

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
    // The envelope continues from `level`; gates and lights keep what they had unless a stage
    // sets them.
    struct Outputs {
        float level = 0, eoa = 0, eod = 0, eos = 0, eor = 1;
        float lights[kNumLights] = {};
    };

    void Process(const Inputs& in, Outputs& out);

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
    float SelfGate(float gate);
    void Start(float level, Outputs& out);
    void Rise(float attackT, float decayT, float sustain, float rtzT, const Inputs& in,
              float& level, Outputs& out);
    void BeginRelease(float level, Outputs& out);
    void Release(float releaseT, const Inputs& in, float& level, Outputs& out);
};
