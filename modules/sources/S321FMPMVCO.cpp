/*
 * A six-operator sine oscillator. Operators 1 to 4 are phase-modulated, and operators 5 and 6 use
 * through-zero linear FM. Every operator is modulated by the previous sample's outputs of
 * operators 1 to 4 through a grid of amount knobs, depth knobs and cell CVs, and a weighted mix
 * feeds a seventh output. Knob changes enter a smoothing queue through ValueChanged; ProcessSample
 * walks that queue each sample before copying the smoothed values into knobs. UpdateActive runs on
 * knob and cable changes and decides which operators are computed. Resetting pitchCache forces the
 * per-operator increments to be rebuilt from their integer ratios.
 */
#include "modules/sources/S321FMPMVCO.h"

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/Phase.h"
#include "modules/common/Pitch.h"
#include "modules/common/PresetBytes.h"

namespace {

// Row r, column c scales how strongly operator c's previous output modulates operator r: 1 on the
// diagonal, 0.2 from a lower column, 30 from a higher one. ProcessSample reads only the first four
// rows; operators 5 and 6 use a flat 30 instead.
constexpr float kWeights[S321FMPMVCO::kOperators][S321FMPMVCO::kColumns] = {
    {1, 30, 30, 30},       {0.2f, 1, 30, 30}, {0.2f, 0.2f, 1, 30},
    {0.2f, 0.2f, 0.2f, 1}, {30, 30, 30, 30},  {30, 30, 30, 30}};

const char* const kOutputLabels[S321FMPMVCO::kOperators] = {"1", "2", "3", "4", "5", "6"};

// Ratios run from 1 to 99, and StepRatio wraps at both ends.
constexpr int kMaxRatio = 99;

float Smoothed(const ModuleKnob* k) {
    return (float)k->smoothed;
}

// The modulation a cell adds: its CV scaled by its depth, plus its amount.
float Cell(const PatchPoint* in, float depth, float amount) {
    // For example, a CV of 0.5 with depth 0.4 and amount 0.1 gives 0.3.
    return in->in * depth + amount;
}

// A modulated phase; a broken CV counts as no modulation rather than silencing the operator.
float Sine(float phase, float modulation) {
    const float arg = phase + modulation;
    return std::sin(std::isfinite(arg) ? arg : phase);
}

}  // namespace

S321FMPMVCO::S321FMPMVCO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                         const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    tune = AddKnobEx(30, 90, "Tune", 0.f);
    fm = AddKnobEx(30, 133, "FM", 0.f);
    linFm[0] = AddKnobEx(30, 201, "Op5", 0.f);
    linFm[1] = AddKnobEx(30, 244, "Op6", 0.f);
    octaveKnob = AddSteppedKnob(30, 46, "Oct", 0.5f, shared::kKnobStep13);
    cvIn = AddInput(70, 93, "CV");
    fmIn = AddInput(70, 136, "FM CV");
    linFmIn[0] = AddInput(70, 204, "Op5 CV");
    linFmIn[1] = AddInput(70, 247, "Op6 CV");
    for (int r = 0; r < kOperators; ++r) outs[r] = AddOutput(592, 51 + 39 * r, kOutputLabels[r]);
    mixOut = AddOutput(592, 275, "Mix out");
    for (int r = 0; r < kOperators; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // Red marks the cells whose weight is 1 or 0.2 in kWeights.
            const bool red = c <= r && r <= 3;
            amount[r][c] = AddKnobEx(185 + 102 * c, 48 + 39 * r, "", 0.f,
                                     red ? shared::kKnobSmallRed : shared::kKnobSmallBlack);
        }
    for (int r = 0; r < kOperators; ++r)
        for (int c = 0; c < kColumns; ++c)
            depth[r][c] = AddKnobEx(248 + 102 * c, 48 + 39 * r, "", 0.f, shared::kKnobSmall);
    for (int r = 0; r < kOperators; ++r)
        mixer[r] = AddKnobEx(637, 48 + 39 * r, "", r == 0 ? 1.f : 0.f, shared::kKnobSmall);
    for (int r = 0; r < kOperators; ++r)
        for (int c = 0; c < kColumns; ++c) cellIn[r][c] = AddInput(215 + 102 * c, 51 + 39 * r, "");
    for (int r = 0; r < kOperators; ++r) {
        up[r] = AddButton(136, 41 + 39 * r, "", shared::kButtonUp);
        // The row in user1 lets ValueChanged tell which ratio a button steps.
        up[r]->user1 = r;
    }
    for (int r = 0; r < kOperators; ++r) {
        down[r] = AddButton(136, 57 + 39 * r, "", shared::kButtonDown);
        down[r]->user1 = r;
    }
    for (int r = 0; r < kOperators; ++r) {
        ratioDisplay[r] = AddDigits(113, 49 + 39 * r, "", 2, 1.f, shared::kDigits);
        // The row in user32 lets ValueChanged tell which ratio display was edited.
        ratioDisplay[r]->user32 = r;
    }
    randomButton = AddButton(70, 47, "Random", shared::kButtonRed);
    syncButton = AddButton(70, 164, "Sync", shared::kButtonRed);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // The watch makes ProcessSample read the knobs again when one of them is set or settles.
    watch.Watch(tune);
    watch.Watch(fm);
    for (ModuleKnobEx* k : linFm) watch.Watch(k);
    for (int r = 0; r < kOperators; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            watch.Watch(amount[r][c]);
            watch.Watch(depth[r][c]);
        }
        watch.Watch(mixer[r]);
    }
    // Computes the starting octave and forces the first pitch computation.
    ValueChanged(octaveKnob);
}

