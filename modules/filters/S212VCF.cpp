/*
 * Runs a set of biquads that share one cutoff, one resonance denominator and one input history:
 * one biquad per output in 12 dB mode, or two in series in 24 dB mode. A triangle LFO, whose rate
 * rises with the feedback control, adds a third-order feedback term and can wobble the Frq CV's
 * depth. Unpatched outputs are skipped, and a non-finite state resets everything.
 */
#include "modules/filters/S212VCF.h"

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/LoopOffset.h"
#include "modules/common/Saturators.h"

S212VCF::S212VCF(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    level = AddKnob(62, 55, "Lev", 0.5f);
    cutoff = AddKnob(62, 98, "Cut", 0.5f);
    frequencyDepth = AddKnob(62, 141, "Frq", 0.f);
    resonanceDepth = AddKnob(62, 184, "Q", 0.f);
    resonance = AddKnob(62, 227, "Res", 0.f);
    feedback = AddKnob(110, 55, "Fb", 0.f);
    audioIn = AddInput(17, 58, "Audio In");
    cutoffIn = AddInput(17, 101, "Cut CV");
    frequencyIn = AddInput(17, 144, "Frq CV");
    resonanceIn = AddInput(17, 187, "QCV");
    feedbackIn = AddInput(112, 101, "Fb In");
    outputs[kHighpass] = AddOutput(112, 133, "HP");
    outputs[kBandpass] = AddOutput(112, 165, "BP");
    outputs[kLowpass] = AddOutput(112, 197, "LP");
    outputs[kNotch] = AddOutput(112, 229, "Notch");
    slopeSwitch = AddSwitch(17, 230, "12db / 24db", 2, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({level, cutoff, frequencyDepth, resonanceDepth, resonance, feedback});
    UpdateRateConstants();
    // The Frq CV high-pass starts at 2 / sr, and the non-finite reset restores the same value.
    frqHighpass = 2.0 / (double)(sampleRate > 1.f ? sampleRate : 1.f);
}

void S212VCF::UpdateRateConstants() {
    const double sr = sampleRate > 1.f ? sampleRate : 1.0;
    fMax = 37485.0 / sr;
    fMin = 0.04 / sr;
    fLow = 250.0 / sr;
    qLow = -1764.0 / sr;
    rateLow = 85.76611218 / sr;
    rateHigh = 201.52639836 / sr;
    // -1000 lies outside the control range, so the next sample rebuilds the cutoff and Q terms at
    // the new rate.
    cutoffCache = -1000;
    qCache = -1000;
}

namespace {

// One biquad step on the input sequence (u, u1, u2) with its own output history: the result
// is saturated (optionally from its single-precision value) and shifted into the history.
inline double Biquad(S212VCF::History& h, const S212VCF::Numerator& n, double u, double u1,
                     double u2, double a1, double a2, double d3, double inverseA0,
                     bool singlePrecision) {
    // The d3 term adds the third past output, scaled by the triangle, to the usual second-order
    // recursion.
    double v = (n.b1 * u1 + n.b0 * u + n.b2 * u2 - a1 * h.y1 - a2 * h.y2 + d3 * h.y3) * inverseA0;
    // Set for the second stage of the 24 dB low-pass and band-pass only.
    if (singlePrecision) v = (double)(float)v;
    const double y = dsp::SoftKnee(v, 1.0, 2.0);
    h.y3 = h.y2;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

}  // namespace

void S212VCF::ProcessSample() {
    knobs.Step();
    const double lev = knobs[0];
    const double cut = knobs[1];
    const double frq = knobs[2];
    const double qDepth = knobs[3];
    const double res = knobs[4];
    const double fb = knobs[5];

    double x = (double)audioIn->in * lev * lev + dsp::RandomOffset();

    // Resonance and feedback controls; the boost follows the unlimited feedback control.
    const double q = (double)resonanceIn->in * qDepth + res;
    double b = (double)feedbackIn->in * 0.5 + fb;
    // The boost is computed before clamping: b of 1 gives 1, b of 0 or 2 gives 0, and b past 2
    // turns it negative.
    const double boost = 1.0 - (1.0 - b) * (1.0 - b);
    b = dsp::Clamp(b, 0.0, 2.0);
    const double f4 = (b * b) * (b * b);

    // The sweep triangle: 42.9 Hz with Fb at 0, 100.8 Hz with Fb at 1.
    const double p = trianglePhase;
    const double tri = p < 1.0 ? 2.0 * p - 1.0 : 1.0 - 2.0 * (p - 1.0);
    // The phase runs over 0..2 per cycle, so the frequency is step x sr / 2. rateLow alone gives
    // 42.9 Hz at any rate.
    double next = p + (rateHigh - rateLow) * f4 + rateLow;
    if (next > 2.0) {
        next -= 2.0;
        // Only at absurdly low rates does one step cover more than a cycle.
        if (next > 2.0) next = std::fmod(next, 2.0);
    }
    trianglePhase = next;

    double m = (double)cutoffIn->in + cut;
    if (frq > 0) {
        const double cv = frequencyIn->in;
        // A one-pole high-pass of the CV that decays by 0.9 per sample. While Frq is 0, it and the
        // previous CV stay frozen.
        frqHighpass = (cv - previousFrqCv) + 0.9 * frqHighpass;
        previousFrqCv = cv;
        // A steady CV leaves frqHighpass near 0, so the depth is the plain cv x frq^2. A jump in
        // the CV lets the triangle scale that depth.
        m = ((1.0 - frqHighpass) + frqHighpass * tri) * cv * frq * frq + (double)cutoffIn->in + cut;
    }

    if (m != cutoffCache) {
        cutoffCache = m;
        const double mc = dsp::Clamp(m, 0.0, 1.0);
        // Quartic law from fMin to fMax. At 48 kHz, m 1 gives an f of about 0.78, and m 0.5 gives
        // about 0.049.
        f = (fMax - fMin) * (mc * mc) * (mc * mc) + fMin;
        // Below 37.5 kHz the top of the range would pass Nyquist.
        if (f > 1.0) f = 1.0;
        // c runs from 1 at f 0, through 0 at f 0.5, to -1 at f 1; both branches meet at 0.
        c = f <= 0.5 ? 1.0 - 4.0 * f * f : 4.0 * (f - 1.0) * (f - 1.0) - 1.0;
        a1 = -2.0 * c;
        const double high = (1.0 + c) * 0.5, low = (1.0 - c) * 0.5;
        numerators[kHighpass] = {high, -(1.0 + c), high};
        numerators[kBandpass] = {1.4 * f, 0.0, -1.4 * f};
        numerators[kLowpass] = {low, 1.0 - c, low};
        numerators[kNotch] = {1.0, -2.0 * c, 1.0};
    }
    if (q != qCache) {
        qCache = q;
        const double qc = dsp::Clamp(q, 0.0, 1.0);
        // Q 0 gives a qTerm of 3. Q 1 gives qLow, -1764 / sr, a small negative term.
        qTerm = (1.0 - (1.0 - qc) * (1.0 - qc)) * (qLow - 3.0) + 3.0;
    }

    const double alpha = f * qTerm;
    const double a2 = 1.0 - alpha;
    const double bLP = (1.0 - c) * 0.5;
    // The triangle feedback weight is capped by the low-pass numerator term and grows with f.
    const double F = (f4 < bLP ? f4 : bLP) * (f * 30.0 + 3.0);
    const double d3 = tri * F;
    double a0 = alpha + 1.0 + F;
    // Only host rates far below any audio rate bring a0 near 0.
    if (a0 < 1e-9 && a0 > -1e-9) a0 = 1e-9;
    const double inverseA0 = 1.0 / a0;

    const bool slope24 = ValueOf(slopeSwitch) >= 0.5f;
    x *= slope24 ? boost + 0.7 : boost + 1.0;

    for (int o : {kLowpass, kHighpass, kBandpass, kNotch}) {
        // An unpatched output's histories stay frozen until it is patched again.
        if (outputs[o]->numCables == 0) continue;
        History& first = stages[o][0];
        double value;
        if (!slope24) {
            value = Biquad(first, numerators[o], x, x1, x2, a1, a2, d3, inverseA0, false);
        } else {
            // The second stage reads the first one's outputs, its history before the shift.
            const double u1 = first.y1, u2 = first.y2;
            const double y = Biquad(first, numerators[o], x, x1, x2, a1, a2, d3, inverseA0, false);
            value = Biquad(stages[o][1], numerators[o], y, u1, u2, a1, a2, d3, inverseA0,
                           o == kLowpass || o == kBandpass);
        }
        // As the cutoff approaches 0, high-pass and notch fade to the dry input.
        if ((o == kHighpass || o == kNotch) && f < fLow) value = x + (value - x) * f / fLow;
        outputs[o]->out = (float)value;
    }
    // The input history is shared by every output, so it moves only after all of them have run.
    x2 = x1;
    x1 = x;

    if (!dsp::AllFinite(x1, x2, trianglePhase, frqHighpass, previousFrqCv)) {
        x1 = x2 = 0;
        trianglePhase = 0;
        frqHighpass = 2.0 / (double)(sampleRate > 1.f ? sampleRate : 1.f);
        previousFrqCv = 0;
        for (auto& output : stages)
            for (History& h : output) h = History{};
    }
}

void S212VCF::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdateRateConstants();
}
