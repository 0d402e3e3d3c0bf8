/*
 * Divides the rising edges at the clock input into six square waves, where output k completes one
 * period every 2 × (k + 2) edges, and mirrors each output on an LED. ProcessSample keeps one
 * countdown per output. ResetDividers reloads all six countdowns when the reset input rises. The
 * preset stores the countdowns after the control values. The constructor creates the jacks and
 * LEDs before ResetDividers, because ResetDividers writes through those pointers.
 */
#include "modules/clock/S702ResetClockDiv.h"

#include "modules/common/GateEdge.h"
#include "modules/common/PresetBytes.h"

namespace {
// Entry k labels the output whose divisor is k + 2.
const char* const kOutputLabels[S702ResetClockDiv::kOutputs] = {"/2", "/3", "/4", "/5", "/6", "/7"};
const char* const kLightLabels[S702ResetClockDiv::kOutputs] = {"/2 light", "/3 light", "/4 light",
                                                               "/5 light", "/6 light", "/7 light"};
}  // namespace

S702ResetClockDiv::S702ResetClockDiv(const catalogue::Entry& entry, CFrame* frame,
                                     CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    clockIn = AddInput(31, 40, "Clk In");
    resetIn = AddInput(31, 71, "Rst In");
    for (int k = 0; k < kOutputs; ++k) outputs[k] = AddOutput(31, 107 + 31 * k, kOutputLabels[k]);
    for (int k = 0; k < kOutputs; ++k)
        lights[k] = AddLight(9, 105 + 31 * k, kLightLabels[k], shared::kLedBlue);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // The counters have no initializer, so they must be set here before ProcessSample first
    // decrements them.
    ResetDividers();
}

// Every output low, each counter halfway so its output rises after d edges.
void S702ResetClockDiv::ResetDividers() {
    for (int k = 0; k < kOutputs; ++k) {
        counters[k] = Divisor(k);
        outputs[k]->out = 0.f;
        lights[k]->setValue(0.f);
    }
}

void S702ResetClockDiv::ProcessSample() {
    const float reset = GateValue(resetIn->in);
    const float clock = GateValue(clockIn->in);
    if (IsHigh(reset)) {
        // Only the reset's rising edge reloads the counters; holding reset high does nothing more,
        // but it still blocks clock edges below.
        if (IsLow(previousReset)) ResetDividers();
    } else if (reset <= 0.15f && RisingEdge(previousClock, clock)) {
        // Edges while the reset is still falling through the band are ignored.
        for (int k = 0; k < kOutputs; ++k) {
            const int32_t d = Divisor(k);
            // Trace for d = 2, starting from the reset value 2: edge 1 gives 1, edge 2 gives 0 and
            // goes high, edge 4 reaches 2 and goes low, edge 6 reaches 0 and goes high. That makes
            // a period of four edges, high for two.
            if (--counters[k] <= 0) {
                outputs[k]->out = 1.f;
                SetLight(lights[k], 1.f);
                // Reloading to 2d leaves d edges until the counter equals d (low) and d more until
                // it reaches 0 (high).
                counters[k] = 2 * d;
            } else if (counters[k] == d) {
                outputs[k]->out = 0.f;
                SetLight(lights[k], 0.f);
            }
        }
    }
    // Both previous values are stored even while reset is high, so a clock that stays high across
    // the reset's release is not counted as an edge.
    previousReset = reset;
    previousClock = clock;
}

int S702ResetClockDiv::GetPresetSize() {
    // Four bytes for each of the six counters follow the control values.
    return GetControlsValuesSize() + 4 * kOutputs;
}

void S702ResetClockDiv::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer w(buf, size, GetControlsValuesSize());
    for (int32_t c : counters) w.I32(c);
}

void S702ResetClockDiv::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    preset::Reader r(buf, size, GetControlsValuesSize());
    for (int k = 0; k < kOutputs; ++k) {
        int32_t saved = 0;
        // A preset that ends early stops here, and the remaining counters keep their current
        // values.
        if (!r.I32(saved)) break;
        // A counter outside 1 .. 2d would never count down to a change again.
        counters[k] = saved >= 1 && saved <= 2 * Divisor(k) ? saved : Divisor(k);
    }
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
const panelart::Art kArt = {"S702", "Rst Clk Div", {}, {}};
}  // namespace

const panelart::Art& S702ResetClockDiv::PanelArt() {
    return kArt;
}
