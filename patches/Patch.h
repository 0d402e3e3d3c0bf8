// Patches over a rack model: a rack written as patch bytes (to a file or a host chunk) and
// patch bytes turned back into a rack. Loading runs in stages — read, decode, stage, validate,
// commit — and nothing of the old rack is touched before the commit; a refused patch leaves
// rack and preset as they were and says why through the message sink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "patches/PatchFormat.h"

class Module;
class PatchPoint;
class RackModel;

namespace patches {

// The current preset: where the rack came from and what a save stores besides the rack.
struct PresetInfo {
    std::string path;  // full path of the preset file, or empty
    std::string author;
    std::string description;
    bool loadedFromChunk = false;
    std::vector<unsigned char> chunk;  // the last chunk handed to the host
};

// Where patch operations report to the user.
class MessageSink {
public:
    virtual void ShowMessage(const std::string& title, const std::string& text, int width) = 0;

protected:
    ~MessageSink() = default;
};

// ---- MIDI learn bindings (stored after the patch bytes) ----

// The rack's bindings of controls that exist.
std::vector<MidiBinding> BindingsOf(RackModel& rack);
// Replaces the rack's bindings by those of its controls among `bindings`.
void RestoreBindings(RackModel& rack, const std::vector<MidiBinding>& bindings);

// ---- saving ----

// The rack as patch records (under the audio lock: module state may change while it is read).
PatchData Collect(RackModel& rack, const PresetInfo& preset);
// Writes the rack to the file at `path` (toFile; the old file is replaced only once the whole
// patch is written, and the preset takes the path), else behind the chunk prefix into
// preset.chunk.
bool Save(RackModel& rack, PresetInfo& preset, const std::string& presetsFolder, const char* path,
          bool toFile, MessageSink& messages);

// ---- loading, stage by stage ----

// The bytes of a patch and where they came from.
struct Source {
    bool fromFile = false;
    std::string filePath;  // a file's path
    std::string relative;  // a chunk's preset hint, relative to the presets folder, or empty
    std::string contents;  // a file's bytes (a chunk's stay in the host's memory)
    const uint8_t* data = nullptr;
    size_t size = 0;
};
// The file at the NUL-terminated path `data` (fromFile), else `size` bytes of a host chunk.
std::optional<Source> Read(const void* data, bool fromFile, size_t size, MessageSink& messages);
std::optional<PatchData> Decode(const Source& source, MessageSink& messages);

// Modules built and configured outside the rack, with the jack table the cables refer to.
struct Staged {
    std::vector<Module*> modules;
    std::vector<PatchPoint*> jacks;
    std::vector<std::string> missing;  // "vendor name" of every module this program lacks
};
Staged Stage(RackModel& rack, const PatchData& patch);
// Every cable must resolve to two real jacks and be one the editor would accept by hand; the
// fault, or empty.
std::string Validate(const Staged& staged, const PatchData& patch);
// Releases staged modules that will not be used.
void Discard(RackModel& rack, Staged& staged);
// Replaces the rack by the staged one; the engine sees the old rack or the new one, never a mix.
void Commit(RackModel& rack, Staged& staged, const PatchData& patch);

// All stages; the preset takes the patch's author, description and path on success.
bool Load(RackModel& rack, PresetInfo& preset, const std::string& presetsFolder, const void* data,
          bool fromFile, size_t size, MessageSink& messages);

// ---- pieces the patch tool shares ----

// The record the writer stores for a module of the rack (jacks numbered from `nextJack`, which
// advances past them).
ModuleRecord RecordOf(const RackModel& rack, Module* m, int& nextJack);
// The same record without numbering the module's jacks (its jacks keep their tags).
ModuleRecord RecordOf(const RackModel& rack, Module* m);
// Builds the module of a record, configured and at `rate`, not yet in the rack: the class the
// record names, or a stand-in (standIn) when this program cannot build it.
Module* Build(RackModel& rack, const ModuleRecord& record, float rate, bool& standIn);
// A copy of a module of the rack with its control values, state and options (not yet in the
// rack; its controls take parameter tags of their own).
Module* Copy(RackModel& rack, Module* m);
// A stand-in for a module this program cannot build, holding the record unchanged.
Module* MakeMissingModule(RackModel& rack, const ModuleRecord& record);
bool IsMissingModule(Module* m);
// Gives the controls of freshly built modules the parameter tags stored for them (one tag block
// per module): the tags the controls took when they were built are released first, a stored tag
// that is taken or out of range leaves the control with a fresh one.
void RestoreControlTags(RackModel& rack, const std::vector<Module*>& modules,
                        const std::vector<std::vector<uint8_t>>& tagBlocks);

}  // namespace patches
