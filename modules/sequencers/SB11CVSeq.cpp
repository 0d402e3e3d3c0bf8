/*
 * Runs a sixteen-knob step sequencer. On each rising clock edge, steplights::Advance moves the
 * heads, and each of the four outputs takes the CV of its head's step. The number of samples
 * between edges becomes the period that times the gate. Between edges, a still-gliding selected
 * knob keeps updating the outputs. The gate falls once ramp passes 0.95 of the length control.
 * With reset high or no clock cable, a rising reset edge resets the heads, and a moving selected
 * knob is previewed on every output. Presets store the period after the control values.
 */
#include "modules/sequencers/SB11CVSeq.h"

#include "framework/Clamp.h"
#include "modules/common/GateEdge.h"
#include "modules/common/PresetBytes.h"
#include "modules/sequencers/StepLights.h"

namespace {
const char* const kOutputLabels[4] = {"Out 1", "Out 2", "Out 3", "Out 4"};
}  // namespace

SB11CVSeq::SB11CVSeq(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                     const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    for (int i = 0; i < kSteps; ++i) {
        // The step knobs form four columns 48 px apart and four rows 43 px apart. user holds the
        // step index, which ValueChanged reads back.
        stepKnobs[i] = AddKnobEx(75 + 48 * (i % 4), 55 + 43 * (i / 4), nullptr, 0.f);
        stepKnobs[i]->user = i;
    }
    lengthKnob = AddKnob(27, 184, "Length", 0.5f);
    transposeKnob = AddSteppedKnob(27, 227, "Transpose", 0.5f, shared::kKnobStep13b);
    for (int i = 0; i < kSteps; ++i)
        stepLights[i] = AddLight(93 + 48 * (i % 4), 38 + 43 * (i / 4), nullptr, shared::kLedBlue);
    for (int k = 0; k < 4; ++k) outputs[k] = AddOutput(259, 58 + 43 * k, kOutputLabels[k]);
    gateOut = AddOutput(259, 230, "Gate Out");
    clockIn = AddInput(29, 58, "Clock In");
    resetIn = AddInput(29, 101, "Reset In");
    lengthIn = AddInput(29, 144, "Length CV");
    rangeSwitch = AddSwitch(75, 244, "1Oct / 3Oct / 5Oct", 3, 0.f);
    directionSwitch = AddSwitch(123, 244, "Forward / Rev. / Ping Pong", 3, 0.f);
    layoutSwitch = AddSwitch(219, 244, "16x1 / 8x2 / 4x4", 3, 0.f);
    quantiseSwitch = AddSwitch(171, 244, "Quantize On / Off", 2, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    lengthGlide.Watch({lengthKnob});
    UpdateScale();
    heads.SetDirection(1 + StepHeads::Position(directionSwitch->getValue()));
    HeadReset();
}

void SB11CVSeq::UpdateScale() {
    // Switch positions 0, 1 and 2 give 1, 3 and 5 octaves. For example, 3 octaves gives scale 0.3
    // and semitones 36.
    const int octaves = 1 + 2 * StepHeads::Position(rangeSwitch->getValue());
    scale = (float)octaves / 10.f;
    semitones = 12.f * (float)octaves;
    // Transpose is in units of 0.1 per octave, since 12 semitones / 120 = 0.1. A stepped target of
    // 0.5 gives (6 - 6) / 120 = 0.
    transpose = (transposeKnob->steppedTarget * 12.f - 6.f) / 120.f;
}

float SB11CVSeq::Cv(float x) const {
    // The cast truncates toward zero to a whole semitone, and each semitone is 1/120. For example,
    // x = 0.5 over 1 octave gives 6 semitones, which is 0.05.
    if (Quantised()) return (float)(int)(x * semitones) / 120.f + transpose;
    return scale * x + transpose;
}

float SB11CVSeq::StepCv(int step) const {
    const ModuleKnobEx* k = stepKnobs[step];
    // Quantised steps read the control value directly, so they never glide.
    return Cv(Quantised() ? ValueOf(k) : (float)k->smoothed);
}

void SB11CVSeq::HeadReset() {
    steplights::ResetHeads(heads, stepLights, StepHeads::Position(layoutSwitch->getValue()));
    for (int k = 0; k < 4; ++k) {
        ModuleKnobEx* knob = stepKnobs[heads.head[k]];
        // Snapping the smoothed value to the control value makes each output start exactly on its
        // step, with no glide.
        knob->smoothed = knob->getValue();
        outputs[k]->out = StepCv(heads.head[k]);
    }
    gateOut->out = 0.f;
}

void SB11CVSeq::PreviewSelected() {
    const float cv = StepCv(selected.load(std::memory_order_relaxed));
    for (PatchPoint* o : outputs) o->out = cv;
}

void SB11CVSeq::ProcessSample() {
    lengthGlide.Step();
    const float clock = GateValue(clockIn->in);
    const float reset = GateValue(resetIn->in);
    ModuleKnobEx* glide = stepKnobs[selected.load(std::memory_order_relaxed)];
    if (reset <= 0.15f && clockIn->numCables > 0) {
        if (!RisingEdge(previousClock, clock)) {
            if (!SmoothStepSettled(glide))
                for (int k = 0; k < 4; ++k) outputs[k]->out = StepCv(heads.head[k]);
            // Saturates at INT_MAX, so a stopped clock cannot overflow the count.
            if (counter < INT_MAX) ++counter;
            // The length is the CV plus the smoothed knob, clamped to 0..1.
            const float length =
                dsp::Clamp(GateValue(lengthIn->in) + (float)lengthGlide[0], 0.f, 1.f);
            // For example, with a period of 100 samples the increment is 0.01. At a length of 0.5,
            // ramp stays below 0.475 for 48 samples, so the gate stays high about that long.
            if (ramp < 0.95f * length) {
                // ramp is exactly 0 only on the first sample after an edge. A gate that was high
                // at the edge is cleared there and rises again here, which leaves a one-sample gap
                // between back-to-back gates.
                if (ramp == 0.f) gateOut->out = 1.f;
                ramp += rampIncrement;
            } else {
                gateOut->out = 0.f;
            }
        } else {
            steplights::Advance(heads, stepLights, StepHeads::Position(ValueOf(layoutSwitch)));
            for (int k = 0; k < 4; ++k) {
                ModuleKnobEx* knob = stepKnobs[heads.head[k]];
                // An unquantised step jumps straight to its new knob value instead of gliding from
                // the previous step.
                if (!Quantised()) knob->smoothed = ValueOf(knob);
                outputs[k]->out = StepCv(heads.head[k]);
            }
            // The period is the number of samples since the last edge, and it sets the ramp rate
            // for the new gate.
            period = counter;
            counter = 1;
            rampIncrement = 1.f / (float)period;
            // A gate still high from the previous step is dropped here and restarted on the next
            // sample.
            gateOut->out = gateOut->out >= 1.f ? 0.f : 1.f;
            ramp = 0.f;
        }
    } else {
        if (reset > 0.15f) {
            // When reset is entered, counter is set to the period.
            if (previousReset <= 0.15f) counter = period;
            if (RisingEdge(previousReset, reset)) HeadReset();
        }
        // While stopped, a gliding selected knob sets every output to its step's CV.
        if (!SmoothStepSettled(glide)) PreviewSelected();
    }
    previousClock = clock;
    previousReset = reset;
}

// The reset rewrites the heads, lights and outputs together: the audio thread must not see
// half of it.
void SB11CVSeq::LockedHeadReset() {
    Lock();
    HeadReset();
    Unlock();
}

void SB11CVSeq::ValueChanged(CControl* control) {
    if (control == transposeKnob || control == rangeSwitch || control == quantiseSwitch) {
        UpdateScale();
        if (Stopped()) PreviewSelected();
    } else if (control == layoutSwitch) {
        LockedHeadReset();
    } else if (control == directionSwitch) {
        heads.SetDirection(1 + StepHeads::Position(directionSwitch->getValue()));
    } else if (control->isTypeOf("ModuleKnobEx")) {
        // The low four bits of user hold the step index set in the constructor.
        const int step = (int)(static_cast<ModuleKnobEx*>(control)->user & 15);
        // While running, turning a knob only selects its step. When stopped, the step lights also
        // show which step is being edited.
        if (IsRunning()) {
            selected.store(step, std::memory_order_relaxed);
            return;
        }
        steplights::ShowEdited(heads, stepLights, selected.load(std::memory_order_relaxed), step);
        selected.store(step, std::memory_order_relaxed);
    }
}

int SB11CVSeq::GetPresetSize() {
    // The four extra bytes hold the period, written after the control values.
    return GetControlsValuesSize() + 4;
}

void SB11CVSeq::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer(buf, size, GetControlsValuesSize()).I32(period);
}

void SB11CVSeq::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    for (CMovieBitmapEx* light : stepLights) light->setValue(0.f);
    HeadReset();
    int32_t saved = period;
    // Only presets with a version above 1000 carry the period. Without one, period keeps its
    // current value.
    if (version > 1000 && preset::Reader(buf, size, GetControlsValuesSize()).I32(saved)) {
        // A period of 0 or less would divide by zero in the gate timer.
        counter = period = dsp::Clamp(saved, 1, kIdle);
        rampIncrement = 1.f / (float)period;
    }
    ramp = kNoGate;
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
const panelart::Art kArt = {
    "SB11 Control Voltage Sequencer", "(16x1, 8x2, 4x4: Step x Track)", {}, {}};
}  // namespace

const panelart::Art& SB11CVSeq::PanelArt() {
    return kArt;
}
