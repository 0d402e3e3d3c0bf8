/*
 * Builds the oscillator's panel and feeds S310Dsp one sample at a time from its jacks through
 * Sample. It also keeps the core's rate, band-limiting table step and cable flags in step with the
 * host, and saves both wave phases with the preset. The constructor sets the table step before the
 * first SetRate. SetSampleRate reapplies mode 1 because that step depends on the oversampling
 * ratio.
 */
#include "modules/sources/S310VCO.h"

#include <cmath>

#include "modules/common/Phase.h"
#include "modules/common/PresetBytes.h"

S310VCO::S310VCO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    tune = AddKnob(32, 73, "Tune", 0.f);
    fm = AddKnob(32, 116, "FM", 0.f);
    pw = AddKnob(32, 159, "PW", 0.5f);
    ra = AddKnob(32, 202, "RA", 0.f);
    octave = AddSteppedKnob(52, 43, "Octave", 0.5f, shared::kKnobStep13);
    cvIn = AddInput(72, 76, "CV");
    fmIn = AddInput(72, 119, "FM CV");
    pwIn = AddInput(72, 162, "PW CV");
    raIn = AddInput(72, 205, "RA CV");
    trigIn = AddInput(103, 76, "Trig In");
    syncIn = AddInput(103, 119, "Sync");
    sawOut = AddOutput(17, 251, "saw");
    triangleOut = AddOutput(45, 251, "triangle");
    sineOut = AddOutput(74, 251, "sine");
    pulseOut = AddOutput(102, 251, "pulse");
    bendSwitch = AddSwitch(103, 161, "Hard / Bend", 2, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({tune, fm, pw, ra});
    octaveWatch.Watch(octave);
    bandlimitMode = 0;
    // The switch's starting position sets bend here; ValueChanged keeps it current afterwards.
    bend = bendSwitch->getValue() >= 1.f;
    core.SetTableStep(tableStep);
    UpdateRate();
}

void S310VCO::UpdateRate() {
    // The ratio is the oscillator rate over the host rate, for example 88200 / 44100 = 2, and 1
    // while the host rate is not above zero.
    core.SetRate(sampleRate, dawSampleRate > 0 ? sampleRate / dawSampleRate : 1.f);
}

void S310VCO::ProcessSample() {
    Sample(cvIn->in, fmIn->in, pwIn->in, raIn->in, trigIn->in, syncIn->in, sawOut->out,
           triangleOut->out, sineOut->out, pulseOut->out);
}

void S310VCO::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    // Mode 1 derives its step from the ratio, so a new rate needs a new step.
    if (bandlimitMode == 1) SetBandlimitMode(1);
    UpdateRate();
}

bool S310VCO::SetBandlimitMode(int mode) {
    bandlimitMode = mode;
    const float ratio = dawSampleRate > 0 ? sampleRate / dawSampleRate : 1.f;
    const bool oversampledNow = oversampled && ratio > 1.f;
    if (mode == 0 || !oversampledNow) {
        tableStep = dsp::MinBlep::kOversampling;
    } else if (mode == 1) {
        // Fewer table steps as the ratio grows: ratio 2 gives 8, ratio 3 gives trunc(5.33) = 5,
        // and a ratio above 16 gives 0, which becomes 1. Modes other than 0 and 1 while
        // oversampled leave the step unchanged.
        float step = std::trunc(16.f / ratio);
        tableStep = step >= 1.f ? (int)step : 1;
    }
    core.SetTableStep(tableStep);
    return true;
}

void S310VCO::ValueChanged(CControl* control) {
    if (control == octave) {
        octave->UpdateSteppedTarget();
    } else if (control == bendSwitch) {
        bend = bendSwitch->getValue() >= 1.f;
    }
}

void S310VCO::CableConnected(PatchPoint*) {
    // Every flag is read again from all jacks, so it does not matter which jack changed.
    cabled = {pwIn->numCables > 0,        syncIn->numCables > 0,  sawOut->numCables > 0,
              triangleOut->numCables > 0, sineOut->numCables > 0, pulseOut->numCables > 0};
}

void S310VCO::CableDisconnected(PatchPoint* jack) {
    CableConnected(jack);
    // Unplugging the trigger input returns the stepped octave to zero.
    if (jack == trigIn) core.octaveShift = 0;
}

int S310VCO::GetPresetSize() {
    // Two 4-byte phases, saw then pulse, follow the controls' values.
    return GetControlsValuesSize() + 8;
}

void S310VCO::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer out(buf, size, GetControlsValuesSize());
    out.F32(core.sawPhase);
    out.F32(core.pulsePhase);
}

void S310VCO::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    preset::Reader in(buf, size, GetControlsValuesSize());
    float phase;
    // + 0: a saved -0 or negative whole number comes back as +0, as it always has.
    if (in.F32(phase)) core.sawPhase = dsp::SavedPhase(phase, 1.f) + 0.f;
    if (in.F32(phase)) core.pulsePhase = dsp::SavedPhase(phase, 1.f) + 0.f;
    // Conversion example: old v = 0.5 gave 11 × 0.25 = 2.75 octaves; cbrt(1.375 × 0.25) ≈ 0.70,
    // and 8 × 0.70³ ≈ 2.75. An old v of 1 gives 1.11, which is capped at 1 (8 octaves).
    if (version < 1001) {
        // The earlier FM law was 11 v^2 octaves per unit of FM CV; the present one is 8 v^3.
        float v = fm->getValue();
        float converted = (float)std::cbrt(1.375 * (double)v * v);
        fm->setValue(converted < 1.f ? converted : 1.f);
        fm->Settle();
    }
}
