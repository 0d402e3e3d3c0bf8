/*
 * Binds MIDI control changes to parameter tags through a fixed channel-by-CC table, and turns the
 * host's CC events into frame-sorted moves for the next block. Editor calls take the audio lock;
 * Receive and Queue run with it already held. Every write to the table first unbinds the tag, so a
 * tag sits in at most one slot.
 */
#include "editor/MidiLearn.h"

#include <algorithm>

#include "framework/HostServices.h"

MidiLearn::MidiLearn(os::RecursiveLock& audioLock) : lock(audioLock) {
    for (auto& channel : tagOf) std::fill(std::begin(channel), std::end(channel), (int16_t)kNone);
}

bool MidiLearn::Valid(const Binding& b) {
    return isParameterTag(b.tag) && b.channel >= 0 && b.channel < kChannels && b.controller >= 0 &&
           b.controller < kControllers;
}

void MidiLearn::Arm(int tag) {
    os::ScopedLock audio(lock);
    // Any tag that is not a parameter's ends learning instead.
    armed.store(isParameterTag(tag) ? tag : kNone, std::memory_order_relaxed);
}

bool MidiLearn::Find(int tag, Binding& binding) const {
    if (!isParameterTag(tag)) return false;
    os::ScopedLock audio(lock);
    // The first hit is the only one, since a tag sits in at most one slot.
    for (int ch = 0; ch < kChannels; ++ch)
        for (int cc = 0; cc < kControllers; ++cc)
            if (tagOf[ch][cc] == tag) {
                binding = {tag, ch, cc};
                return true;
            }
    return false;
}

// No lock here: every caller already holds the audio lock.
void MidiLearn::Unbind(int tag) {
    for (auto& channel : tagOf)
        for (int16_t& t : channel)
            if (t == tag) t = (int16_t)kNone;
}

bool MidiLearn::Bind(const Binding& b) {
    if (!Valid(b)) return false;
    os::ScopedLock audio(lock);
    // One CC per control, one control per CC.
    Unbind(b.tag);
    tagOf[b.channel][b.controller] = (int16_t)b.tag;
    return true;
}

void MidiLearn::Forget(int tag) {
    if (!isParameterTag(tag)) return;
    os::ScopedLock audio(lock);
    Unbind(tag);
    if (armed.load(std::memory_order_relaxed) == tag) armed.store(kNone, std::memory_order_relaxed);
    // A move already queued for the tag must not reach whatever control takes it next.
    int kept = 0;
    // Compacts in place, keeping the remaining moves in frame order.
    for (int i = 0; i < numMoves; ++i)
        if (moves[i].tag != tag) moves[kept++] = moves[i];
    numMoves = kept;
}

std::vector<MidiLearn::Binding> MidiLearn::All() const {
    std::vector<Binding> all;
    os::ScopedLock audio(lock);
    for (int ch = 0; ch < kChannels; ++ch)
        for (int cc = 0; cc < kControllers; ++cc)
            if (tagOf[ch][cc] != kNone) all.push_back({tagOf[ch][cc], ch, cc});
    return all;
}

void MidiLearn::Replace(const std::vector<Binding>& bindings) {
    os::ScopedLock audio(lock);
    for (auto& channel : tagOf) std::fill(std::begin(channel), std::end(channel), (int16_t)kNone);
    armed.store(kNone, std::memory_order_relaxed);
    numMoves = 0;
    // Bind locks the recursive lock a second time, which it allows. Invalid entries are skipped,
    // and a later entry for the same tag or slot wins.
    for (const Binding& b : bindings) Bind(b);
}

void MidiLearn::Receive(const VstEvents* events) {
    if (!events) return;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = events->events[i];
        if (!e || e->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
        const int status = (unsigned char)midi->midiData[0];
        const int cc = (unsigned char)midi->midiData[1] & 0x7f;
        const int value = (unsigned char)midi->midiData[2] & 0x7f;
        // Only control change passes, and the low nibble is the channel: 0xB3 is channel index 3.
        // CCs 120 and up are dropped.
        if ((status & 0xf0) != 0xb0 || cc >= kControllers) continue;
        const int channel = status & 0x0f;
        const int learning = armed.load(std::memory_order_relaxed);
        // The teaching CC's own value is also queued below.
        if (learning != kNone) {
            // The fixed table: binding here allocates nothing.
            Unbind(learning);
            tagOf[channel][cc] = (int16_t)learning;
            armed.store(kNone, std::memory_order_relaxed);
        }
        const int tag = tagOf[channel][cc];
        // Values 0..127 map onto 0..1 (64 gives about 0.504). A negative delta frame counts as
        // frame 0.
        if (tag != kNone) Queue(std::max(midi->deltaFrames, 0), tag, (float)value / 127.f);
    }
}

void MidiLearn::Queue(int frame, int tag, float value) {
    if (numMoves == kMaxMoves) {
        // A flood of moves: the latest value still arrives, at the latest frame.
        Move& last = moves[numMoves - 1];
        last = {std::max(last.frame, frame), tag, value};
        return;
    }
    // Hosts send events in time order; any other order is put right here.
    int at = numMoves++;
    // With frames 0, 10 and 20 queued, a new move at 5 shifts 10 and 20 right and lands at index
    // 1. Equal frames keep their arrival order.
    for (; at > 0 && moves[at - 1].frame > frame; --at) moves[at] = moves[at - 1];
    moves[at] = {frame, tag, value};
}
