// Knobs played from a hardware controller: which MIDI CC (on which channel) moves which control,
// the knob waiting to learn its CC, and the moves of the block the host's MIDI brings, each at
// its sample. Controls are named by their parameter tag, which a patch keeps for them.
//
// The audio thread reads and writes all of it while it holds the audio lock; every editor call
// takes that lock. Nothing here allocates once built: the table has a slot per channel and CC,
// the block's moves a fixed number of slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/os/lock.h"
#include "platform/vst/aeffect.h"

class MidiLearn {
public:
    static constexpr int kChannels = 16;
    // CC 120 and above are channel mode messages (all notes off, ...), never a knob.
    static constexpr int kControllers = 120;
    static constexpr int kMaxMoves = 512;
    static constexpr int kNone = -1;

    struct Binding {
        int tag = kNone;
        int channel = 0;  // 0..15
        int controller = 0;
        bool operator==(const Binding&) const = default;
    };
    // A bound CC's value for its control, at a sample of the coming block.
    struct Move {
        int frame;
        int tag;
        float value;
    };

    explicit MidiLearn(os::RecursiveLock& audioLock);

    // ---- editor side ----
    // The next CC on any channel binds to the control with this tag (kNone: stop learning).
    void Arm(int tag);
    int Armed() const { return armed.load(std::memory_order_relaxed); }
    // The control's binding, if it has one.
    bool Find(int tag, Binding& binding) const;
    // Binds a CC to a control; the CC's and the control's earlier bindings go.
    bool Bind(const Binding& binding);
    // The control leaves its CC (and stops learning).
    void Forget(int tag);
    // Every binding, by channel and CC.
    std::vector<Binding> All() const;
    // Replaces every binding (a patch's); bindings that cannot be made are left out.
    void Replace(const std::vector<Binding>& bindings);

    // ---- audio side, with the audio lock held ----
    // Learns and queues the moves of the host's events for the next block.
    void Receive(const VstEvents* events);
    int NumMoves() const { return numMoves; }
    // In the order of their frames.
    const Move& MoveAt(int i) const { return moves[i]; }
    void ClearMoves() { numMoves = 0; }

    static bool Valid(const Binding& b);

private:
    void Queue(int frame, int tag, float value);
    void Unbind(int tag);

    os::RecursiveLock& lock;
    std::atomic<int> armed{kNone};
    int16_t tagOf[kChannels][kControllers];
    Move moves[kMaxMoves];
    int numMoves = 0;
};
