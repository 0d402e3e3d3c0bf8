#include "modules/sources/S304VCO.h"

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/Phase.h"
#include "modules/common/Pitch.h"
#include "modules/common/PolyBlep.h"
#include "modules/common/PresetBytes.h"

namespace {
// The CV range the pitch bounds allow, in CV units (0.1 per octave).
constexpr float kLowestCv = dsp::kLowestOctave / 10.f;
constexpr float kHighestCv = dsp::kHighestOctave / 10.f;
}  // namespace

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

void S304VCO::UpdateDetune(float cv) {
    const float d = (float)detune->smoothed;
    detuneOut->out = cv + 0.2f * d * d;
}

void S304VCO::ProcessSample() {
    // Tune and linear FM, rebuilt every sample from the stored base frequency. The knobs are
    // stepped only while one of them may move.
    // The knob terms of both are kept between samples, since they move only with the knobs.
    const bool mayMove = knobWatch.MayMove();
    if (mayMove) {
        tuneFactor = TuneFactor((float)SmoothStep(tune));
        const float fmV = (float)SmoothStep(linFm);
        fmScale = fmV * fmV * fmV * 7000.f;
    }
    const float fmHz = fmScale * linFmIn->in;

    // The detune power only while the knob glides.
    // dsp::Clamp as a maximum and a minimum, without a branch: NaN lands on the lower bound
    // as there, and both bounds are nonzero, so no sign of zero is lost.
    float cv = cvIn->in;
    cv = cv > kLowestCv ? cv : kLowestCv;
    cv = cv < kHighestCv ? cv : kHighestCv;
    if (mayMove) {
        const bool detuneSettled = SmoothStepSettled(detune);
        if (!detuneSettled) GlideDetune(cv);
        if (!detuneSettled || (double)ValueOf(tune) != tune->smoothed ||
            (double)ValueOf(linFm) != linFm->smoothed)
            knobWatch.KeepStepping();
    }

    // The exponential only when the CV changes.
    if (cv != pitchCache) SetPitch(cv);
    const float f = baseFrequency * tuneFactor + fmHz;
    // NaN (a broken FM input) never equals the kept frequency: the update lands it on 0 Hz.
    if (f != increments.frequency) UpdateIncrements(f);
    const float sign = increments.sign, d1 = increments.d1, d2 = increments.d2;

    // The two sawtooths, each with its own polynomial band-limited step.
    phase1 = dsp::WrapUnit(phase1 + d1);
    phase2 = dsp::WrapUnit(phase2 + d2);
    const float s1 = sign * dsp::PolyBlepSaw(phase1, d1);
    const float s2 = sign * dsp::PolyBlepSaw(phase2, d2);
    sawOut->out = s1 + s2;

    // Each square is a saw minus its copy half a cycle later.
    if (pulseWanted) {
        const float h1 = sign * dsp::PolyBlepSaw(dsp::WrapUnit(phase1 + 0.5f), d1);
        const float h2 = sign * dsp::PolyBlepSaw(dsp::WrapUnit(phase2 + 0.5f), d2);
        pulseOut->out = (s1 - h1) + (s2 - h2);
    }
}

void S304VCO::SetPitch(float cv) {
    baseFrequency = dsp::OctavesToHz(cv * 10.f);
    pitchCache = cv;
    UpdateDetune(cv);
}

void S304VCO::GlideDetune(float cv) {
    UpdateDetune(cv);
    const float d = (float)detune->smoothed;
    detuneRatio = (float)std::exp2((double)(d * d));
    increments.frequency = NAN;
}

void S304VCO::UpdateIncrements(float f) {
    increments.frequency = f;
    // Through zero: run forward at |F| with inverted outputs. NaN (a broken FM input) lands
    // on 0 Hz.
    increments.sign = f >= 0.f ? 1.f : -1.f;
    const float sr = sampleRate >= 1.f ? sampleRate : 1.f;
    increments.d1 = dsp::Clamp(std::fabs(f), 0.f, sr * 0.5f) / sr;
    const float d2 = increments.d1 * detuneRatio;
    increments.d2 = d2 > 0.5f ? 0.5f : d2;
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
