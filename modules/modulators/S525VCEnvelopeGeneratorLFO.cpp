/*
 * Builds the S525 panel and passes switch and knob changes to the S525Dsp core. Each sample it
 * hands the core the cached knob values and the jack inputs. Afterwards it copies back the level
 * and only the gates and lights the core marked as set. ValueChanged queues knobs that move.
 * ProcessSample then steps each queued knob until its smoothed value reaches its control value.
 * The queue and the mode switches' core resets are changed under Lock, because ProcessSample uses
 * the same state.
 */
#include "modules/modulators/S525VCEnvelopeGeneratorLFO.h"

S525VCEnvelopeGeneratorLFO::S525VCEnvelopeGeneratorLFO(const catalogue::Entry& entry, CFrame* frame,
                                                       CControlListener* listener,
                                                       const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    depthA = AddKnobEx(62, 55, nullptr, 0.f);
    depthD = AddKnobEx(62, 98, nullptr, 0.f);
    depthS = AddKnobEx(62, 141, nullptr, 0.f);
    depthR = AddKnobEx(62, 184, nullptr, 0.f);
    attack = AddKnobEx(110, 55, "A", 0.f);
    decay = AddKnobEx(110, 98, "D", 0.f);
    sustain = AddKnobEx(110, 141, "S", 0.f);
    release = AddKnobEx(110, 184, "R", 0.f);
    rtzTime = AddKnobEx(158, 141, "RTZ", 0.f);
    attackShape = AddKnobEx(208, 55, "A", 0.f);
    decayShape = AddKnobEx(208, 98, "D", 0.f);
    releaseShape = AddKnobEx(208, 184, "R", 0.f);
    for (ModuleKnobEx* k : {depthA, depthD, depthS, depthR, attack, decay, sustain, release,
                            rtzTime, attackShape, decayShape, releaseShape})
        k->redrawWhileDragging = true;
    // There is one light per row, 43 px apart, in the order A, D, S, R.
    for (int i = 0; i < kNumLights; ++i)
        lights[i] = AddPlainLight(93, 38 + 43 * i, nullptr, shared::kLedBlue);
    cvA = AddInput(17, 58, "CV A");
    cvD = AddInput(17, 101, "CV D");
    cvS = AddInput(17, 144, "CV S");
    cvR = AddInput(17, 187, "CV R");
    gateIn = AddInput(17, 230, "Gate In");
    retrigIn = AddInput(56, 230, "Retrig In");
    eoa = AddOutput(259, 58, "EOA");
    eod = AddOutput(259, 101, "EOD");
    eos = AddOutput(259, 144, "EOS");
    eor = AddOutput(259, 187, "EOR");
    output = AddOutput(259, 230, "Out");
    // The range switches carry position marks (L, M, S) instead of a label.
    rangeSwitch[S525Dsp::kAttack] = AddSwitch(158, 56, nullptr, 3, 0.5f);
    rangeSwitch[S525Dsp::kDecay] = AddSwitch(158, 99, nullptr, 3, 0.5f);
    rangeSwitch[S525Dsp::kRelease] = AddSwitch(158, 185, nullptr, 3, 0.5f);
    gatelessSwitch = AddSwitch(118, 244, "Gateless", 2, 1.f);
    lfoSwitch = AddSwitch(166, 244, "LFO", 2, 1.f);
    rtzSwitch = AddSwitch(214, 244, "RTZ", 2, 1.f);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // Every knob is watched, so a knob that was set or has settled makes ProcessSample reread the
    // smoothed values.
    for (ModuleKnobEx* k : {depthA, depthD, depthS, depthR, attack, decay, sustain, release,
                            rtzTime, attackShape, decayShape, releaseShape})
        watch.Watch(k);
    // EOR starts high because the envelope begins at rest, past its release, which is what Release
    // reports once it ends.
    eor->out = 1.f;
    // The rate must be set before the switches are applied. Otherwise SetRange would compute its
    // sample counts from the core's default rate.
    core.SetRate(sampleRate);
    // Pushes each switch's loaded position into the core, as though it had just changed.
    for (CControl* c : {rangeSwitch[S525Dsp::kAttack], rangeSwitch[S525Dsp::kDecay],
                        rangeSwitch[S525Dsp::kRelease], rtzSwitch, gatelessSwitch, lfoSwitch})
        ValueChanged(c);
}

void S525VCEnvelopeGeneratorLFO::SetRange(int stage) {
    const float v = rangeSwitch[stage]->getValue();
    // The switch value maps to a range: below 0.5 is long, 0.5 up to 1 is medium, and 1 or more is
    // short. For example, 0.5 selects the 6 s to 0.15 s range.
    core.SetRange(stage,
                  v < 0.5f ? S525Dsp::kLong : (v < 1.f ? S525Dsp::kMedium : S525Dsp::kShort));
}

void S525VCEnvelopeGeneratorLFO::SetSampleRate(float rate) {
    // The base class runs first so that sampleRate already holds the new rate when the core
    // recomputes its sample counts.
    BuiltInModule::SetSampleRate(rate);
    core.SetRate(sampleRate);
}

