/*
 * Runs two phaser bands, one sample at a time. Band 1 takes the left input; band 2 takes a
 * Stereo-weighted blend of band 1's output and the right input, so Stereo moves the pair from
 * series to parallel. Each band is swept by its own triangle LFO, and LFO 2 can be locked to a
 * ratio of LFO 1. Moving knobs are queued by ValueChanged, smoothed by SmoothActive until they
 * settle, and copied into knobs by ReadKnobs. The spread results are recomputed only when the
 * spread changes or a stage count does. Presets append the two LFO phases after the control
 * values.
 */
#include "modules/effects/S626DualBandPhaser.h"

#include <cmath>

#include "modules/common/LoopOffset.h"
#include "modules/common/PresetBytes.h"

S626DualBandPhaser::S626DualBandPhaser(const catalogue::Entry& entry, CFrame* frame,
                                       CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    freq1 = AddKnobEx(84, 57, "Freq1", 0.4f);
    depth1 = AddKnobEx(62, 100, "Depth", 0.6f);
    depth2 = AddKnobEx(62, 143, "Depth", 0.6f);
    spreadAmount = AddKnobEx(62, 186, nullptr, 0.f);
    freq2 = AddKnobEx(127, 57, "Freq2", 0.6f);
    rate1 = AddKnobEx(110, 100, "Rate1", 0.4f);
    rate2 = AddKnobEx(110, 143, "Rate2", 0.4f);
    spread = AddKnobEx(110, 186, "Spread", 0.5f);
    feedbackAmount = AddKnobEx(203, 57, nullptr, 0.f);
    feedback = AddKnobEx(246, 57, "Fb", 0.25f);
    bias = AddKnobEx(224, 100, "Bias", 1.f);
    stereo = AddKnobEx(224, 143, "Stereo", 0.85f);
    mix = AddKnobEx(179, 186, "Mix", 1.f);
    stages1 = AddSteppedKnob(26, 244, "Stages1", 0.3f, shared::kKnobStep11);
    stages2 = AddSteppedKnob(74, 244, "Stages2", 0.3f, shared::kKnobStep11);
    inL = AddInput(18, 60, "Mono In L");
    mod1Cv = AddInput(18, 103, "Mod1 CV");
    mod2Cv = AddInput(18, 146, "Mod2 CV");
    spreadCv = AddInput(18, 189, "Spread CV");
    inR = AddInput(47, 60, "In R");
    feedbackCv = AddInput(167, 60, "Fb CV");
    biasCv = AddInput(179, 103, "Bias CV");
    stereoCv = AddInput(179, 146, "Stereo CV");
    unused = AddInput(222, 197, nullptr);
    outL = AddOutput(222, 197, "Out L");
    outR = AddOutput(258, 197, "Out R");
    sync2 = AddSwitch(168, 244, "Sync 2", 2, 1.f);
    notchless = AddSwitch(216, 244, "Notchless", 2, 1.f);
    invert2 = AddButton(124, 241, "Invert 2", shared::kButtonRed);
    clip.led = AddLight(24, 281, "Clip", shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    for (ModuleKnobEx* k : {freq1, depth1, depth2, spreadAmount, freq2, rate1, rate2, spread,
                            feedbackAmount, feedback, bias, stereo, mix})
        watch.Watch(k);
    // Sets cf and lfoScale before the first sample; the ValueChanged calls that follow apply the
    // stages, sync and notch switches.
    SetSampleRate(sampleRate);
    ValueChanged(stages1);
    ValueChanged(stages2);
    ValueChanged(sync2);
    ValueChanged(notchless);
    // Forces the first sample to compute the spread results for both bands.
    lastSpread = -10000;
}

// ---- smoothing: only the knobs still moving ----------------------------------------------------

void S626DualBandPhaser::Enqueue(ModuleKnobEx* knob) {
    // The user flag marks a knob as queued, so a knob that moves again is not queued twice.
    if (knob->user == 0 && activeCount < kKnobs) {
        active[activeCount++] = knob;
        knob->user = 1;
    }
}

// A settled knob is removed by moving the last entry into its slot; i does not advance, so that
// entry is checked in the same pass. The queue's order is not kept.
void S626DualBandPhaser::SmoothActive() {
    int i = 0;
    while (i < activeCount) {
        ModuleKnobEx* k = active[i];
        // A knob counts as settled only when its smoothed value equals its value exactly.
        if ((double)ValueOf(k) == k->smoothed) {
            k->user = 0;
            active[i] = active[--activeCount];
            continue;
        }
        SmoothStep(k);
        ++i;
    }
}

void S626DualBandPhaser::ReadKnobs() {
    knobs = {freq1->smoothed,        depth1->smoothed, depth2->smoothed,
             spreadAmount->smoothed, freq2->smoothed,  rate1->smoothed,
             rate2->smoothed,        spread->smoothed, feedbackAmount->smoothed,
             feedback->smoothed,     bias->smoothed,   stereo->smoothed,
             mix->smoothed};
}

// ---- per sample -----------------------------------------------------------------------------

void S626DualBandPhaser::ProcessSample() {
    SmoothActive();
    // A gliding knob changes its value here; a set or settled one raises the watch.
    if (activeCount > 0 || watch.MayMove()) ReadKnobs();
    const double n = dsp::RandomOffset();
    const double left = inL->in + n;
    const double right = inRPatched ? inR->in + n : left;

    double sp = spreadCv->in * knobs.spreadAmount + knobs.spread;
    // q0 runs from 0.75 at spread 0 to 0.25 at spread 1.
    if (sp != lastSpread) {
        lastSpread = sp;
        sp = sp >= 0.0 ? (sp <= 1.0 ? sp : 1.0) : 0.0;
        q0 = 0.75 - 0.5 * sp;
        band1.SetSpread(sp);
        band2.SetSpread(sp);
    }
    double fb = feedbackCv->in * knobs.feedbackAmount + knobs.feedback;
    fb = fb >= 0.0 ? (fb <= 1.0 ? fb : 1.0) : 0.0;
    // With q0 = 0.75, feedback 0 gives k = 2 - 0.75 x 1.99 = 0.5075 and feedback 1 gives k = 0.01,
    // the least damping.
    const double k = 2.0 - (q0 + (1.0 - q0) * fb) * 1.99;
    const double bi = knobs.bias;
    // With a cable the Bias CV scales the knob; without, the knob's 0 .. 1 maps to -1 .. 1.
    const double b = biasPatched ? bi * biasCv->in : 2.0 * bi - 1.0;
    const double level = clipLevel;
    bool clipped = false;

    // Positions are limited to 0 .. 2 (16 x the top of the knob range in gain), so a wild CV
    // cannot drive the fourth power to infinity.
    auto gain = [this](double cv, double tri, double depth, double freq) {
        // With no CV, the LFO at 0 and freq 0.5, pos = (0.5 + 0.5) x 0.5 = 0.5, so the gain is
        // 0.0625 x cf.
        double pos = ((cv + tri) * depth + freq + 0.5) * 0.5;
        pos = pos >= 0.0 ? (pos <= 2.0 ? pos : 2.0) : 0.0;
        const double p2 = pos * pos;
        return p2 * p2 * cf;
    };

    const double r1 = knobs.rate1;
    // The step is rate^3 x 8 / sample rate over a phase period of 2, so rate 1 gives sample rate /
    // 4 samples per cycle, 4 Hz.
    const double tri1 = lfo1.Step(r1 * r1 * r1 * lfoScale);
    const double g1 = gain(mod1Cv->in, tri1, knobs.depth1, knobs.freq1);
    const double y1 = band1.Process({left, g1, k, b, notches, level}, clipped);

    const double r2 = knobs.rate2;
    // In sync, LFO 2 steps at LFO 1's rate times the ratio set from the Rate2 knob.
    const double step2 = sync ? r1 * r1 * r1 * lfoScale * syncRatio : r2 * r2 * r2 * lfoScale;
    const double tri2 = lfo2.Step(step2);
    const double g2 = gain(mod2Cv->in, tri2, knobs.depth2, knobs.freq2);
    const double st = stereoPatched ? stereoCv->in * knobs.stereo : knobs.stereo;
    // Stereo 0 feeds band 2 from band 1 alone (series); Stereo 1 feeds it the right input alone.
    const double y2 =
        band2.Process({(1.0 - st) * y1 + st * right, g2, k, b, notches, level}, clipped);

    const double mx = knobs.mix;
    outR->out = (float)((1.0 - mx) * right + mx * y2);
    // The left wet signal blends from band 2 at Stereo 0 to band 1 at Stereo 1, so the left output
    // of a series chain is the last band.
    outL->out = (float)(((1.0 - st) * y2 + st * y1) * mx + (1.0 - mx) * left);
    // Lit when any peak section in either band limited its input this sample.
    if (clipped) clip.Light();
    clip.Tick();
}

// ---- rate and controls ----------------------------------------------------------------------

void S626DualBandPhaser::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    // Both constants scale with 1 / sample rate, so a knob setting gives the same frequency and
    // LFO rate at any rate.
    cf = 68579.39683153832 / sampleRate;
    lfoScale = 8.0 / sampleRate;
    clip.SetSampleRate(sampleRate);
}

