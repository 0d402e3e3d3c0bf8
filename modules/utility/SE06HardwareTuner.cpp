/*
 * Puts SE06Dsp behind a panel. Each sample the three inputs feed Process, the two outputs go to
 * the Note Outs, and only the lights whose bits Process returns are redrawn. The Tune buttons
 * start a step under the module lock, and the source switch sets the mode. Presets append the
 * fits, four tables, measured frequency and table offset after the control values, in one fixed
 * order that LoadPreset reads back according to the stored version.
 */
#include "modules/utility/SE06HardwareTuner.h"

#include "modules/common/PresetBytes.h"

SE06HardwareTuner::SE06HardwareTuner(const catalogue::Entry& entry, CFrame* frame,
                                     CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    noteOut[0] = AddOutput(72, 84, "Note Out");
    noteOut[1] = AddOutput(72, 196, "Note Out");
    noteIn[0] = AddInput(22, 84, "Note In");
    noteIn[1] = AddInput(22, 196, "Note In");
    vcoIn = AddInput(22, 127, "VCO In");
    tuneOut = AddButton(71, 126, "Tune Out", shared::kButtonRed);
    tuneIn = AddButton(71, 238, "Tune In", shared::kButtonRed);
    tuning[0] = AddLight(10, 49, "Tuning", shared::kLedRed);
    tuning[1] = AddLight(10, 161, "Tuning", shared::kLedRed);
    tuned[0] = AddLight(57, 49, "Tuned", shared::kLedBlue);
    tuned[1] = AddLight(57, 161, "Tuned", shared::kLedBlue);
    source = AddSwitch(22, 238, "VCO / +V / 261.6Hz", 3, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // Passes the base's current sampleRate, so the tuner's blink, press and settle counts exist
    // before the first sample.
    SetSampleRate(sampleRate);
}

void SE06HardwareTuner::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    dsp.SetRate((double)sampleRate);
}

void SE06HardwareTuner::ShowLights(unsigned changed) {
    // The order must match SE06Dsp's Light enum: Tuning 1, Tuning 2, Tuned 1, Tuned 2.
    CMovieBitmapEx* lights[SE06Dsp::kLights] = {tuning[0], tuning[1], tuned[0], tuned[1]};
    for (int k = 0; k < SE06Dsp::kLights; ++k)
        if (changed & (1u << k)) lights[k]->setValue(dsp.light[k]);
}

void SE06HardwareTuner::ValueChanged(CControl* control) {
    // A start rewrites the tables' working state that the audio thread walks.
    Lock();
    if (control == source) {
        dsp.SetSwitch(source->getValue());
    } else if (!loading && (control == tuneOut || control == tuneIn)) {
        // Only a press (value 1) starts a step. For step 1, whether Note Out 1 has a cable decides
        // whether it only measures a frequency, outside the 261.6Hz mode.
        const bool started =
            control->getValue() == 1.f &&
            (control == tuneOut ? dsp.StartStep1(noteOut[0]->numCables > 0) : dsp.StartStep2());
        if (started) {
            // (1 << 4) - 1 = 15 redraws all four lights.
            ShowLights((1u << SE06Dsp::kLights) - 1);
            // A start sets the first control value in dsp.out, and it is copied to the jacks right
            // away.
            noteOut[0]->out = dsp.out[0];
            noteOut[1]->out = dsp.out[1];
        }
    }
    Unlock();
}

void SE06HardwareTuner::ProcessSample() {
    const unsigned changed =
        dsp.Process(noteIn[0]->in, noteIn[1]->in, vcoIn->in, noteOut[1]->numCables > 0);
    noteOut[0]->out = dsp.out[0];
    noteOut[1]->out = dsp.out[1];
    if (changed) ShowLights(changed);
}

int SE06HardwareTuner::GetPresetSize() {
    return GetControlsValuesSize() + kStateSize;
}

void SE06HardwareTuner::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    // Writing begins after the control values the base wrote.
    preset::Writer w(buf, size, GetControlsValuesSize());
    // The order here must stay the same as in LoadPreset, field for field.
    w.F64(dsp.o1);
    w.F64(dsp.g1);
    for (double v : dsp.a) w.F64(v);
    for (double v : dsp.c) w.F64(v);
    for (double v : dsp.b) w.F64(v);
    for (double v : dsp.d) w.F64(v);
    w.F64(dsp.o2);
    w.F64(dsp.g2);
    w.F64(dsp.fm);
    w.I32(dsp.h);
}

void SE06HardwareTuner::LoadPreset(void* buf, int size, int version) {
    // A button stored as pressed starts nothing.
    loading = true;
    BuiltInModule::LoadPreset(buf, size, version);
    loading = false;
    preset::Reader r(buf, size, GetControlsValuesSize());
    // Version 1001 adds the fits and tables, and 1002 adds the measured frequency and offset.
    // Older patches keep the values set at construction.
    if (version >= 1001) {
        r.F64(dsp.o1);
        r.F64(dsp.g1);
        for (double& v : dsp.a) r.F64(v);
        for (double& v : dsp.c) r.F64(v);
        for (double& v : dsp.b) r.F64(v);
        for (double& v : dsp.d) r.F64(v);
        r.F64(dsp.o2);
        r.F64(dsp.g2);
    }
    if (version >= 1002) {
        r.F64(dsp.fm);
        // Goes through int32_t so the stored field is always 32 bits wide.
        int32_t h = dsp.h;
        r.I32(h);
        dsp.h = h;
    }
    // The lights as the base restored them. Restored turns off both Tuning lights and replaces
    // unusable numbers, so all four lights are redrawn.
    const float lights[SE06Dsp::kLights] = {tuning[0]->getValue(), tuning[1]->getValue(),
                                            tuned[0]->getValue(), tuned[1]->getValue()};
    dsp.Restored(lights);
    ShowLights((1u << SE06Dsp::kLights) - 1);
    // Sets the tuner's mode from the switch position just restored.
    dsp.SetSwitch(source->getValue());
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// The lights' names beside them, the step headings and the legend of the frames drawn around
// the jacks that go to or come from the hardware.
const panelart::Text kTexts[] = {{48, 34, "Step 1"},      {31, 49, "Tuning"},  {78, 49, "Tuned"},
                                 {48, 146, "Step 2"},     {31, 161, "Tuning"}, {78, 161, "Tuned"},
                                 {54, 272, "To Hardware"}};
// A unit square traced back to its first corner. Each drawing below gives it a position and size:
// three around jacks, one beside the legend.
const panelart::Point kFrame[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
const panelart::Drawing kDrawings[] = {{72, 84, 26, 26, kFrame},
                                       {22, 127, 26, 26, kFrame},
                                       {22, 196, 26, 26, kFrame},
                                       {20, 272, 8, 8, kFrame}};
const panelart::Art kArt = {"SE06 HwT", "Hardware Tuner", kTexts, kDrawings};
}  // namespace

const panelart::Art& SE06HardwareTuner::PanelArt() {
    return kArt;
}
