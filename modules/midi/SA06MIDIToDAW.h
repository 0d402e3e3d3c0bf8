// "SA06 MIDI To DAW": the messages on its MIDI link input go to the host as MIDI events of the
// current block, timed at the host sample they arrived in.
#pragma once

#include <cstddef>

#include "framework/BuiltInModule.h"

class SA06MIDIToDAW : public BuiltInModule {
public:
    static constexpr int kCapacity = 50;
    static constexpr int kIdle = 2147483646;

    SA06MIDIToDAW(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                  const HostServices* services);

    void ProcessSample() override;
    void StartBlock(int sampleFrames) override;
    void SetSampleRate(float rate) override;
    void CableConnected(PatchPoint* jack) override;

    PatchPoint* midiIn;
    CMovieBitmapEx* midiLight;

    int Waiting() const { return last + 1; }
    // Events that found the record full or no host to take them.
    long long Dropped() const { return dropped; }

private:
    void Append(const unsigned char* message);
    void Send();
    void UpdateRates();

    // The host reads this as its event record: the same head, with room for every event.
    struct Record {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kCapacity];
    };
    static_assert(offsetof(Record, events) == offsetof(VstEvents, events));

    Record record{};
    VstMidiEvent events[kCapacity]{};
    int last = -1;              // the last filled event
    long long calls = 0;        // ProcessSample calls since the block started
    long long blockSteps = 50;  // ProcessSample calls in the block
    int blockFrames = 50;       // host samples in the block
    int subSteps = 1;           // ProcessSample calls per host sample
    int lightOff = kIdle;
    int lightHold = 0;
    long long dropped = 0;
};
