// "SD02 MIDI-CV/Sync": a MIDI link becomes gate, note pitch with glide, velocity, pitch bend
// and modulation, plus clock and reset from MIDI real-time messages. Held notes are stacked,
// so releasing the newest returns to the one held before it.
#pragma once

#include <cstdint>

#include "framework/BuiltInModule.h"

class SD02MCVS : public BuiltInModule {
public:
    static constexpr uint8_t kNoNote = 156;
    static constexpr int kStackSize = 50;

    SD02MCVS(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
             const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    PatchPoint* clockOut;
    CMovieBitmapEx* clockLight;
    PatchPoint* resetOut;
    CMovieBitmapEx* resetLight;
    PatchPoint* midiIn;
    PatchPoint* gateOut;
    CMovieBitmapEx* gateLight;
    PatchPoint* noteOut;
    PatchPoint* velocityOut;
    PatchPoint* pitchOut;
    PatchPoint* modOut;
    ModuleKnob* glide;
    CVerticalSwitch* singleMulti;
    ModuleKnob* range;
    CVerticalSwitch* offSlide;

    // Notes.
    uint8_t currentNote = kNoNote;
    uint8_t stack[kStackSize];
    int top = -1;
    float noteTarget = 0;
    float lastTarget = 0;
    // Note's glide position: double, because a float stops moving when the step falls below
    // its resolution (long glides at high oversampling rates).
    double note = 0;
    double glideStep = 0;
    // Controllers.
    int bend = 0;
    float pitchTarget = 0;
    float modTarget = 0;
    float velocityScale = 1;
    uint8_t modMsb = 0, modLsb = 0, volumeMsb = 0, volumeLsb = 0;
    int retriggerGapMs = 0;
    int retriggerGap = 1;  // samples
    uint8_t glideMode = 0;
    uint8_t slide = 127;
    int retriggerCountdown = 0;  // 0: not running
    // Clock.
    int clockPulse = 1;
    int sinceClock = 0;
    int maxPulse = 0;
    // Smoothed Pitch and Mod.
    double pitch = 0;
    double mod = 0;
    double smoothingDivisor = 1;

private:
    void UpdatePitchTarget();
    void UpdateGlideStep();
    void UpdateRetriggerGap();
    void UpdateRateDerived();
    void SetGate(float v);
    void SetTarget(uint8_t note);
    void ClearNotes();
    void Glide();
};
