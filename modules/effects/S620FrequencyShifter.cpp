/*
 * Runs the frequency shifter one sample at a time around S620Dsp. Each sample adds the feedback to
 * the input, makes a complex signal (from the quadrature jack, as a bare real part, or through the
 * analytic filter) and multiplies it by the turning phasor. Except in TZ mode the product then
 * goes through the output filter. The phasor's step is recomputed only when the shift position
 * changes; range and rate changes set lastPosition to the sentinel to force this. Cable flags for
 * the quadrature jacks are cached on connect and disconnect.
 */
#include "modules/effects/S620FrequencyShifter.h"

#include "modules/common/LoopOffset.h"

namespace {
// Stored in lastPosition so that the next sample's position differs from it and the shift is set
// again.
constexpr double kNoPosition = -10000;
}  // namespace

S620FrequencyShifter::S620FrequencyShifter(const catalogue::Entry& entry, CFrame* frame,
                                           CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    shiftAmount = AddKnobEx(62, 98, nullptr, 0.f);
    feedbackAmount = AddKnobEx(62, 141, nullptr, 0.f);
    mix = AddKnobEx(110, 184, "Mix", 1.f);
    mixAmount = AddKnobEx(62, 184, nullptr, 0.f);
    shift = AddKnob(107, 65, "Shift", 0.5f, shared::kKnobBig);
    shift->SetSmoothing(sampleRate, 55);
    shift->setZoomFactor(12.f);
    input = AddInput(17, 58, "In");
    shiftCv = AddInput(17, 101, "Shift CV");
    feedbackCv = AddInput(17, 144, "Fb CV");
    mixCv = AddInput(17, 187, "Mix CV");
    quadratureIn = AddInput(54, 58, "+90\xc2\xb0 In");
    output = AddOutput(85, 238, "Out");
    quadratureOut = AddOutput(122, 238, "+90\xc2\xb0 Out");
    feedbackSend = AddOutput(99, 144, "Send");
    feedbackReturn = AddInput(127, 144, "Recv");
    clip.led = AddLight(10, 265, "Clip", shared::kLedRed);
    range = AddSwitch(53, 237, "Wide / Narrow", 2, 0.f);
    mode = AddSwitch(17, 237, "Normal / M / TZ", 3, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(2.f);
    knobs.Watch({shift, shiftAmount, feedbackAmount, mix, mixAmount});
    knobs.SetSettle(0, 0.0001);  // the Shift knob: slow sweeps stay smooth
    ValueChanged(range);
    ValueChanged(mode);
    // The core gets the rate, then its filter states and phasor start from rest.
    core.SetRate(sampleRate);
    core.Reset();
    clip.SetSampleRate(sampleRate);
}

double S620FrequencyShifter::ShiftHertz(double p, bool wide) {
    // p 0 .. 1 maps to t -1 .. 1, the sign kept. Wide: p = 0.75 gives t = 0.5 and 16000 x 0.25 =
    // 4000 Hz; narrow gives 1500 x 0.125 = 187.5 Hz. p = 0.5 is 0 Hz.
    const double t = 2.0 * p - 1.0;
    return wide ? 16000.0 * t * (t >= 0 ? t : -t) : 1500.0 * t * t * t;
}

void S620FrequencyShifter::ProcessSample() {
    knobs.Step();
    const double K = knobs[0];
    const double ks = knobs[1];
    const double kf = knobs[2];
    const double km = knobs[3];
    const double kmc = knobs[4];
    const double level = clipLevel;
    // Mix is CV times its amount plus the knob, not limited.
    const double m = mixCv->in * kmc + km;

    // Without a Recv cable the loop closes internally on the previous sample's Send value.
    double r = feedbackReturn->numCables > 0 ? feedbackReturn->in : feedbackSend->out;
    r *= kf;
    if (feedbackCv->numCables > 0) r *= feedbackCv->in;
    const double dry = input->in;
    const double x = dry + r + dsp::RandomOffset();

    s620::Complex u;
    double q = dry;
    if (quadratureInPatched) {
        // The feedback enters the real part twice and not the imaginary part.
        q = quadratureIn->in;
        u = {clip.Limit(x + r, level), q};
    } else if (modeValue == kMirror) {
        // No analytic filter: the real input alone yields both side bands after the shift.
        u = {clip.Limit(x, level), 0.0};
    } else {
        u = core.Analyse(clip.Limit(x, level));
    }

    const double p = shiftCv->in * ks + K;
    // A non-finite p always differs from lastPosition, so it is stored; the next finite position
    // then differs from it and sets the step again.
    if (p != lastPosition) {
        // A non-finite CV would poison the phasor's step; it holds the last shift instead.
        if (p - p == 0.0) core.SetShift(ShiftHertz(p, wide));
        lastPosition = p;
    }
    s620::Complex v = s620::Mul(core.Turn(), u);
    // TZ skips the output filter, so negative frequencies fold back instead of being removed.
    if (modeValue != kThroughZero) v = core.KeepPositive(v);

    // Send carries the shifted real part before the mix and the limit.
    feedbackSend->out = (float)v.re;
    output->out = (float)clip.Limit(dry * (1.0 - m) + v.re * m, level);
    // The quadrature output mixes the quadrature input when patched, otherwise the dry input.
    if (quadratureOutPatched)
        quadratureOut->out = (float)clip.Limit(q * (1.0 - m) + v.im * m, level);
    clip.Tick();
}

void S620FrequencyShifter::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    core.SetRate(sampleRate);
    clip.SetSampleRate(sampleRate);
    // The phasor's step depends on the rate, so the next sample recomputes it.
    lastPosition = kNoPosition;
}

void S620FrequencyShifter::ValueChanged(CControl* control) {
    if (control == range) {
        wide = range->getValue() < 0.5f;
        lastPosition = kNoPosition;
    } else if (control == mode) {
        const float v = mode->getValue();
        modeValue = v < 0.5f ? kNormal : v < 1.f ? kMirror : kThroughZero;
    }
}

void S620FrequencyShifter::UpdateCables() {
    quadratureInPatched = quadratureIn->numCables > 0;
    quadratureOutPatched = quadratureOut->numCables > 0;
}

void S620FrequencyShifter::CableConnected(PatchPoint*) {
    UpdateCables();
}

void S620FrequencyShifter::CableDisconnected(PatchPoint*) {
    UpdateCables();
}

void S620FrequencyShifter::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    // Patches from before the 2.0 clip level kept 4.0.
    if (version < 1001) clipLevel = 4.f;
}

namespace {
// The two feedback jacks share one heading.
const panelart::Text kTexts[] = {{113, 115, "Feedback"}};
const panelart::Art kArt = {"S620 Freq Shifter", "Feedback Frequency Shifter", kTexts, {}};
}  // namespace

const panelart::Art& S620FrequencyShifter::PanelArt() {
    return kArt;
}