float S321FMPMVCO::Weight(int row, int column) {
    // Clamping keeps any row or column inside the table.
    return kWeights[dsp::Clamp(row, 0, kOperators - 1)][dsp::Clamp(column, 0, kColumns - 1)];
}

// ---- smoothing queue ------------------------------------------------------------------------

void S321FMPMVCO::Enqueue(ModuleKnobEx* knob) {
    Lock();
    // user marks a knob as queued, so it enters at most once. A full queue drops the knob until it
    // has room.
    if (knob->user == 0 && queueTop < kExtendedKnobs - 1) {
        queue[++queueTop] = knob;
        knob->user = 1;
    }
    Unlock();
}

void S321FMPMVCO::WalkQueue() {
    int i = 0;
    while (i <= queueTop) {
        ModuleKnobEx* k = queue[i];
        const float value = ValueOf(k);
        const float d = value - (float)k->smoothed;
        if (d == 0.f) {
            // Arrived: the last entry takes its place, and that place is looked at again.
            k->user = 0;
            queue[i] = queue[queueTop--];
            continue;
        }
        // Within 0.001 of its target, or on a NaN difference, the knob snaps to the target.
        // Otherwise it moves a share of the gap: with a divisor of 10, a gap of 0.5 moves 0.05.
        // The next walk finds d == 0 and removes it.
        if ((d > -0.001f && d < 0.001f) || d != d)
            k->smoothed = value;
        else
            k->smoothed += d / k->smoothingDivisor;
        ++i;
    }
}

void S321FMPMVCO::ReadKnobs() {
    // Smoothed values are copied as floats so the sample loop reads one struct.
    knobs.tune = Smoothed(tune);
    knobs.fm = Smoothed(fm);
    for (int i = 0; i < 2; ++i) knobs.linFm[i] = Smoothed(linFm[i]);
    for (int r = 0; r < kOperators; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            knobs.amount[r][c] = Smoothed(amount[r][c]);
            knobs.depth[r][c] = Smoothed(depth[r][c]);
        }
        knobs.mixer[r] = Smoothed(mixer[r]);
    }
}

// ---- which operators run -------------------------------------------------------------------

void S321FMPMVCO::UpdateActive() {
    const float mixCables = (float)mixOut->numCables;
    for (int k = 0; k < kOperators; ++k) {
        // Everything that listens to operator k: the mix cables times its mixer knob, its own
        // output cables, and for operators 1 to 4 each amount knob in its column plus the depth of
        // every cabled cell.
        float now = mixCables * mixer[k]->getValue() + (float)outs[k]->numCables;
        // The same sum from the smoothed values, without the direct output cables.
        float gliding = mixCables * Smoothed(mixer[k]);
        if (k < kColumns)
            for (int r = 0; r < kOperators; ++r) {
                const float cables = (float)cellIn[r][k]->numCables;
                now += amount[r][k]->getValue() + cables * depth[r][k]->getValue();
                gliding += Smoothed(amount[r][k]) + cables * Smoothed(depth[r][k]);
            }
        // A knob still gliding down keeps its operator running until the next re-evaluation.
        active[k] = now > 0.f ? now : gliding;
    }
}

