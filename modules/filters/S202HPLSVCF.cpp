/*
 * Runs one trapezoidal state-variable filter per sample, with a cubic cutoff law and a damping law
 * set by Res. The mode switch picks either a high-pass output or a low-shelf mix of the same band
 * and low states. Coefficients are rebuilt only when cutoff or resonance move, and a rate change
 * clears that cache.
 */
#include "modules/filters/S202HPLSVCF.h"

#include "modules/common/DspMath.h"
#include "modules/common/ZdfOnePole.h"

S202HPLSVCF::S202HPLSVCF(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                         const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    level = AddKnob(62, 55, "Lev", 0.5f);
    cutoff = AddKnob(62, 98, "Cut", 0.5f);
    frequencyDepth = AddKnob(62, 141, "Frq", 0.f);
    shelf = AddKnob(62, 184, "Shelf", 0.f);
    resonance = AddKnob(62, 227, "Res", 0.f);
    audioIn = AddInput(17, 58, "Audio In");
    cutoffIn = AddInput(17, 101, "Cut CV");
    frequencyIn = AddInput(17, 144, "Frq CV");
    shelfIn = AddInput(17, 187, "Shelf CV");
    output = AddOutput(17, 230, "Output");
    modeSwitch = AddSwitch(36, 256, "HP / LS", 2, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    knobs.Watch({level, cutoff, frequencyDepth, resonance});
    UpdatePrefactor();
}

void S202HPLSVCF::UpdatePrefactor() {
    prefactor = dsp::CutoffPrefactor(sampleRate);
    // -1 lies outside the clamped cutoff range, so the next sample rebuilds the coefficients with
    // the new prefactor.
    cachedCutoff = cachedResonance = -1;
}

void S202HPLSVCF::ProcessSample() {
    knobs.Step();
    const double lev = knobs[0];
    const double cut = knobs[1];
    const double frq = knobs[2];
    const double res = knobs[3];

    const double m =
        dsp::Clamp((double)cutoffIn->in + cut + (double)frequencyIn->in * frq, 0.0, 1.0);
    const double x = (double)audioIn->in * lev * lev + offset.Next();

    if (m != cachedCutoff || res != cachedResonance) {
        cachedCutoff = m;
        cachedResonance = res;
        // Cubic law: at m 0.5 the prefactor is scaled by 0.125 before the tangent.
        const double g = dsp::PolyTan(prefactor * m * m * m);
        // Damping 2 at Res 0 down to 0.01 at Res 1.
        const double k = 2.0 - (1.0 - (1.0 - res) * (1.0 - res)) * 1.99;
        // Worked damping: Res 0.5 gives 2 - 0.75 x 1.99, a k of about 0.51.
        coefficients = dsp::SvfCoefficients::For(g, k);
    }
    const dsp::SvfCoefficients& c = coefficients;
    const double L = clipLevel;

    if (ValueOf(modeSwitch) == 0.f) {
        // High-pass: what enters the loop is limited, so a ringing filter stays bounded.
        const auto o = filter.StepDifference(dsp::HardClip(x - filter.l, L), c);
        // The high-pass is the input less the damped band and the low.
        output->out = (float)(x - c.k * o.band - o.low);
    } else {
        // The shelf glides only while it is heard.
        const double G = ((double)shelfIn->in + SmoothStep(shelf)) * 2.0;
        const auto o = filter.Step(x, c);
        // The shelf gain G sets the mix. G 0 gives x - k band - low, the high-pass. G 1 gives x
        // alone. G 2 gives x + k band + 3 low, a low gain of 4, which is +12 dB.
        output->out = (float)dsp::HardClip((G - 1.0) * c.k * o.band + x + (G * G - 1.0) * o.low, L);
    }
    filter.Recover();
}

void S202HPLSVCF::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdatePrefactor();
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// Beside the Shelf knob's ends (the Res knob sits right below): silence at the left, +12 dB
// at the right.
const panelart::Text kMarks[] = {{37, 201, "\xe2\x88\x92\xe2\x88\x9e"}, {88, 200, "12db"}};
const panelart::Art kArt = {nullptr, nullptr, kMarks, {}};
}  // namespace

const panelart::Art& S202HPLSVCF::PanelArt() {
    return kArt;
}