void S626DualBandPhaser::ApplyRate2() {
    const double a = rate2->getValue();
    // Upper half: trunc((2a - 1) x 7 + 1), from 1 at a = 0.5 to 8 at a = 1. Lower half: 1 /
    // trunc(8 - 14a), e.g. a = 0.25 gives 1/4 and a = 0 gives 1/8.
    if (sync)
        syncRatio = a >= 0.5 ? std::trunc((2.0 * a - 1.0) * 7.0 + 1.0)
                             : 1.0 / std::trunc(8.0 - 2.0 * a * 7.0);
    else if (a == 0.0)
        lfo2.phase = 0;
}

void S626DualBandPhaser::ApplyStages(ModuleKnob* knob, s626::Band& band) {
    // The stepped value 0 .. 1 maps to 0 .. 10 stages; an unchanged count returns before the
    // spread is redone.
    const int count = (int)std::lround(dsp::Clamp(knob->steppedTarget, 0.f, 1.f) * 10.f);
    if (count == band.Stages()) return;
    band.SetStages(count);
    lastSpread = -1000;  // the spread results follow the new count
}

void S626DualBandPhaser::ValueChanged(CControl* control) {
    Lock();
    if (control == stages1) {
        ApplyStages(stages1, band1);
    } else if (control == stages2) {
        ApplyStages(stages2, band2);
    } else if (control == invert2) {
        // Only the press (value at or above 0.5) shifts LFO 2 by half a cycle; the release does
        // nothing.
        if (invert2->getValue() >= 0.5f) lfo2.Invert();
    } else if (control == sync2) {
        sync = sync2->getValue() < 0.5f;
        // Entering sync takes the ratio from the current Rate2 value.
        if (sync) ApplyRate2();
    } else if (control == notchless) {
        notches = notchless->getValue() >= 0.5f;
    } else if (control->isTypeOf("ModuleKnobEx")) {
        Enqueue(static_cast<ModuleKnobEx*>(control));
        // Rate1 at zero restarts LFO 1 and, in sync, LFO 2 with it, so the two start together.
        if (control == rate1 && rate1->getValue() == 0.f) {
            lfo1.phase = 0;
            if (sync) lfo2.phase = 0;
        } else if (control == rate2) {
            ApplyRate2();
        }
    }
    Unlock();
}

