/*
 * Sixteen-step ratcheting trigger sequencer whose sample loop drives four gate outputs and their
 * OR on Mix Out. Each sample either advances an internal phase by rateScale times the squared,
 * glided Clock knob, or, with a clock cable, counts samples between rising edges and sets the
 * phase increment to one over that count. The heads move when the phase wraps or an edge arrives,
 * and each move reloads the ratchet counts from the step knobs under the four heads. Each output
 * splits the step's phase into that many sub-pulses, gated by the glided Length and delayed by
 * Swing on every skip-th one.
 */
#include "modules/sequencers/SB12RachetTrigSeq.h"

#include "framework/Clamp.h"
#include "modules/common/GateEdge.h"
#include "modules/common/PresetBytes.h"
#include "modules/sequencers/StepLights.h"

namespace {
const char* const kOutputLabels[4] = {"Out 1", "Out 2", "Out 3", "Out 4"};
}  // namespace

// Each step knob keeps its index in user, which ValueChanged masks back to a step; its glide
// starts already at the stepped target.
SB12RachetTrigSeq::SB12RachetTrigSeq(const catalogue::Entry& entry, CFrame* frame,
                                     CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    for (int i = 0; i < kSteps; ++i) {
        ModuleKnobEx* k =
            AddKnobEx(75 + 48 * (i % 4), 55 + 43 * (i / 4), nullptr, 0.f, shared::kKnobStep11);
        k->stepped = true;
        k->UpdateSteppedTarget();
        k->smoothed = k->steppedTarget;
        k->user = i;
        stepKnobs[i] = k;
    }
    lengthKnob = AddKnob(27, 55, "Length", 0.5f);
    clockKnob = AddKnob(27, 98, "Clock", 0.0001f);
    for (int i = 0; i < kSteps; ++i)
        stepLights[i] = AddLight(89 + 48 * (i % 4), 43 + 43 * (i / 4), nullptr, shared::kLedBlue);
    for (int k = 0; k < 4; ++k) outputs[k] = AddOutput(259, 58 + 43 * k, kOutputLabels[k]);
    mixOut = AddOutput(259, 230, "Mix Out");
    clockIn = AddInput(29, 144, "Clock In");
    resetIn = AddInput(29, 187, "Reset In");
    resetButton = AddButton(29, 225, "Reset", shared::kButtonRed);
    runButton = AddOnOffButton(29, 261, "Start/Pause", shared::kButtonRed);
    directionSwitch = AddSwitch(171, 244, "Forward / Rev. / Ping Pong", 3, 0.f);
    layoutSwitch = AddSwitch(219, 244, "16x1 / 8x2 / 4x4", 3, 0.f);
    swingKnob = AddKnob(75, 241, "Swing", 0.f, shared::kKnobSmall);
    skipKnob = AddSteppedKnob(123, 241, "Skip", 0.f, shared::kKnobStep5);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    clockGlide.Watch({clockKnob});
    lengthGlide.Watch({lengthKnob});
    // rateScale turns the squared Clock knob into steps per sample: at 48000 Hz a knob of 1 gives
    // 40/48000, which is 40 steps a second, and 0.5 gives 10.
    rateScale = kHighestRate / sampleRate;
    phaseIncrement = rateScale * clockKnob->getValue() * clockKnob->getValue();
    heads.SetDirection(1 + StepHeads::Position(directionSwitch->getValue()));
    // A stepped target of 0 gives a skip of 2 and 1 gives 6, so swing falls on anything from every
    // second to every sixth sub-pulse.
    skip = (int)(skipKnob->steppedTarget * 4.f + 2.5f);
    swing = swingKnob->getValue();
    HeadReset();
}

void SB12RachetTrigSeq::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    rateScale = kHighestRate / sampleRate;
}

// HeadReset leaves phase at 1, so the next internal-clock sample wraps at once and plays the first
// step of every track; ratchets follow the reset heads.
void SB12RachetTrigSeq::HeadReset() {
    steplights::ResetHeads(heads, stepLights, StepHeads::Position(layoutSwitch->getValue()));
    mixOut->out = 0.f;
    for (int k = 0; k < 4; ++k) {
        ratchets[k] = Ratchets(heads.head[k]);
        outputs[k]->out = 0.f;
    }
    phase = 1.f;
}

void SB12RachetTrigSeq::Advance() {
    steplights::Advance(heads, stepLights, StepHeads::Position(layoutSwitch->getValue()));
    for (int k = 0; k < 4; ++k) ratchets[k] = Ratchets(heads.head[k]);
}

bool SB12RachetTrigSeq::Stopped() const {
    // With a reset cable, a held reset gate stops the sequencer and the run button is ignored; a
    // zero increment counts as stopped either way.
    if (resetIn->numCables > 0) return resetIn->in > 0.15f || phaseIncrement == 0.f;
    return ValueOf(runButton) < 0.5f || phaseIncrement == 0.f;
}

