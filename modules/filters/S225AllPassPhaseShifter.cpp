/*
 * Each sample sums the two frequency CVs (the second scaled by its depth knob) with the knob into
 * F in 0 to 1, and the resonance CV with its knob into R. Hard runs a direct-form biquad with
 * poles at radius rho and zeros at radius 2 - rho on angle c, and stores its limited output as
 * feedback. Soft runs a state-variable filter on the limited difference of the input and the low
 * state, then outputs x - 2k·band. UpdateRateConstants sets the rate-dependent terms and
 * invalidates the Soft coefficient cache.
 */
#include "modules/filters/S225AllPassPhaseShifter.h"

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/LoopOffset.h"
#include "modules/common/ZdfOnePole.h"

S225AllPassPhaseShifter::S225AllPassPhaseShifter(const catalogue::Entry& entry, CFrame* frame,
                                                 CControlListener* listener,
                                                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    frequency = AddKnob(62, 98, "Frq", 0.5f);
    frequencyDepth = AddKnob(62, 141, nullptr, 0.f);
    resonanceDepth = AddKnob(62, 184, nullptr, 0.f);
    resonance = AddKnob(62, 227, "Res", 0.8f);
    audioIn = AddInput(17, 58, "Audio In");
    frequencyIn = AddInput(17, 101, "Frq CV");
    frequency2In = AddInput(17, 144, "Frq CV");
    resonanceIn = AddInput(17, 187, "Res CV");
    output = AddOutput(17, 230,
                       "\xe2\x88\x92"
                       "360\xc2\xb0 Out");
    clip.led = AddPlainLight(69, 259, "Clip", shared::kLedRed);
    formSwitch = AddSwitch(36, 256, "Soft / Hard", 2, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(2.f);
    knobs.Watch({frequency, frequencyDepth, resonanceDepth, resonance});
    ValueChanged(formSwitch);
    UpdateRateConstants();
}

void S225AllPassPhaseShifter::UpdateRateConstants() {
    // A rate below 1 is treated as 1.
    const double sr = sampleRate >= 1.f ? (double)sampleRate : 1.0;
    prefactor = dsp::kCutoffScale / sr;
    cosine = std::cos(2.0 * dsp::kCutoffScale / sr);
    // Only the Hard form uses this, to divide its output.
    treble = sr < 96100.0;
    cachedFrequency = -1;
    clip.SetSampleRate(sampleRate);
}

void S225AllPassPhaseShifter::ValueChanged(CControl* c) {
    // A switch value below 0.5 selects the Soft form.
    if (c == formSwitch) soft = formSwitch->getValue() < 0.5f;
}

void S225AllPassPhaseShifter::ProcessSample() {
    knobs.Step();
    const double frq = knobs[0];
    const double frqDepth = knobs[1];
    const double resDepth = knobs[2];
    const double res = knobs[3];

    const double x = (double)audioIn->in + dsp::RandomOffset();
    const double F =
        dsp::Clamp((double)frequency2In->in * frqDepth + (double)frequencyIn->in + frq, 0.0, 1.0);
    const double R = dsp::Clamp((double)resonanceIn->in * resDepth + res, 0.0, 1.0);
    const double L = clipLevel;

    if (!soft) {
        const double f4 = (F * F) * (F * F);
        // c moves from 1 at F = 0 toward cosine at F = 1 along F to the fourth. For example, F =
        // 0.5 weights cosine by 0.0625.
        const double c = (cosine - 1.0) * f4 + 1.0;
        const double t = (1.0 - R) * (1.0 - R);
        // R = 0 gives rho = 0. The default R = 0.8 gives t = 0.04 and rho of about 0.9959, and R =
        // 1 gives rho = 0.9975.
        const double rho = (1.0 - t * t) * 0.9975;
        const double sigma = 2.0 - rho;
        double y =
            x - 2.0 * sigma * c * x1 + sigma * sigma * x2 + 2.0 * rho * c * y1 - rho * rho * y2;
        // The limited value becomes y1, so the feedback never carries more than the clip level.
        y = clip.Limit(y, L);
        // At F = 1 and R = 0 the denominator is 4, and near full resonance it stays close to 1.
        output->out = (float)(treble ? y / ((1.0 - rho) * f4 * 3.0 + 1.0) : y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        // Only the input history is cleared when it is not finite.
        if (!dsp::AllFinite(x1, x2)) x1 = x2 = 0;
    } else {
        if (F != cachedFrequency || R != cachedResonance) {
            cachedFrequency = F;
            cachedResonance = R;
            const double a = F * F * F * prefactor;
            // R = 0 gives k = 2 and R = 1 gives k = 0.01.
            coefficients = dsp::SvfCoefficients::For(dsp::PolyTan(a), 2.0 - 1.99 * R);
        }
        const dsp::SvfCoefficients& c = coefficients;
        const double d = clip.Limit(x - filter.l, L);
        const auto o = filter.StepDifference(d, c);
        output->out = (float)(x - 2.0 * c.k * o.band);
        filter.Recover();
    }
    clip.Tick();
}

void S225AllPassPhaseShifter::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdateRateConstants();
}
