#include "modules/sources/S304VCO.h"

#include <cmath>

#include "modules/common/PresetBytes.h"

S304VCO::S304VCO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    linFm = AddKnob(36, 116, "Lin FM", 0.f);
    tune = AddKnob(36, 61, "Tune", 0.5f, shared::kKnobBig);
    tune->setZoomFactor(12.f);
    detune = AddKnob(18, 202, "Detune", 0.1f, shared::kKnobSmall);
    cvIn = AddInput(19, 162, "CV");
    linFmIn = AddInput(53, 162, "Lin FM");
    detuneOut = AddOutput(53, 205, "Dtn out");
    sawOut = AddOutput(19, 251, "saw");
    pulseOut = AddOutput(53, 251, "pulse");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobWatch.Watch(tune);
    knobWatch.Watch(linFm);
    knobWatch.Watch(detune);
    const float d = (float)detune->smoothed;
    detuneRatio = (float)std::exp2((double)(d * d));
}

void S304VCO::ProcessSample() {
    const float cv = ClampCv(cvIn->in);
    // The knobs are stepped only while one of them may move; their terms are kept between
    // samples, since they move only with the knobs.
    if (KnobsMayMove() && StepKnobs()) detuneOut->out = DetuneOut(cv);
    // Tune and linear FM, rebuilt every sample from the stored base frequency.
    const float fmHz = fmScale * linFmIn->in;
    // The exponential only when the CV changes.
    if (cv != pitchCache) SetPitch(cv);
    const float f = baseFrequency * tuneFactor + fmHz;
    // NaN (a broken FM input) never equals the kept frequency: the update lands it on 0 Hz.
    if (f != increments.frequency) UpdateIncrements(f);
    if (pulseWanted) {
        float pulse;
        sawOut->out = Saws(phase1, phase2, increments, &pulse);
        pulseOut->out = pulse;
    } else {
        sawOut->out = Saws(phase1, phase2, increments, nullptr);
    }
}

bool S304VCO::StepKnobs() {
    tuneFactor = TuneFactor((float)SmoothStep(tune));
    const float fmV = (float)SmoothStep(linFm);
    fmScale = fmV * fmV * fmV * 7000.f;
    // The detune power only while the knob glides.
    const bool detuneSettled = SmoothStepSettled(detune);
    if (!detuneSettled) {
        const float d = (float)detune->smoothed;
        detuneRatio = (float)std::exp2((double)(d * d));
        increments.frequency = NAN;
    }
    if (!detuneSettled || (double)ValueOf(tune) != tune->smoothed ||
        (double)ValueOf(linFm) != linFm->smoothed)
        knobWatch.KeepStepping();
    return !detuneSettled;
}

void S304VCO::SetPitch(float cv) {
    baseFrequency = BaseFrequency(cv);
    pitchCache = cv;
    detuneOut->out = DetuneOut(cv);
}

void S304VCO::UpdateIncrements(float f) {
    SetIncrements(increments, f, sampleRate, detuneRatio);
}

void S304VCO::CableConnected(PatchPoint*) {
    pulseWanted = pulseOut->numCables > 0;
}

void S304VCO::CableDisconnected(PatchPoint* jack) {
    CableConnected(jack);
}

void S304VCO::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    increments.frequency = NAN;
}

int S304VCO::GetPresetSize() {
    return GetControlsValuesSize() + 8;
}

void S304VCO::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer out(buf, size, GetControlsValuesSize());
    out.F32(phase1);
    out.F32(phase2);
}

void S304VCO::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    preset::Reader in(buf, size, GetControlsValuesSize());
    float phase;
    if (in.F32(phase)) phase1 = dsp::SavedPhase(phase, 1.f);
    if (in.F32(phase)) phase2 = dsp::SavedPhase(phase, 1.f);
    pitchCache = -1000.f;
    const float d = (float)detune->smoothed;
    detuneRatio = (float)std::exp2((double)(d * d));
    increments.frequency = NAN;
    if (version < 1001) {
        // The earlier law was 18000 v^2 Hz per unit of Lin FM input; the present one 7000 v^3.
        const double v = dsp::Clamp(linFm->getValue(), 0.f, 1.f);
        const float converted = (float)std::cbrt(2.5714285714285716 * v * v);
        linFm->setValue(converted < 1.f ? converted : 1.f);
        linFm->Settle();
    }
}
