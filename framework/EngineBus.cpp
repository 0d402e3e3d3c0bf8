/*
 * Implements the bus entries of the services table. Each entry casts the module's plug-in pointer
 * to RackPlugin, then either writes host output samples through the bus's outLeft and outRight
 * pointers, or forwards to the plug-in's oversampling factor or its recursive lock. Channel
 * numbers come from modules, and only 0 and 1 reach the host.
 */
#include "framework/EngineBus.h"

#include "framework/PatchPoint.h"

namespace bus_services {

namespace {
// The pointer must be a RackPlugin; the cast is not checked.
EngineBus& BusOf(AudioEffectX* plugin) {
    return static_cast<RackPlugin*>(plugin)->bus;
}

// The host has two channels each way; other channel numbers write nowhere.
void WriteChannel(EngineBus& bus, int c, float v) {
    if (c == 0)
        *bus.outLeft = v;
    else if (c == 1)
        *bus.outRight = v;
}
}  // namespace

void SetDAWOutputsLR(AudioEffectX* plugin, float left, float right) {
    EngineBus& bus = BusOf(plugin);
    *bus.outLeft = left;
    *bus.outRight = right;
}

void SetDAWOutputsRange(AudioEffectX* plugin, const float* src, int first, int last) {
    EngineBus& bus = BusOf(plugin);
    // A negative first starts at channel 0, and channels from 2 up are never visited.
    for (int c = first < 0 ? 0 : first; c <= last && c < 2; c += 2) WriteChannel(bus, c, src[c]);
}

void SetDAWOutputs(AudioEffectX* plugin, const float* src, int last) {
    SetDAWOutputsRange(plugin, src, 0, last);
}

void SetDAWOutputsFromJacksFrom(AudioEffectX* plugin, PatchPoint** jacks, int first) {
    EngineBus& bus = BusOf(plugin);
    // A negative start writes nothing; the walk also ends at channel 2 or at the first null jack,
    // whichever comes first.
    if (first < 0) return;
    // Every jack of the null-terminated list counts, the last one too.
    for (int c = first; c < 2 && jacks[c]; ++c) WriteChannel(bus, c, jacks[c]->in);
}

void SetDAWOutputsFromJacks(AudioEffectX* plugin, PatchPoint** jacks) {
    SetDAWOutputsFromJacksFrom(plugin, jacks, 0);
}

int OversamplingFactor(AudioEffectX* plugin) {
    return static_cast<RackPlugin*>(plugin)->OversamplingFactor();
}

// The lock is recursive, so a module may take it again on a thread that already holds it; each
// Lock needs its own Unlock.
void Lock(AudioEffectX* plugin) {
    static_cast<RackPlugin*>(plugin)->lock.lock();
}
void Unlock(AudioEffectX* plugin) {
    static_cast<RackPlugin*>(plugin)->lock.unlock();
}

}  // namespace bus_services
