// "SD05 MIDI Poly Chainer": the notes of one MIDI link spread over up to eight MIDI link
// outputs, one note per output at a time, so that several mono voices play polyphonically.
// Messages that are not notes go to every output in use.
#pragma once

#include <cstdint>

#include "framework/BuiltInModule.h"
#include "framework/ModuleControls.h"

class SD05MPC : public BuiltInModule {
public:
    static constexpr int kOutputs = 8;
    static constexpr int kListSize = 50;
    static constexpr int kAll = -1;   // "written": every output in use
    static constexpr int kNone = -2;  // "written": no output

    SD05MPC(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void StartBlock(int sampleFrames) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;

    // 0: every channel, else 1 to 16.
    int Channel() const;

    PatchPoint* midiIn;
    PatchPoint* outs[kOutputs];
    CMovieBitmapEx* lights[kOutputs];
    CSpecialDigitEx* channel;
    CKickButtonEx* up;
    CKickButtonEx* down;

    // The notes each output holds, oldest first: copies of the messages that started them.
    struct NoteList {
        uint32_t notes[kListSize];
        int top = -1;
        int lightCountdown = 0;
    };
    NoteList lists[kOutputs];
    int used = 0;      // outputs in use: the highest cabled one + 1
    int lastUsed = 0;  // the output that took the last note
    int written = kAll;
    int lightHold = 1;

private:
    int OutputIndex(const PatchPoint* jack) const;
    bool ChannelMatches(unsigned char status) const;
    void SendTo(int k, const float& message);
    void SendToAll(const float& message);
    void ClearWritten();
    void NoteOn(const float& message);
    void NoteOffOrPressure(const float& message, bool off);
    void ShowChannel(int value);
    void UpdateLightHold();
};