void S321FMPMVCO::CableConnected(PatchPoint*) {
    UpdateActive();
}

void S321FMPMVCO::CableDisconnected(PatchPoint*) {
    UpdateActive();
}

// ---- controls -------------------------------------------------------------------------------

void S321FMPMVCO::ApplyRatio(int row) {
    CSpecialDigitEx* d = ratioDisplay[row];
    const float v = d->getValue();
    float n = std::trunc(v);
    // Non-whole values are cut down (3.7 becomes 3); values outside 1 to 99, or NaN, become 1.
    if (!(n >= 1.f && n <= (float)kMaxRatio)) n = 1.f;
    if (n != v) d->setValue(n);
    ratio[row] = n;
    // Marks the display for redrawing.
    d->setDirty(true);
}

void S321FMPMVCO::StepRatio(int row, int by) {
    CSpecialDigitEx* d = ratioDisplay[row];
    int n = (int)ratio[row] + by;
    // Stepping wraps: 99 + 1 gives 1, and 1 − 1 gives 99.
    if (n > kMaxRatio) n = 1;
    if (n < 1) n = kMaxRatio;
    d->setValue((float)n);
    ApplyRatio(row);
}

void S321FMPMVCO::ValueChanged(CControl* control) {
    // A new knob target is smoothed toward and may change which operators run.
    if (control->isTypeOf("ModuleKnobEx")) {
        Enqueue(static_cast<ModuleKnobEx*>(control));
        UpdateActive();
        return;
    }
    if (control == randomButton) {
        if (control->getValue() >= 1.f)
            for (float& p : phase)
                p = dsp::WrapRadians((float)((double)shared::nextRandom() * (1.0 / 2147483648.0) *
                                             6.28318530717958));
        return;
    }
    if (control == syncButton) {
        if (control->getValue() >= 1.f)
            for (float& p : phase) p = 0.f;
        return;
    }
    if (control == octaveKnob) {
        octaveKnob->UpdateSteppedTarget();
        octave =
            (int)dsp::Clamp(std::trunc(octaveKnob->steppedTarget * 12.f + 0.001f), 0.f, 12.f) - 6;
    } else if (control->isTypeOf("CKickButtonEx")) {
        auto* b = static_cast<CKickButtonEx*>(control);
        const int row = dsp::Clamp(b->user1, 0, kOperators - 1);
        // Only the press (value 1 or more) steps the ratio, upward for the up button of the row.
        if (b->getValue() >= 1.f) StepRatio(row, b == up[row] ? 1 : -1);
    } else if (control->isTypeOf("CSpecialDigitEx")) {
        ApplyRatio(
            dsp::Clamp((int)static_cast<CSpecialDigitEx*>(control)->user32, 0, kOperators - 1));
    }
    // A new octave or ratio needs new increments, so the next sample recomputes them.
    pitchCache = -1000.f;
}

// ---- processing -----------------------------------------------------------------------------

