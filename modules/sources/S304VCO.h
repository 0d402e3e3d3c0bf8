// "S304 VCO": the light-weight oscillator. Two polyBLEP sawtooths, the second detuned above
// the first, summed into a saw output and, as each saw minus its half-cycle-shifted copy, into
// a square output. Exponential pitch with a wide tune knob; linear FM in hertz can drive the
// frequency through zero, which runs the oscillators at |F| with inverted outputs.
#pragma once

#include <cmath>

#include "framework/BuiltInModule.h"
#include "modules/common/DspMath.h"
#include "modules/common/Phase.h"
#include "modules/common/Pitch.h"
#include "modules/common/PolyBlep.h"

class S304VCO : public BuiltInModule {
public:
    S304VCO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    // (Tune^2 * 3.5 + 0.125)^3: 0.125^3 at 0, exactly 1 at 0.5, 3.625^3 at 1.
    static float TuneFactor(float tune) {
        const float b = tune * tune * 3.5f + 0.125f;
        return b * b * b;
    }

    // The per-sample pieces, shared with the batched group (one definition of each formula).

    // The CV as the pitch law takes it, dsp::Clamp as a maximum and a minimum, without a
    // branch: NaN lands on the lower bound as there, and both bounds are nonzero, so no sign
    // of zero is lost.
    static float ClampCv(float cv) {
        constexpr float kLowestCv = dsp::kLowestOctave / 10.f;
        constexpr float kHighestCv = dsp::kHighestOctave / 10.f;
        cv = cv > kLowestCv ? cv : kLowestCv;
        return cv < kHighestCv ? cv : kHighestCv;
    }
    static float BaseFrequency(float cv) { return dsp::OctavesToHz(cv * 10.f); }
    // The phase increments and through-zero sign for frequency `f` (NaN on the lower bound).
    struct Increments {
        float frequency = NAN;
        float sign = 1, d1 = 0, d2 = 0;
    };
    // Field by field into `i`: the frequency is stored before the division, so the next
    // sample's comparison need not wait for it.
    static void SetIncrements(Increments& i, float f, float sampleRate, float detuneRatio) {
        i.frequency = f;
        // Through zero: run forward at |F| with inverted outputs. NaN (a broken FM input)
        // lands on 0 Hz.
        i.sign = f >= 0.f ? 1.f : -1.f;
        const float sr = sampleRate >= 1.f ? sampleRate : 1.f;
        i.d1 = dsp::Clamp(std::fabs(f), 0.f, sr * 0.5f) / sr;
        const float d2 = i.d1 * detuneRatio;
        i.d2 = d2 > 0.5f ? 0.5f : d2;
    }
    // One sample of the two sawtooths, each with its own polynomial band-limited step: the
    // phases advance, the saw sum is returned and, when `pulse` is not null, the square (each
    // saw minus its copy half a cycle later) stored there.
    static float Saws(float& phase1, float& phase2, const Increments& i, float* pulse) {
        phase1 = dsp::WrapUnit(phase1 + i.d1);
        phase2 = dsp::WrapUnit(phase2 + i.d2);
        const float s1 = i.sign * dsp::PolyBlepSaw(phase1, i.d1);
        const float s2 = i.sign * dsp::PolyBlepSaw(phase2, i.d2);
        if (pulse) {
            const float h1 = i.sign * dsp::PolyBlepSaw(dsp::WrapUnit(phase1 + 0.5f), i.d1);
            const float h2 = i.sign * dsp::PolyBlepSaw(dsp::WrapUnit(phase2 + 0.5f), i.d2);
            *pulse = (s1 - h1) + (s2 - h2);
        }
        return s1 + s2;
    }
    // The detune output for a CV: the CV plus 0.2 d^2 of the smoothed detune knob.
    float DetuneOut(float cv) const {
        const float d = (float)detune->smoothed;
        return cv + 0.2f * d * d;
    }
    // True when a knob may have moved since the last sample that found them settled: the
    // sample must then run StepKnobs.
    bool KnobsMayMove() { return knobWatch.MayMove(); }
    // The same, without taking the flag down.
    bool KnobFlagRaised() const { return knobWatch.Pending(); }
    // The knobs' part of a sample: steps them and rebuilds their terms. True when the detune
    // knob glided: the detune output is then DetuneOut(cv) and the increments are due again.
    [[gnu::noinline]] bool StepKnobs();
    bool PulseWanted() const { return pulseWanted; }

    ModuleKnob* linFm;
    ModuleKnob* tune;
    ModuleKnob* detune;
    PatchPoint* cvIn;
    PatchPoint* linFmIn;
    PatchPoint* detuneOut;
    PatchPoint* sawOut;
    PatchPoint* pulseOut;

    // Processing state.
    float pitchCache = -1000.f;
    float baseFrequency = 0;
    float detuneRatio;
    float phase1 = 0;
    float phase2 = 0;

    // The phase increments and through-zero sign for the frequency they were computed for:
    // the division runs only when it changed. A new detune ratio or rate sets the frequency to
    // NaN, which no frequency equals, so the sample loop compares one term, not three.
    Increments increments;
    // The smoothed tune knob through its law, and the smoothed FM knob cubed times 7000.
    float tuneFactor = TuneFactor(0.f), fmScale = 0;

private:
    KnobWatch knobWatch;  // tune, lin FM, detune
    // The pulse output carries a cable: kept from the cable hooks (called under the plug-in
    // lock after every change), so the sample loop does not read the jack.
    bool pulseWanted = false;

    // Out of the sample loop: the exponentials and the division, run only on a change.
    [[gnu::noinline]] void SetPitch(float cv);
    [[gnu::noinline]] void UpdateIncrements(float f);
};
