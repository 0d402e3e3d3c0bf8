// "SA03 MIDI/Sync From DAW": the host's MIDI on a MIDI link output, one message per sample at
// the host sample it was timed for, and a clock and a reset derived from the host's tempo,
// song position and transport, optionally with MIDI clock, start, continue and stop messages.
#pragma once

#include <vector>

#include "framework/BuiltInModule.h"

class SA03MSFromDAW : public BuiltInModule {
public:
    static constexpr int kIdle = 2147483646;
    // Events waiting at once; a flood beyond this is dropped rather than allocating on the
    // audio thread.
    static constexpr int kQueueCapacity = 4096;

    SA03MSFromDAW(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                  const HostServices* services);

    void ProcessSample() override;
    void ProcessEvents(VstEvents* events) override;
    void StartBlock(int sampleFrames) override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void LoadPreset(void* buf, int size, int version) override;

    PatchPoint* midiOut;
    CMovieBitmapEx* midiLight;
    CVerticalSwitch* sync;
    ModuleKnob* divisor;
    PatchPoint* clock;
    CMovieBitmapEx* clockLight;
    PatchPoint* reset;
    CMovieBitmapEx* resetLight;

    int Waiting() const { return count; }
    long long Dropped() const { return dropped; }

    // Block and clock state.
    long long sampleCounter = 0;  // ProcessSample calls since the block started
    int subSteps = 1;             // ProcessSample calls per host sample
    double ppq = 0;
    double previousPpq = 0;
    double beatsPerSample = 0;
    double tempo = 120;
    float pulsesPerQuarter = 1;
    int pulseLength = 0;
    int clockOff = kIdle;
    int lightOff = kIdle;
    int lightHold = 0;
    unsigned char pending = 0;
    double previousBlockPosition = 0;

private:
    void Enqueue(const VstMidiEvent& e);
    void MakeWaitingDue();
    void UpdateRates();
    void LightOn();
    void LightCountdown();
    bool SyncOn() const { return sync->getValue() < 0.5f; }

    std::vector<VstMidiEvent> queue;
    int readPos = 0;
    int count = 0;
    long long dropped = 0;
    bool freshEvents = false;
    VstMidiEvent clockMessage{};
};
