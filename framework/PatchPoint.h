// A jack: a module's input or output, and the record of a cable between two jacks.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/HostServices.h"

struct Connection;

class PatchPoint : public CMovieBitmap {
public:
    enum Kind { kInput = 0, kOutput = 1, kEitherWay = 2 };
    enum Role { kActsAsInput = 0, kActsAsOutput = 1, kActsAsBoth = 2, kNoCable = 3 };
    enum SignalClass { kSignal = 0, kMidiLink = 1 };

    // The tag argument is ignored: jacks are never host parameters.
    PatchPoint(const CRect& size, CControlListener* listener, int tag, CBitmap* bitmap, int kind,
               const HostServices* services, void* editor, bool centredAnchor = false);

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new PatchPoint(*this); }
    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    // Messages from the editor's cable drag ("Cable Draged In"); answers 1 when handled.
    int notify(CView* origin, const char* message);

    int kind;
    int role = kNoCable;
    int signalClass = kSignal;
    float in = 0;
    float out = 0;
    Connection* cable = nullptr;
    float* source = nullptr;
    int numCables = 0;
    int8_t anchorDX;
    int8_t anchorDY;
    void* editor;
    int number = 0;

private:
    const HostServices* services;
};

// One cable, in the editor's list in creation order. The input jack's `in` is fed from the
// output jack's `out`.
struct Connection {
    Connection* previous = nullptr;
    Connection* next = nullptr;
    PatchPoint* input = nullptr;
    PatchPoint* output = nullptr;
    int colour = 0;
};

// One cable as the engine copies it every step.
struct CableCopy {
    float* in;
    const float* source;
};

// MIDI link values carry one raw message per step, status byte first in memory order.
inline void WriteMidi(float& word, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0) {
    unsigned char bytes[4] = {status, data1, data2, 0};
    std::memcpy(&word, bytes, 4);
}
inline void WriteNoMidi(float& word) {
    reinterpret_cast<unsigned char*>(&word)[0] = 0;
}
inline const unsigned char* MidiBytes(const float& word) {
    return reinterpret_cast<const unsigned char*>(&word);
}
