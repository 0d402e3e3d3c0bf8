#include "modules/clock/S703ClockDiv.h"

#include "modules/common/PresetBytes.h"

namespace {
const char* const kOutputLabels[S703Dsp::kOutputs] = {"/2n", "/4n", "/8n", "/16n", "/32n", "/64n"};
const char* const kLightLabels[S703Dsp::kOutputs] = {"/2n light",  "/4n light",  "/8n light",
                                                     "/16n light", "/32n light", "/64n light"};
}  // namespace

S703ClockDiv::S703ClockDiv(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                           const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    clockIn = AddInput(31, 40, "Clk In");
    factorKnob = AddSteppedKnob(30, 74, "n", 0.f, shared::kKnobStep5);
    for (int k = 0; k < S703Dsp::kOutputs; ++k)
        outputs[k] = AddOutput(31, 107 + 31 * k, kOutputLabels[k]);
    for (int k = 0; k < S703Dsp::kOutputs; ++k)
        lights[k] = AddLight(9, 105 + 31 * k, kLightLabels[k], shared::kLedBlue);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    ResetDividers(1);
}

// All counters to a full period and every output and LED low.
void S703ClockDiv::ResetDividers(int n) {
    core.Reset(n);
    for (int k = 0; k < S703Dsp::kOutputs; ++k) {
        outputs[k]->out = 0.f;
        lights[k]->setValue(0.f);
    }
}

void S703ClockDiv::ProcessSample() {
    const S703Dsp::Changes c = core.Process(clockIn->in);
    if (c.changed == 0) return;
    for (int k = 0; k < S703Dsp::kOutputs; ++k)
        if (c.changed & (1u << k)) {
            const float v = (c.high & (1u << k)) ? 1.f : 0.f;
            outputs[k]->out = v;
            SetLight(lights[k], v);
        }
}

void S703ClockDiv::ValueChanged(CControl* control) {
    if (control != factorKnob) return;
    // The stepped target is 0, 0.25 ... 1, so this is exact.
    const int n = (int)(factorKnob->steppedTarget * 4.f + 1.f);
    if (n == core.Factor()) return;
    // The reset rewrites all six counters: the audio thread must not see half of it.
    Lock();
    if (loading)
        core.SetFactor(n);
    else
        ResetDividers(n);
    Unlock();
}

int S703ClockDiv::GetPresetSize() {
    return GetControlsValuesSize() + 4 * S703Dsp::kOutputs;
}

void S703ClockDiv::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer w(buf, size, GetControlsValuesSize());
    for (int k = 0; k < S703Dsp::kOutputs; ++k) w.I32(core.Counter(k));
}

void S703ClockDiv::LoadPreset(void* buf, int size, int version) {
    loading = true;
    BuiltInModule::LoadPreset(buf, size, version);
    loading = false;
    // Version 1000 kept no counters: the dividers start again.
    if (version < 1001) {
        ResetDividers(core.Factor());
        return;
    }
    int32_t saved[S703Dsp::kOutputs] = {};
    preset::Reader r(buf, size, GetControlsValuesSize());
    for (int32_t& counter : saved) r.I32(counter);
    core.Restore(saved);
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// The n knob's five positions, from lower left over the top to lower right, pulled in where
// the panel's edge and Clk In leave no room on the knob's arc.
const panelart::Text kMarks[] = {
    {15, 93, "1"}, {7, 68, "2"}, {15, 55, "3"}, {45, 55, "4"}, {45, 93, "5"}};
const panelart::Art kArt = {"S703", "Clk Divider", kMarks, {}};
}  // namespace

const panelart::Art& S703ClockDiv::PanelArt() {
    return kArt;
}
