// What the engine shares with modules while a block runs: the host buffers and the position
// in them. The plug-in object owns one; modules reach it through their plug-in pointer.
#pragma once

#include "platform/os/lock.h"
#include "platform/vst/AudioEffectX.h"

class ModuleLibraries;
class PatchPoint;

struct EngineBus {
    float** hostInputs = nullptr;
    float** hostOutputs = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    int sampleIndex = 0;
    // The current host input sample, read before any output of the same sample is written,
    // so hosts that pass the same memory for input and output hear their input.
    float in[2] = {0, 0};
    // Silent output targets for the time between blocks (a module may run outside a block
    // only in tests; it then writes here instead of through a stale pointer).
    float spare[2] = {0, 0};
};

// The plug-in side of the module framework: what modules and the editor may use of the
// plug-in object without knowing its class.
class RackPlugin : public AudioEffectX {
public:
    using AudioEffectX::AudioEffectX;

    virtual int OversamplingFactor() const = 0;
    // Engine settings the editor changes (under the lock); false for values outside the menus.
    virtual bool SetOversamplingFactor(int factor) = 0;
    virtual bool SetOversamplingFilter(int choice) = 0;
    virtual int OversamplingFilterChoice() const = 0;
    // The plug-in library's folder with a trailing separator, or "" when unknown.
    virtual const char* LibraryFolder() const = 0;
    // The module libraries beside the plug-in: they belong to the plug-in object, so they
    // are unloaded only after the editor and every module are gone. Null: the rack keeps its own.
    virtual ModuleLibraries* Libraries() { return nullptr; }

    EngineBus bus;
    // The plug-in's single lock: the audio thread holds it for a whole block, every structural
    // change of the rack takes it.
    os::RecursiveLock lock;
};

// The host-buffer and lock services of the services table.
namespace bus_services {
void SetDAWOutputsLR(AudioEffectX* plugin, float left, float right);
void SetDAWOutputsFromJacks(AudioEffectX* plugin, PatchPoint** jacks);
void SetDAWOutputsFromJacksFrom(AudioEffectX* plugin, PatchPoint** jacks, int first);
void SetDAWOutputs(AudioEffectX* plugin, const float* src, int last);
void SetDAWOutputsRange(AudioEffectX* plugin, const float* src, int first, int last);
int OversamplingFactor(AudioEffectX* plugin);
void Lock(AudioEffectX* plugin);
void Unlock(AudioEffectX* plugin);
}  // namespace bus_services
