/*
 * Runs two zero-delay two-pole sections at cutoffs m - sep and m + sep, each clamped to 0..1 under
 * a quartic law, with one shared feedback k that depends on resonance and separation. Coefficients
 * are rebuilt only when m, sep or res change. The switch either feeds section B from A (cascade)
 * or feeds both from the input and averages them.
 */
#include "modules/filters/S206PoleSeparationLPVCF.h"

#include "modules/common/DspMath.h"
#include "modules/common/LoopOffset.h"

S206PoleSeparationLPVCF::S206PoleSeparationLPVCF(const catalogue::Entry& entry, CFrame* frame,
                                                 CControlListener* listener,
                                                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    level = AddKnob(62, 55, "Lev", 0.5f);
    cutoff = AddKnob(62, 98, "Cut", 0.6675f);
    cutoffDepth = AddKnob(62, 141, "CV", 0.f);
    separationDepth = AddKnob(62, 184, "CV", 0.f);
    separation = AddKnob(62, 227, "Sep", 0.355f);
    resonance = AddKnob(17, 97, "Res.", 0.8f, shared::kKnobSmall);
    audioIn = AddInput(17, 58, "Audio In");
    cutoffIn = AddInput(17, 144, "Cut CV");
    separationIn = AddInput(17, 187, "Sep CV");
    output = AddOutput(17, 230, "Output");
    cascadeSwitch = AddSwitch(31, 258, "Cas / Par", 2, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    knobs.Watch({level, cutoff, cutoffDepth, separationDepth, separation, resonance});
    ValueChanged(cascadeSwitch);
    UpdatePrefactor();
}

void S206PoleSeparationLPVCF::UpdatePrefactor() {
    // pi * 11050 / sr.
    prefactor = sampleRate > 1.f ? 34714.59882216718 / (double)sampleRate : 0.0;
    // -1000 is not a reachable centre cutoff, so the next sample rebuilds both sections with the
    // new prefactor.
    cachedCutoff = -1000;
}

void S206PoleSeparationLPVCF::ValueChanged(CControl* c) {
    // A switch value below 0.5 means cascade. The constructor calls this once so the flag matches
    // the panel.
    if (c == cascadeSwitch) cascade = cascadeSwitch->getValue() < 0.5f;
}

void S206PoleSeparationLPVCF::ProcessSample() {
    knobs.Step();
    const double lev = knobs[0];
    const double cut = knobs[1];
    const double cutDepth = knobs[2];
    const double sepDepth = knobs[3];
    const double sepKnob = knobs[4];
    const double res = knobs[5];

    const double offset = dsp::RandomOffset();
    // At the default Sep knob of 0.355 with no CV, sep is 0.08875. With the default Cut of 0.6675,
    // the sections sit at 0.57875 and 0.75625.
    const double sep = ((double)separationIn->in * sepDepth + sepKnob) * 0.25;
    const double x = (double)audioIn->in * lev + offset;
    const double m = (double)cutoffIn->in * cutDepth + cut;

    if (m != cachedCutoff || sep != cachedSeparation || res != cachedResonance) {
        cachedCutoff = m;
        cachedSeparation = sep;
        cachedResonance = res;
        // The centre m is not clamped itself; only each section's cutoff is, so a section can pin
        // at 0 or 1 while the other still moves.
        const double mA = dsp::Clamp(m - sep, 0.0, 1.0);
        const double mB = dsp::Clamp(m + sep, 0.0, 1.0);
        const double gA = dsp::PolyTan((mA * mA) * (mA * mA) * prefactor);
        const double gB = dsp::PolyTan((mB * mB) * (mB * mB) * prefactor);
        // Apart poles resonate less.
        const double t = 1.0 - (0.85 - (1.0 - sep * sep) * 0.4) * res;
        const double t2 = t * t;
        // Res 0 gives t 1 and k 0. At sep 0 and Res 0.8, t is 0.64 and k is about 1.86.
        const double k = (1.0 - t2 * t2 * t2) * 2.0;
        coefficientsA = dsp::ZdfTwoPoleLoop::Coefficients::For(gA, k);
        coefficientsB = dsp::ZdfTwoPoleLoop::Coefficients::For(gB, k);
    }

    const double L = clipLevel;
    const double yA = sectionA.Process(x, coefficientsA, L);
    if (cascade) {
        output->out = (float)sectionB.Process(yA, coefficientsB, L);
    } else {
        const double yB = sectionB.Process(x, coefficientsB, L);
        // Halving keeps the parallel sum at the level of one section when both pass the input.
        output->out = (float)((yA + yB) * 0.5);
    }
    sectionA.Recover();
    sectionB.Recover();
}

void S206PoleSeparationLPVCF::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdatePrefactor();
}