void S626DualBandPhaser::CableConnected(PatchPoint*) {
    // Both cable events recompute all three flags from the current cable counts.
    inRPatched = inR->numCables > 0;
    biasPatched = biasCv->numCables > 0;
    stereoPatched = stereoCv->numCables > 0;
}

void S626DualBandPhaser::CableDisconnected(PatchPoint* jack) {
    CableConnected(jack);
}

// ---- saved state: the two LFO phases --------------------------------------------------------

int S626DualBandPhaser::GetPresetSize() {
    // Sixteen bytes after the control values: the two LFO phases as 64-bit floats.
    return GetControlsValuesSize() + 16;
}

void S626DualBandPhaser::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer w(buf, size, GetControlsValuesSize());
    w.F64(lfo1.phase);
    w.F64(lfo2.phase);
}

void S626DualBandPhaser::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    preset::Reader r(buf, size, GetControlsValuesSize());
    // Stops at the first phase missing from the buffer, so a preset without phases keeps the
    // current ones; a phase outside 0 .. 2 restarts at 0.
    for (s626::Lfo* lfo : {&lfo1, &lfo2}) {
        double phase;
        if (!r.F64(phase)) break;
        lfo->phase = phase >= 0.0 && phase < 2.0 ? phase : 0.0;
    }
}

namespace {
const panelart::Art kArt = {
    "S626 Dual Band Phaser", "With VC Feedback, Modulation, Spread & Peak Bias", {}, {}};
}  // namespace

const panelart::Art& S626DualBandPhaser::PanelArt() {
    return kArt;
}
