/*
 * Collects the messages on its MIDI link input into a fixed array of VST MIDI events and hands
 * them to the host with sendVstEventsToHost, each stamped with the host sample it arrived in.
 * StartBlock resets the call count for each host block. ProcessSample counts calls, appends any
 * message, and sends the record when it fills or when the block's last step comes. SetSampleRate
 * recomputes how many calls make one host sample. Messages that find the record full, or no plugin
 * to take them, only add to dropped.
 */
#include "modules/midi/SA06MIDIToDAW.h"

#include <cstring>

#include "modules/common/DspMath.h"

SA06MIDIToDAW::SA06MIDIToDAW(const catalogue::Entry& entry, CFrame* frame,
                             CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    midiIn = AddMidiInput(Centre(), 103, "MIDI In");
    midiIn->anchorDX = 0;
    midiIn->anchorDY = 0;
    midiLight = AddLight(Centre() + 16, 119, "MIDI light", shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // Each event's fixed fields are set once here and record points at them, so Append fills in
    // only the timing and the bytes.
    for (int i = 0; i < kCapacity; ++i) {
        events[i].type = kVstMidiType;
        events[i].byteSize = (VstInt32)sizeof(VstMidiEvent);
        events[i].flags = kVstMidiEventIsRealtime;
        record.events[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
    RegisterForBlockStart();
    UpdateRates();
}

void SA06MIDIToDAW::UpdateRates() {
    subSteps = dsp::SubStepsPerHostSample(sampleRate, dawSampleRate);
    // Holds the LED for 0.1 s of module samples: at 48000, 4800 calls after the last message.
    lightHold = sampleRate > 0 && sampleRate < 2e10f ? (int)(sampleRate * 0.1f) : 0;
    blockSteps = (long long)blockFrames * subSteps;
}

void SA06MIDIToDAW::StartBlock(int sampleFrames) {
    calls = 0;
    blockFrames = sampleFrames > 0 ? sampleFrames : 1;
    blockSteps = (long long)blockFrames * subSteps;
}

void SA06MIDIToDAW::Append(const unsigned char* message) {
    if (last >= kCapacity - 1) {
        ++dropped;
        return;
    }
    VstMidiEvent& e = events[++last];
    // deltaFrames counts host samples, and the host wants them inside its block.
    const long long frame = (calls - 1) / subSteps;
    e.deltaFrames = (VstInt32)(frame < blockFrames ? frame : blockFrames - 1);
    std::memcpy(e.midiData, message, 4);
}

void SA06MIDIToDAW::Send() {
    record.numEvents = last + 1;
    if (!plugin) dropped += record.numEvents;
    // The host may copy the events during the call only: they are gone once it returns.
    else
        plugin->sendVstEventsToHost(reinterpret_cast<VstEvents*>(&record));
    last = -1;
}

void SA06MIDIToDAW::ProcessSample() {
    ++calls;
    const unsigned char* message = MidiBytes(midiIn->in);
    if (message[0] != 0) {
        Append(message);
        SetLight(midiLight, 1.f);
        lightOff = lightHold;
        // A full record goes out at once; the rest waits for the block's last step.
        if (calls < blockSteps && last < kCapacity - 1) return;
    } else {
        if (lightOff != kIdle && --lightOff <= 0) {
            SetLight(midiLight, 0.f);
            lightOff = kIdle;
        }
        if (calls < blockSteps || last < 0) return;
    }
    Send();
}

void SA06MIDIToDAW::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdateRates();
}

void SA06MIDIToDAW::CableConnected(PatchPoint*) {
    last = -1;
}