void SB12RachetTrigSeq::ProcessSample() {
    const float clock = GateValue(clockIn->in);
    const float reset = GateValue(resetIn->in);
    if (resetIn->numCables == 0) {
        if (ValueOf(runButton) < 0.5f) {
            // Tracking the clock while paused keeps a gate that rose during the pause from
            // counting as an edge on resume.
            previousClock = clock;
            previousReset = 0.f;
            return;
        }
    } else if (reset > 0.15f) {
        // On the first sample of a high reset the counter restarts from the last measured period;
        // only a rising edge resets the heads, and the held reset freezes everything else.
        if (previousReset <= 0.15f) counter = period;
        if (RisingEdge(previousReset, reset)) HeadReset();
        previousClock = clock;
        previousReset = reset;
        return;
    }
    bool recompute = true;
    if (clockIn->numCables == 0) {
        clockGlide.Step();
        const float rate = (float)clockGlide[0];
        phaseIncrement = rateScale * rate * rate;
        phase += phaseIncrement;
        if (phase >= 1.f) {
            // Wraps to 0 rather than keeping the remainder, so each step starts its sub-pulses
            // from phase 0.
            phase = 0.f;
            Advance();
        }
    } else if (!RisingEdge(previousClock, clock)) {
        // Saturating keeps a long silence from overflowing the counter; the phase then passes 1
        // and the outputs hold.
        if (counter < INT_MAX) ++counter;
        phase += phaseIncrement;
        // Past the measured period the step waits for the next edge with its outputs held.
        recompute = phase < 1.f;
    } else {
        // The edge sample counts as 1 and each later sample adds one, so edges 100 samples apart
        // measure a period of 100 and an increment of 0.01.
        period = counter;
        counter = 1;
        phase = 0.f;
        phaseIncrement = 1.f / (float)period;
        Advance();
    }
    if (recompute) {
        lengthGlide.Step();
        const float length = (float)lengthGlide[0];
        float mix = 0.f;
        for (int k = 0; k < 4; ++k) {
            float v = 0.f;
            if (ratchets[k] > 0) {
                // Example: 3 ratchets at phase 0.5 give t 1.5, sub-pulse m 1 and u 0.5; with skip
                // 2 a swing of 0.2 lowers u to 0.3, still under a length of 0.5, so the gate is
                // high. A negative u keeps a swung sub-pulse low until it starts late.
                const float t = (float)ratchets[k] * phase;
                const int m = (int)t;
                float u = t - (float)m;
                if ((m + 1) % skip == 0) u -= swing;
                v = u >= 0.f && u <= length ? 1.f : 0.f;
            }
            outputs[k]->out = v;
            if (v == 1.f) mix = 1.f;
        }
        mixOut->out = mix;
    }
    previousClock = clock;
    previousReset = reset;
}

// The reset rewrites the heads, lights and outputs together: the audio thread must not see
// half of it.
void SB12RachetTrigSeq::LockedHeadReset() {
    Lock();
    HeadReset();
    Unlock();
}

void SB12RachetTrigSeq::ValueChanged(CControl* control) {
    // Layout changes and a press of Reset rewrite heads and lights under the lock; direction, skip
    // and swing are plain field updates.
    if (control == layoutSwitch) {
        LockedHeadReset();
    } else if (control == resetButton) {
        // The release would reset a second time.
        if (resetButton->getValue() >= 0.5f) LockedHeadReset();
    } else if (control == directionSwitch) {
        heads.SetDirection(1 + StepHeads::Position(directionSwitch->getValue()));
    } else if (control == skipKnob) {
        skip = (int)(skipKnob->steppedTarget * 4.f + 2.5f);
    } else if (control == swingKnob) {
        swing = swingKnob->getValue();
    } else if (control->isTypeOf("ModuleKnobEx")) {
        // A step knob edit lights that step while stopped, and selected remembers it so the next
        // edit darkens it.
        const int step = (int)(static_cast<ModuleKnobEx*>(control)->user & 15);
        if (Stopped())
            steplights::ShowEdited(heads, stepLights, selected.load(std::memory_order_relaxed),
                                   step);
        selected.store(step, std::memory_order_relaxed);
    }
}

void SB12RachetTrigSeq::CableConnected(PatchPoint* jack) {
    if (jack != clockIn || clockIn->numCables != 1) return;
    // The first measured period goes on in the internal clock's time; 1 / increment can be far
    // beyond the counter's range.
    const double samples = phaseIncrement > 0.f ? 1.0 / (double)phaseIncrement : (double)kIdle;
    // Example: an internal increment of 1e-5 starts the counter at 100000 samples; an increment of
    // 0 starts it at kIdle.
    counter = samples < (double)kIdle ? (int32_t)samples : kIdle;
}

void SB12RachetTrigSeq::CableDisconnected(PatchPoint* jack) {
    if (jack == clockIn && clockIn->numCables == 0) {
        // Setting smoothed to the knob's value lets the internal clock resume at the knob setting
        // rather than gliding from where it was left.
        clockKnob->smoothed = ValueOf(clockKnob);
        clockKnob->Touch();
    }
}

int SB12RachetTrigSeq::GetPresetSize() {
    // Four bytes past the controls hold the measured period as a 32-bit integer.
    return GetControlsValuesSize() + 4;
}

void SB12RachetTrigSeq::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer(buf, size, GetControlsValuesSize()).I32(period);
}

void SB12RachetTrigSeq::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    // Lights are cleared first because HeadReset darkens only the lights under the current heads.
    for (CMovieBitmapEx* light : stepLights) light->setValue(0.f);
    HeadReset();
    int32_t saved = period;
    if (preset::Reader(buf, size, GetControlsValuesSize()).I32(saved)) {
        // A period of 0 or less would divide by zero.
        counter = period = dsp::Clamp(saved, 1, kIdle);
        phaseIncrement = 1.f / (float)period;
    }
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
const panelart::Art kArt = {
    "SB12 Ratcheting Trigger Sequencer", "(16x1, 8x2, 4x4: Step x Track)", {}, {}};
}  // namespace

const panelart::Art& SB12RachetTrigSeq::PanelArt() {
    return kArt;
}
