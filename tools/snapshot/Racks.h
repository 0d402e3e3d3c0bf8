// Racks the snapshot tool draws: a small patched voice, and one of every built module.
#pragma once

#include <string>

class CControl;
class Module;
class SynEditor;

namespace snapshot {

// Modules whose class is not built yet are left out, with their cables.
bool BuildDemoRack(SynEditor& editor, std::string& error);
// Every built catalogue class, row by row, with cables of every colour between them.
bool BuildAllModulesRack(SynEditor& editor, std::string& error);

// The jack or control of a module by its panel label; null when it has none of that name.
CControl* ControlByLabel(Module* m, const char* label);

}  // namespace snapshot
