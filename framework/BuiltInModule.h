// Base of the built-in module classes: identity, version, defaults and panel width come from the
// catalogue row the class's factory hands it, the panel is the class's shared panel bitmap, and
// the editor's listener is kept for the panel helpers. The row arrives as a reference, so the
// framework never looks anything up in the catalogue (which lives in the modules library).
#pragma once

#include <cstring>

#include "framework/Catalogue.h"
#include "framework/Module.h"
#include "framework/ModuleControls.h"
#include "framework/PatchPoint.h"
#include "framework/SharedResources.h"

class BuiltInModule : public Module {
public:
    static constexpr int kPanelHeight = 291;

    BuiltInModule(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                  const HostServices* services);

    const char* GetName() override { return entry->name; }
    int GetNameLen() override { return (int)std::strlen(entry->name); }
    const char* GetVendorName() override { return catalogue::kVendor; }
    int GetVendorNameLen() override { return catalogue::kVendorLen; }
    int GetVersion() override { return entry->version; }
    bool GetAlwaysOnDefault() override { return entry->alwaysOnDefault; }
    bool IsDAWOutput() override { return entry->dawOutput; }

    // True while memory the module needs at its rate (delay lines, tables) could not be had;
    // the module then runs without it (dry or silent) instead of touching it.
    bool LacksMemory() const { return lacksMemory; }
    // True once per shortage: whoever tells the user claims it, so a failure is told once.
    bool ClaimShortageReport() {
        const bool fresh = lacksMemory && !shortageReported;
        shortageReported = lacksMemory;
        return fresh;
    }

protected:
    // Last step of every constructor: jacks start at 0 and the clip level is set.
    void FinishPanel(float clip) {
        ResetPatchPoints(0.f);
        clipLevel = clip;
    }

    // Called after every allocation of rate-dependent memory.
    void SetMemoryShortage(bool lacking) {
        lacksMemory = lacking;
        if (!lacking) shortageReported = false;
    }

    const catalogue::Entry* entry;

private:
    bool lacksMemory = false;
    bool shortageReported = false;
};
