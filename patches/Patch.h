// The editor side of patches: SynEditor::SavePatch and SynEditor::LoadPatch (declared with the
// editor), and the pieces of them that the patch tool shares.
#pragma once

#include <cstdint>
#include <vector>

#include "patches/PatchFormat.h"

class Module;
class SynEditor;

namespace patches {

// The record the writer stores for a module of the rack (jacks numbered from `nextJack`, which
// advances past them).
ModuleRecord RecordOf(SynEditor& editor, Module* m, int& nextJack);

// A stand-in for a module this program cannot build, holding the record unchanged.
Module* MakeMissingModule(SynEditor& editor, const ModuleRecord& record);
bool IsMissingModule(Module* m);

// Gives the controls of freshly built modules the parameter tags stored for them (one tag block
// per module): the tags the controls took when they were built are released first, a stored tag
// that is taken or out of range leaves the control with a fresh one.
void RestoreControlTags(SynEditor& editor, const std::vector<Module*>& modules,
                        const std::vector<std::vector<uint8_t>>& tagBlocks);

}  // namespace patches
