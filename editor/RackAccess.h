// A narrow, virtual-only window onto the editor's rack model for programs that load the
// plug-in library as a host does (integration tests, the demo): every call runs the plug-in's
// own code. Reached with the dispatcher's vendor-specific call, index kRackAccessIndex and
// value kRackAccessValue; the answer is the interface pointer.
#pragma once

#include "platform/vst/aeffect.h"

constexpr VstInt32 kRackAccessIndex = fourCharId('K', 'v', 'T', 'n');
constexpr VstIntPtr kRackAccessValue = fourCharId('R', 'a', 'c', 'k');

class RackAccess {
public:
    // Adds a module by display name and vendor at a rack position; its rack index or -1.
    virtual int AddModule(const char* name, const char* vendor, int x, int y) = 0;
    virtual bool DeleteModule(int module) = 0;
    virtual int NumModules() = 0;
    virtual const char* ModuleName(int module) = 0;
    // Jacks are numbered per module in panel order, controls likewise over saved controls.
    virtual int NumJacks(int module) = 0;
    virtual bool ConnectJacks(int moduleA, int jackA, int moduleB, int jackB, int colour) = 0;
    virtual bool DisconnectJack(int module, int jack) = 0;
    virtual int NumCables() = 0;
    virtual bool SetAlwaysOn(int module, bool on) = 0;
    virtual int ProcessIndex(int module) = 0;
    virtual int NumControls(int module) = 0;
    virtual int ControlTag(int module, int control) = 0;
    // Sets a control as the user does (value, then the module's reaction).
    virtual bool SetControl(int module, int control, float value) = 0;
    virtual float ControlValue(int module, int control) = 0;
    virtual float JackValue(int module, int jack, bool output) = 0;
    // The main menu's "Oversampling" factor and "Oversampling Filter" entry (false: not a menu
    // value, nothing changed).
    virtual bool SetOversampling(int factor, int filter) = 0;

protected:
    ~RackAccess() = default;
};
