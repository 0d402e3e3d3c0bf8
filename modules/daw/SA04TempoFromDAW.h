// "SA04 Tempo From DAW": a free-running clock at the host's tempo, 24 to 1 pulses per quarter
// note, restarted by a rising edge at Restart In. It follows the tempo only, never the song
// position or the transport.
#pragma once

#include "framework/BuiltInModule.h"

class SA04TempoFromDAW : public BuiltInModule {
public:
    static constexpr int kIdle = 2147483646;

    SA04TempoFromDAW(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                     const HostServices* services);

    void ProcessSample() override;
    void StartBlock(int sampleFrames) override;
    void ValueChanged(CControl* control) override;
    void SetSampleRate(float rate) override;
    void LoadPreset(void* buf, int size, int version) override;

    PatchPoint* restartIn;
    ModuleKnob* divisor;
    PatchPoint* clock;
    CMovieBitmapEx* light;

    double phase = 0;
    double increment = 0;
    double tempo = 120;
    float pulsesPerQuarter = 1;
    int stepIndex = 4;
    int pulseLength = 0;
    int countdown = kIdle;
    float previousRestart = 0;

private:
    void UpdateStepIndex();
    void UpdateRate();
    void Pulse(float on);
};
