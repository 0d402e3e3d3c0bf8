// "S304 VCO": the light-weight oscillator. Two polyBLEP sawtooths, the second detuned above
// the first, summed into a saw output and, as each saw minus its half-cycle-shifted copy, into
// a square output. Exponential pitch with a wide tune knob; linear FM in hertz can drive the
// frequency through zero, which runs the oscillators at |F| with inverted outputs.
#pragma once

#include <cmath>

#include "framework/BuiltInModule.h"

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

private:
    // The phase increments and through-zero sign for the frequency they were computed for:
    // the division runs only when it changed. A new detune ratio or rate sets the frequency to
    // NaN, which no frequency equals, so the sample loop compares one term, not three.
    struct Increments {
        float frequency = NAN;
        float sign = 1, d1 = 0, d2 = 0;
    } increments;
    KnobWatch knobWatch;  // tune, lin FM, detune
    // The pulse output carries a cable: kept from the cable hooks (called under the plug-in
    // lock after every change), so the sample loop does not read the jack.
    bool pulseWanted = false;
    // The smoothed tune knob through its law, and the smoothed FM knob cubed times 7000.
    float tuneFactor = TuneFactor(0.f), fmScale = 0;

    void UpdateDetune(float cv);
    // Out of the sample loop: the exponentials and the division, run only on a change.
    [[gnu::noinline]] void SetPitch(float cv);
    [[gnu::noinline]] void GlideDetune(float cv);
    [[gnu::noinline]] void UpdateIncrements(float f);
};
