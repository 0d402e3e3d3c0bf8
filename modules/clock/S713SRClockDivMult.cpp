/*
 * Wraps S713Dsp in a four-channel panel. The ratio knobs, mode switches, swing knobs and unswing
 * switch write each channel's settings into core. ProcessSample runs core once per sample and then
 * routes channel c to output (k + c) & 3, where k is the current rotation, with a matching red LED
 * per channel. Unplugging the clock discards the measured period. Presets store the period, the
 * counter and every channel's state after the control values.
 */
#include "modules/clock/S713SRClockDivMult.h"

#include "modules/common/PresetBytes.h"

namespace {
// These labels give each knob's range of N, which is (i + 1) × 1 .. 7 for channel i.
const char* const kRatioLabels[S713Dsp::kChannels] = {"1-7", "2-14", "3-21", "4-28"};
const char* const kOutputLabels[S713Dsp::kChannels] = {"Out1", "Out2", "Out3", "Out4"};
}  // namespace

S713SRClockDivMult::S713SRClockDivMult(const catalogue::Entry& entry, CFrame* frame,
                                       CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    rotateKnob = AddKnob(125, 58, "Rotate", 0.f);
    for (int i = 0; i < kChannels; ++i)
        ratioKnobs[i] = AddSteppedKnob(25, 108 + 43 * i, kRatioLabels[i], 0.f, shared::kKnobStep7);
    for (int i = 0; i < kChannels; ++i)
        swingKnobs[i] = AddKnob(99, 109 + 43 * i, "Swing", 0.f, shared::kKnobSmall);
    clockIn = AddInput(17, 61, "Clk In");
    resetIn = AddInput(50, 61, "Rst In");
    rotateIn = AddInput(83, 61, "Rotate CV");
    for (int j = 0; j < kChannels; ++j) outputs[j] = AddOutput(174, 113 + 43 * j, kOutputLabels[j]);
    for (int i = 0; i < kChannels; ++i)
        modeSwitches[i] = AddSwitch(66, 111 + 43 * i, "Div / Mult", 2, 0.f);
    unswingSwitch = AddSwitch(166, 59, "Unswing / Off", 2, 0.f);
    for (int i = 0; i < kChannels; ++i)
        levelLights[i] = AddLight(124, 111 + 43 * i, nullptr, shared::kLedBlue);
    for (int i = 0; i < kChannels; ++i)
        for (int j = 0; j < kChannels; ++j)
            rotateLights[i][j] = AddLight(140, 100 + 43 * i + 8 * j, nullptr, shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // Forcing the update sets every channel's N and mode even when N already matches core's
    // initial 1.
    for (int i = 0; i < kChannels; ++i) UpdateRatio(i, true);
    // Unswing is on while the switch is in its lower position.
    core.unswing = unswingSwitch->getValue() < 0.5f;
    ResetChannels();
}

// N grows with the channel: channel i steps through (i + 1) * 1 .. 7.
void S713SRClockDivMult::UpdateRatio(int c, bool force) {
    ModuleKnob* k = ratioKnobs[c];
    // Truncating target × 6 + 1.5 rounds to the nearest step plus one. For example, a target of
    // 0.5 on channel 2 gives 4 × 3 = 12, and the top step on channel 3 gives 7 × 4 = 28, which is
    // kMaxN.
    const uint32_t n = (uint32_t)(k->steppedTarget * 6.f + 1.5f) * (uint32_t)(c + 1);
    if (!force && n == core.channels[c].n) return;
    // N, ratio and increment go together: the audio thread must not see half of them.
    Lock();
    // A switch value of 0.5 or more selects multiply.
    core.SetRatio(c, n, modeSwitches[c]->getValue() >= 0.5f);
    Unlock();
}

void S713SRClockDivMult::ResetChannels() {
    core.ResetChannels();
    for (int j = 0; j < kChannels; ++j) {
        outputs[j]->out = 0.f;
        levelLights[j]->setValue(0.f);
    }
}

void S713SRClockDivMult::ShowRotation(int k) {
    // shownRotation lets ProcessSample rewrite these 16 LEDs only when the rotation changes.
    shownRotation = k;
    for (int c = 0; c < kChannels; ++c)
        for (int j = 0; j < kChannels; ++j)
            SetLight(rotateLights[c][j], j == ((k + c) & 3) ? 1.f : 0.f);
}

void S713SRClockDivMult::ProcessSample() {
    // While reset holds, the level LEDs keep their state, and the outputs below still carry the
    // held values.
    if (core.Process(clockIn->in, resetIn->in)) {
        for (int c = 0; c < kChannels; ++c) {
            const float v = core.channels[c].value;
            // The comparison skips SetLight when the LED already shows the value.
            if (ValueOf(levelLights[c]) != v) SetLight(levelLights[c], v);
        }
    }
    const int k = S713Dsp::Rotation(ValueOf(rotateKnob), rotateIn->in, rotateCv);
    // Masking with & 3 wraps the jack index; for example, k = 3 and c = 2 feed Out2, at index 1.
    for (int c = 0; c < kChannels; ++c) outputs[(k + c) & 3]->out = core.channels[c].value;
    if (k != shownRotation) ShowRotation(k);
}

void S713SRClockDivMult::ValueChanged(CControl* control) {
    for (int c = 0; c < kChannels; ++c) {
        if (control == ratioKnobs[c]) {
            // The stepped target is updated first, so UpdateRatio reads the knob's new step.
            ratioKnobs[c]->UpdateSteppedTarget();
            UpdateRatio(c, false);
            return;
        }
        if (control == modeSwitches[c]) {
            UpdateRatio(c, true);
            return;
        }
        // The swing knobs do not return. Every control other than a ratio knob or mode switch
        // reaches the unswing read below.
        if (control == swingKnobs[c]) core.swing[c] = swingKnobs[c]->getValue();
    }
    core.unswing = unswingSwitch->getValue() < 0.5f;
}

void S713SRClockDivMult::CableConnected(PatchPoint*) {
    // The result depends only on the cable count of the rotate CV jack, whichever jack was
    // connected.
    rotateCv = rotateIn->numCables > 0;
}

void S713SRClockDivMult::CableDisconnected(PatchPoint* jack) {
    if (jack == clockIn) {
        // After Forget the period is kIdle, so increments computed from it stay near zero until
        // two new edges have been measured.
        core.Forget();
        ResetChannels();
        return;
    }
    rotateCv = rotateIn->numCables > 0;
}

int S713SRClockDivMult::GetPresetSize() {
    // The writes below take 8 bytes plus 17 per channel, 76 in all, and kSavedBytes has to cover
    // them.
    return GetControlsValuesSize() + kSavedBytes;
}

void S713SRClockDivMult::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer w(buf, size, GetControlsValuesSize());
    // This field order is the order in which LoadPreset reads them back.
    w.I32(core.period);
    w.I32(core.counter);
    for (const S713Dsp::Channel& ch : core.channels) {
        w.F32(ch.phase);
        w.F32(ch.increment);
        w.F32(ch.value);
        w.I32((int32_t)ch.count);
        w.U8(ch.level ? 1 : 0);
    }
}

