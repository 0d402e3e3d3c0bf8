/*
 * Each sample reads nine smoothed knobs plus the CV inputs, derives a cutoff m in 0 to 1 and a
 * damping term r, and rebuilds the shared state-variable coefficients only when m, r or the stage
 * count changes. The low-pass input runs through one to three chained stages taking their low
 * output, while the high-pass input runs through as many stages taking a derived high-pass. The
 * Morph crossfade of the two is then folded, limited and scaled. ValueChanged supplies the slope
 * and fold state, and SetSampleRate resets the coefficient cache through UpdatePrefactor.
 */
#include "modules/filters/S213MorphingVCF.h"

#include "modules/common/DspMath.h"
#include "modules/common/LoopOffset.h"
#include "modules/common/Saturators.h"
#include "modules/common/ZdfOnePole.h"

S213MorphingVCF::S213MorphingVCF(const catalogue::Entry& entry, CFrame* frame,
                                 CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    cutoff = AddKnob(62, 98, "Cut", 0.5f);
    frequencyDepth = AddKnob(62, 141, "Frq", 0.f);
    resonanceDepth = AddKnob(62, 184, "Q", 0.f);
    resonance = AddKnob(62, 227, "Res", 0.f);
    level = AddKnob(99, 55, "Lev", 0.6475f);
    morph = AddKnob(158, 98, "Morph", 0.f);
    // The panel marks this knob's ends LP and HP instead of labelling it.
    morphDepth = AddKnob(158, 141, nullptr, 0.f);
    driveDepth = AddKnob(158, 184, nullptr, 0.f);
    drive = AddKnob(158, 227, "Drive", 0.f);
    lowpassIn = AddInput(17, 58, "In LP");
    cutoffIn = AddInput(17, 101, "Cut CV");
    frequencyIn = AddInput(17, 144, "Frq CV");
    resonanceIn = AddInput(17, 187, "QCV");
    morphIn = AddInput(113, 144, "Morph CV");
    driveIn = AddInput(113, 187, "Drive CV");
    output = AddOutput(113, 230, "Out");
    highpassIn = AddInput(55, 58, "In HP");
    slopeSwitch = AddSwitch(17, 227, "12db / 24 / 36db", 3, 0.f);
    foldSwitch = AddSwitch(112, 98, "Soft / Fold", 2, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    knobs.Watch({cutoff, frequencyDepth, resonanceDepth, resonance, level, morph, morphDepth,
                 driveDepth, drive});
    // ValueChanged reads both switches whatever control it gets, so passing nullptr sets the
    // initial slope and fold.
    ValueChanged(nullptr);
    UpdatePrefactor();
}

void S213MorphingVCF::UpdatePrefactor() {
    // pi * 11000 / sr.
    prefactor = sampleRate > 1.f ? 34557.51918948769 / (double)sampleRate : 0.0;
    // The clamped cutoff is never below 0, so -1 forces the coefficients to be rebuilt on the next
    // sample.
    cachedCutoff = -1;
}

void S213MorphingVCF::ValueChanged(CControl*) {
    const float s = slopeSwitch->getValue();
    // A switch value of 0.5 gives slope 1, meaning two stages per chain (24 dB).
    slope = s < 0.5f ? 0 : s < 1.f ? 1 : 2;
    fold = foldSwitch->getValue() >= 0.5f;
}

void S213MorphingVCF::UpdateInputs() {
    lowpassConnected = lowpassIn->numCables > 0;
    highpassConnected = highpassIn->numCables > 0;
}

void S213MorphingVCF::CableConnected(PatchPoint*) {
    UpdateInputs();
}

void S213MorphingVCF::CableDisconnected(PatchPoint*) {
    UpdateInputs();
}

void S213MorphingVCF::ProcessSample() {
    knobs.Step();
    const double cut = knobs[0];
    const double frq = knobs[1];
    const double qDepth = knobs[2];
    const double res = knobs[3];
    const double lev = knobs[4];
    const double mor = knobs[5];
    const double morDepth = knobs[6];
    const double drvDepth = knobs[7];
    const double drv = knobs[8];

    const double m =
        dsp::Clamp((double)cutoffIn->in + cut + (double)frequencyIn->in * frq, 0.0, 1.0);
    // The loops below run stages + 1 times, so this keeps them within the three stages of each
    // chain.
    const int stages = slope >= 0 && slope <= 2 ? slope : 0;
    const double r = 1.0 - ((double)resonanceIn->in * qDepth + res);
    if (m != cachedCutoff || r != cachedResonance || stages != cachedStages) {
        cachedCutoff = m;
        cachedResonance = r;
        cachedStages = stages;
        // Cubing the cutoff spreads the knob over the range. For example, m = 0.5 at 44.1 kHz
        // gives PolyTan(0.125 * 0.7836), about PolyTan(0.098).
        const double g = dsp::PolyTan(m * m * m * prefactor);
        // Deeper chains get slightly less damping.
        const double k = 2.0 - ((1.0 - r * r) - stages * 0.03) * 1.99;
        coefficients = dsp::SvfCoefficients::For(g, k);
    }
    const dsp::SvfCoefficients& c = coefficients;
    const double k = c.k;

    double d = (double)driveIn->in * drvDepth + drv;
    // A negative or NaN drive becomes 0.
    if (!(d >= 0)) d = 0;
    // The default Lev of 0.6475 with no drive gives a gain of about 0.419.
    const double G = lev * lev + 10.0 * d;

    const double n = dsp::RandomOffset();
    const double xL = (double)lowpassIn->in * G + n;
    // With no high-pass cable, the high-pass chain filters the low-pass input.
    const double xH = highpassConnected ? (double)highpassIn->in * G + n : xL;

    double lp = xL;
    for (int i = 0; i <= stages; ++i) lp = lowpassChain[i].Step(lp, c).low;
    double hp = xH;
    for (int i = 0; i <= stages; ++i) {
        const auto o = highpassChain[i].Step(hp, c);
        // Each stage's high-pass is formed from its input, its outputs and k, and then feeds the
        // next stage.
        hp = dsp::ZdfStateVariable::Highpass(hp, o, k);
    }

    // Not limited: a morph beyond 0 ... 1 extrapolates.
    const double mo = (double)morphIn->in * morDepth + mor;
    // A morph of 0.5 gives an equal mix of the two chains.
    double y = (1.0 - mo) * lp + mo * hp;
    if (fold) y = dsp::FoldBeyond(y, 3.25);
    y = dsp::ParabolicLimit(y);

    // The compensation uses the drive up to 1 only: beyond about 2.05 its denominator would
    // reach 0.
    const double dc = d < 1.0 ? d : 1.0;
    const double t = 1.0 - dc;
    const double t3 = t * t * t;
    // Drive 0 gives a denominator of 1, and drive 1 or more gives 4, so full drive divides the
    // output by four.
    output->out = (float)(y * lev / ((1.0 - t3 * t3) * 3.0 + 1.0));

    // Every stage of both chains recovers, including stages the current slope leaves unused.
    for (int i = 0; i < kMaxStages; ++i) {
        lowpassChain[i].Recover();
        highpassChain[i].Recover();
    }
}

void S213MorphingVCF::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdatePrefactor();
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
const panelart::Text kTexts[] = {
    // The Morph depth knob's ends.
    {137, 165, "LP"},
    {179, 165, "HP"},
    // What the middle of the morph gives at each slope.
    {162, 40, "12db Notch"},
    {162, 48, "24db Peak"},
    {162, 56, "36db N+P"},
};
const panelart::Art kArt = {nullptr, nullptr, kTexts, {}};
}  // namespace

// One static art table is shared by every instance.
const panelart::Art& S213MorphingVCF::PanelArt() {
    return kArt;
}
