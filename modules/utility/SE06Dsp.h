// The tuner of SE06: step 1 sends control values to an external oscillator and measures the
// pitch it plays (output table A), step 2 reads back control values sent through A (input
// table B); outside the steps both tables map the rack's pitch (0.1 per octave) per sample.
#pragma once

#include <climits>
#include <cmath>

struct SE06Dsp {
    static constexpr int kPoints = 104;
    static constexpr int kLast = kPoints - 1;
    enum Mode { kVco = 1, kPlusV = 2, kReference = 3 };
    enum Light { kTuning1, kTuning2, kTuned1, kTuned2, kLights };

    SE06Dsp();

    void SetRate(double rate);
    // The switch's value: VCO (0), +V (0.5), 261.6Hz (1).
    void SetSwitch(float v) { mode = v < 0.5f ? kVco : v < 1.f ? kPlusV : kReference; }
    // Tune Out pressed; `noteOutCabled` tells whether the step-1 Note Out reaches anything.
    // Returns false when the press starts nothing (step 2 running).
    bool StartStep1(bool noteOutCabled);
    // Tune In pressed: starts only from idle with step 1 tuned.
    bool StartStep2();
    // After a patch load: the lights as restored, tables and fit checked, no step running.
    void Restored(const float* lights);

    bool Step1Running() const { return running1; }
    bool Step2Running() const { return running2; }
    bool FrequencyOnly() const { return frequencyOnly; }
    int Mode() const { return mode; }

    // Table T looked up at position a, extrapolated with the end slopes; false for a
    // position that is not a number (the output then holds).
    static bool Lookup(const double* t, double a, double& y) {
        if (!std::isfinite(a)) return false;
        if (a >= kLast)
            y = t[kLast] + (a - kLast) * (t[kLast] - t[kLast - 1]);
        else if (a < 0)
            y = t[0] + a * (t[1] - t[0]);
        else {
            const int i = (int)a;
            const double f = a - i;
            y = (1 - f) * t[i] + f * t[i + 1];
        }
        return true;
    }

    // One sample. `out` holds both Note Outs (written only when they change); returns a bit
    // per light (Light) whose value changed.
    [[gnu::always_inline]] unsigned Process(float noteIn1, float noteIn2, float vcoIn,
                                            bool noteOut2Cabled) {
        if (running1) return Step1(vcoIn);
        if (running2) return Step2(noteIn2);
        double y;
        if (Lookup(a, 120.0 * (double)noteIn1 + h, y)) out[0] = (float)y;
        if (noteOut2Cabled && Lookup(b, 120.0 * ((double)noteIn2 - o2) / g2 + h, y))
            out[1] = (float)y;
        return 0;
    }

    // Saved state: tables, measurements, fits, the measured reference and the table offset.
    double a[kPoints], c[kPoints], b[kPoints], d[kPoints];
    double o1 = 0, g1 = 1, o2 = 0, g2 = 1;
    double fm;
    int h = 50;

    float out[2] = {0.f, 0.f};
    float light[kLights] = {0.f, 0.f, 0.f, 0.f};

private:
    unsigned Step1(float vcoIn);
    unsigned Step2(float noteIn2);
    // True when the crossing ends a measurement; `f` is then its frequency.
    bool Crossing(double& f);
    void Arm() {
        skipCrossing = true;
        firstPeriod = true;
        counter = 0;
    }
    // A start by a button: counts quick presses and starts the settling pause.
    void Pressed();
    unsigned Blink(int& countdown, Light l);
    // The slope and offset of a step from its two first readings.
    void Fit(double second, double& g, double& o) const;
    // A step's end: Tuning dark, Tuned lit when `done` is 1; returns the changed lights.
    unsigned Ended(Light tuning, Light tuned, float done);
    // Control value for the table point `index` through the fits found so far.
    double Step1Value(int index) const { return ((index - h) / 120.0 - o1) / g1; }
    double Step2Value(int index) const { return (((index - h) / 120.0 - o2) / g2 - o1) / g1; }
    // Table of the control values (from step 1) or of the read values (step 2).
    void Build(const double* m, double* table, bool output);

    double rate = 44100.0;
    double fr, fe;
    int mode = kVco;
    bool running1 = false, running2 = false, frequencyOnly = false;
    int stage = 1;
    int index = 0;
    double firstReading = 0.0;
    bool skipCrossing = true, firstPeriod = true;
    int periods = 0, periodsLeft = 0;
    int counter = 0;
    int settle = 0;
    double settleLength = 0.0;
    int pressCount = 1;
    int pressWindow = 0;
    int blinkPeriod = 1;
    int blink1 = 0, blink2 = 0;
    // DC tracker of VCO In: level, velocity, previous tracked value.
    double level = 0.0, velocity = 0.0, previous = 0.0;
};