void S713SRClockDivMult::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    // The swing knobs have just been restored, so their values are copied into core here.
    for (int c = 0; c < kChannels; ++c) core.swing[c] = swingKnobs[c]->getValue();
    preset::Reader r(buf, size, GetControlsValuesSize());
    // Each field starts from the current state, which stays in place for any field the reader
    // leaves untouched.
    int32_t period = core.period, counter = core.counter;
    r.I32(period);
    r.I32(counter);
    // RestoreCounters clamps the period to at least 1, so the division by the period in Process
    // never sees zero.
    core.RestoreCounters(period, counter);
    for (int c = 0; c < kChannels; ++c) {
        const S713Dsp::Channel& ch = core.channels[c];
        float phase = ch.phase, increment = ch.increment, value = ch.value;
        int32_t count = (int32_t)ch.count;
        uint8_t level = ch.level;
        r.F32(phase);
        r.F32(increment);
        r.F32(value);
        r.I32(count);
        r.U8(level);
        // Restore brings each field into a range that the channel's state machine can leave.
        core.Restore(c, phase, increment, value, (uint32_t)count, level != 0);
    }
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
const panelart::Art kArt = {"S713", "S/R Clock Div / Mult", {}, {}};
}  // namespace

const panelart::Art& S713SRClockDivMult::PanelArt() {
    return kArt;
}