void S321FMPMVCO::ProcessSample() {
    // Smoothing moves first, so this sample reads the values it just produced.
    WalkQueue();
    // A gliding knob changes its value here; a set or settled one raises the watch.
    if (queueTop >= 0 || watch.MayMove()) ReadKnobs();

    // Pitch: the exponential only when the sum changes.
    const float fmV = knobs.fm;
    const float p =
        dsp::PitchOctaves(fmV * fmV * fmV * 6.f * fmIn->in + cvIn->in * 10.f + knobs.tune);
    if (p != pitchCache) {
        const float sr = sampleRate >= 1.f ? sampleRate : 1.f;
        float f = dsp::OctavesToHz(p + (float)octave);
        // The Nyquist clamp bounds the base frequency only; a ratio then multiplies it.
        if (f > sr * 0.5f) f = sr * 0.5f;
        // Radians per sample: a frequency of a quarter of the rate gives π/2.
        const float omega = f * dsp::kTwoPi / sr;
        for (int k = 0; k < kOperators; ++k) increment[k] = omega * ratio[k];
        pitchCache = p;
    }

    // Operators 1 to 4; increments may be many times 2 pi at high ratios.
    for (int r = 0; r < kColumns; ++r) {
        // The negated test also skips an operator whose activity is NaN.
        if (!(active[r] > 0.f)) continue;
        float m = 0.f;
        // Modulation uses previous, last sample's outputs, so the order in which the operators run
        // does not matter.
        for (int c = 0; c < kColumns; ++c)
            m += kWeights[r][c] * Cell(cellIn[r][c], knobs.depth[r][c], knobs.amount[r][c]) *
                 previous[c];
        phase[r] = dsp::WrapRadians(phase[r] + increment[r]);
        out[r] = Sine(phase[r], m);
        outs[r]->out = out[r];
    }
    // Operators 5 and 6 with linear FM, through zero: the phase may run backwards.
    for (int r = kColumns; r < kOperators; ++r) {
        if (!(active[r] > 0.f)) continue;
        const int i = r - kColumns;
        float m = 0.f;
        for (int c = 0; c < kColumns; ++c)
            m += Cell(cellIn[r][c], knobs.depth[r][c], knobs.amount[r][c]) * previous[c];
        // Example: knob 0.5 and CV −0.2 give 1 − 2 = −1, and the phase runs backwards at the base
        // rate.
        const float lin = 1.f + 20.f * knobs.linFm[i] * linFmIn[i]->in;
        phase[r] = dsp::WrapRadians(phase[r] + lin * increment[r]);
        out[r] = Sine(phase[r], 30.f * m);
        outs[r]->out = out[r];
    }

    float mix = 0.f;
    // A skipped operator still enters the mix with its last output.
    for (int k = 0; k < kOperators; ++k) mix += out[k] * knobs.mixer[k];
    mixOut->out = mix;
    // An operator that did not run passes on its last value.
    for (int k = 0; k < kOperators; ++k) previous[k] = out[k];
}

void S321FMPMVCO::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    // A new rate changes every increment.
    pitchCache = -1000.f;
}

// ---- saved state ----------------------------------------------------------------------------

int S321FMPMVCO::GetPresetSize() {
    // One 4-byte phase per operator follows the controls' values.
    return GetControlsValuesSize() + 4 * kOperators;
}

void S321FMPMVCO::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer w(buf, size, GetControlsValuesSize());
    for (float p : phase) w.F32(p);
}

void S321FMPMVCO::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    preset::Reader in(buf, size, GetControlsValuesSize());
    for (float& p : phase) {
        float v;
        // Wrapping brings any saved phase back into range; a phase the buffer lacks keeps its
        // value.
        if (in.F32(v)) p = dsp::WrapRadians(v);
    }
    if (version <= 1000) {
        // The earlier law was 10 v octaves per unit of FM CV; the present one is 6 v^3.
        const double v = dsp::Clamp(fm->getValue(), 0.f, 1.f);
        // The old law gave 10 v octaves and the new one gives 6 c³, so c = cbrt(10v/6). An old v
        // of 0.6 gives exactly 1, and anything above 0.6 is capped at 6 octaves.
        const float converted = (float)std::cbrt(1.6666666666666667 * v);
        fm->setValue(converted < 1.f ? converted : 1.f);
        fm->Settle();
    }
    // Loaded ratios and knobs need fresh increments.
    pitchCache = -1000.f;
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// Each entry holds a position and its label on the panel.
const panelart::Text kHeadings[] = {{157, 48, "Op1"},  {157, 87, "Op2"},     {157, 126, "Op3"},
                                    {157, 165, "Op4"}, {157, 204, "Op5"},    {157, 243, "Op6"},
                                    {215, 270, "Op1"}, {317, 270, "Op2"},    {419, 270, "Op3"},
                                    {521, 270, "Op4"}, {592, 32, "Outputs"}, {637, 270, "Mixer"}};
const panelart::Art kArt = {
    "FM / PM Voltage Controlled Oscillator", "Frequency and Phase Modulation Based", kHeadings, {}};
}  // namespace

const panelart::Art& S321FMPMVCO::PanelArt() {
    return kArt;
}