void S525VCEnvelopeGeneratorLFO::Enqueue(ModuleKnobEx* knob) {
    Lock();
    // A nonzero user value marks a queued knob, so each knob enters the queue at most once. The
    // bound keeps queueTop within the 12 slots.
    if (knob->user == 0 && queueTop < kNumKnobs - 1) {
        knob->user = 1;
        queue[++queueTop] = knob;
    }
    Unlock();
}

void S525VCEnvelopeGeneratorLFO::ValueChanged(CControl* control) {
    // A range switch only changes its own stage's range, so it returns here.
    for (int stage = 0; stage < kNumTimedStages; ++stage)
        if (control == rangeSwitch[stage]) return SetRange(stage);
    // The switches are up for on.
    if (control == rtzSwitch) {
        Lock();
        core.SetRtz(rtzSwitch->getValue() < 0.5f);
        Unlock();
    } else if (control == gatelessSwitch) {
        Lock();
        core.SetGateless(gatelessSwitch->getValue() < 0.5f);
        Unlock();
    } else if (control == lfoSwitch) {
        Lock();
        core.SetLfo(lfoSwitch->getValue() < 0.5f);
        Unlock();
    } else if (control->isTypeOf("ModuleKnobEx")) {
        Enqueue(static_cast<ModuleKnobEx*>(control));
    }
}

void S525VCEnvelopeGeneratorLFO::ReadKnobs() {
    knobs.depthA = depthA->smoothed;
    knobs.depthD = depthD->smoothed;
    knobs.depthS = depthS->smoothed;
    knobs.depthR = depthR->smoothed;
    knobs.attack = attack->smoothed;
    knobs.decay = decay->smoothed;
    knobs.sustain = sustain->smoothed;
    knobs.release = release->smoothed;
    knobs.rtzTime = rtzTime->smoothed;
    knobs.attackShape = attackShape->smoothed;
    knobs.decayShape = decayShape->smoothed;
    knobs.releaseShape = releaseShape->smoothed;
}

void S525VCEnvelopeGeneratorLFO::ProcessSample() {
    // Step only the knobs that are still moving.
    for (int i = 0; i <= queueTop;) {
        ModuleKnobEx* k = queue[i];
        // The difference is rounded to float, so a knob counts as settled once it is within float
        // resolution of its value. Clearing user lets Enqueue queue it again.
        if ((float)((double)ValueOf(k) - k->smoothed) == 0.f) {
            k->user = 0;
            queue[i] = queue[queueTop--];
        } else {
            SmoothStep(k);
            ++i;
        }
    }
    // A gliding knob changes its value here; a set or settled one raises the watch.
    if (queueTop >= 0 || watch.MayMove()) ReadKnobs();

    // Starts from the cached knob values and overlays this sample's jack inputs.
    S525Dsp::Inputs in = knobs;
    in.cvA = cvA->in;
    in.cvD = cvD->in;
    in.cvS = cvS->in;
    in.cvR = cvR->in;
    in.gate = gateIn->in;
    in.retrig = retrigIn->in;
    S525Dsp::Outputs out;
    out.level = output->out;  // the envelope continues from its level
    core.Process(in, out);
    output->out = out.level;
    if (out.GateSet(S525Dsp::kEoa)) eoa->out = out.gates[S525Dsp::kEoa];
    if (out.GateSet(S525Dsp::kEod)) eod->out = out.gates[S525Dsp::kEod];
    if (out.GateSet(S525Dsp::kEos)) eos->out = out.gates[S525Dsp::kEos];
    if (out.GateSet(S525Dsp::kEor)) eor->out = out.gates[S525Dsp::kEor];
    for (int i = 0; i < kNumLights; ++i)
        if (out.LightSet(i)) lights[i]->setValue(out.lights[i]);
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// Positions are panel coordinates, matching the knob and switch positions set in the constructor.
const panelart::Text kMarks[] = {
    // Shape knobs: Exp at the minimum, Lin at the top, Log at the maximum.
    {191, 72, "Exp"},
    {208, 31, "Lin"},
    {225, 72, "Log"},
    {191, 115, "Exp"},
    {208, 74, "Lin"},
    {225, 115, "Log"},
    {191, 201, "Exp"},
    {208, 160, "Lin"},
    {225, 201, "Log"},
    // Range switches: L at the top, M in the middle, S at the bottom.
    {135, 44, "L"},
    {135, 56, "M"},
    {135, 68, "S"},
    {135, 87, "L"},
    {135, 99, "M"},
    {135, 111, "S"},
    {135, 173, "L"},
    {135, 185, "M"},
    {135, 197, "S"},
    // Mode switches: On up, Off down.
    {139, 236, "On"},
    {139, 252, "Off"},
    {187, 236, "On"},
    {187, 252, "Off"},
    {235, 236, "On"},
    {235, 252, "Off"}};
const panelart::Art kArt = {"S525 VC Envelope Generator / LFO",
                            "Voltage Controlled & Variable Shape ADSR / LFO",
                            kMarks,
                            {}};
}  // namespace

const panelart::Art& S525VCEnvelopeGeneratorLFO::PanelArt() {
    return kArt;
}
