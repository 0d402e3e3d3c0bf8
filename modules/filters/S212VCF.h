// "S212 VCF": a multimode filter of direct-form biquads with high-pass, band-pass, low-pass and
// notch outputs, each computed only while connected, one biquad per output (12 dB) or two in
// series (24 dB), every stage soft-saturated. The Fb section adds a third feedback tap swept by
// an internal triangle and boosts the input; the triangle can also weight the frequency CV.
#pragma once

#include "framework/BuiltInModule.h"

class S212VCF : public BuiltInModule {
public:
    S212VCF(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;

    enum Output { kHighpass, kBandpass, kLowpass, kNotch, kNumOutputs };

    ModuleKnob* level;
    ModuleKnob* cutoff;
    ModuleKnob* frequencyDepth;
    ModuleKnob* resonanceDepth;
    ModuleKnob* resonance;
    ModuleKnob* feedback;
    PatchPoint* audioIn;
    PatchPoint* cutoffIn;
    PatchPoint* frequencyIn;
    PatchPoint* resonanceIn;
    PatchPoint* feedbackIn;
    PatchPoint* outputs[kNumOutputs];
    CVerticalSwitch* slopeSwitch;

    // Rate constants.
    double fMax = 0, fMin = 0, fLow = 0, qLow = 0, rateLow = 0, rateHigh = 0;

    // Coefficients for the controls they were computed for.
    double cutoffCache = -1000, qCache = -1000;
    double f = 0;      // normalised cutoff, 1 = Nyquist
    double c = 1;      // about cos(pi f)
    double qTerm = 3;  // resonance factor
    double a1 = -2;

    // Numerator (b0, b1, b2) of an output's biquads.
    struct Numerator {
        double b0 = 0, b1 = 0, b2 = 0;
    };
    Numerator numerators[kNumOutputs];

    // One biquad's last three (saturated) outputs.
    struct History {
        double y1 = 0, y2 = 0, y3 = 0;
    };
    History stages[kNumOutputs][2];
    double x1 = 0, x2 = 0;  // scaled input of the two previous samples
    double trianglePhase = 0;
    double frqHighpass = 0;  // the Frq CV, high-passed
    double previousFrqCv = 0;

private:
    void UpdateRateConstants();

private:
    SmoothedKnobs<6> knobs;
};
