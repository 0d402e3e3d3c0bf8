// The rack itself: its modules and the lists the engine walks, its cables, the control-tag
// table, its rows and the engine options a patch stores. It knows nothing of windows, chrome,
// timers, configuration files or messages; the editor draws it and forwards the modules'
// services to it, tests and tools may drive it with no editor and no plug-in at all.
//
// Two locks guard it. The model lock serialises everything that is not audio: drawing, idle,
// mouse and keyboard handling, patch and chunk operations, module creation and deletion. The
// audio lock (the plug-in's lock, held by the audio thread for a whole block) is taken inside
// the model lock, and only around the changes the engine can see. Order: model lock first,
// then the audio lock; never the other way round, so the audio thread never waits for drawing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/MidiLearn.h"
#include "editor/ModuleLibraries.h"
#include "editor/ModuleList.h"
#include "editor/RackAccess.h"
#include "framework/EngineBus.h"
#include "framework/PatchPoint.h"
#include "platform/os/lock.h"

class RackModel : public RackAccess {
public:
    static constexpr int kRowHeight = 291;
    static constexpr int kRackWidth = 960;
    static constexpr int kModuleUnit = 12;
    static constexpr int kMaxRows = 64;
    // Entries of the "Oversampling Filter" menu.
    static constexpr int kFilterChoices = 20;

    // What the model's changes mean to whoever shows the rack. Called with the model lock held.
    class View {
    public:
        // A module is about to leave the rack: forget every pointer into it.
        virtual void ModuleLeaving(Module* m) = 0;
        // A cable appeared or is about to go: its area needs drawing.
        virtual void CableChanged(const Connection* c) = 0;
        // The row count changed from `before`.
        virtual void RowsChanged(int before) = 0;
        // Modules could not get the memory they need at their rate; `text` names them.
        virtual void MemoryShortage(const std::string& text) { (void)text; }

    protected:
        ~View() = default;
    };

    // The per-module options a user sets from a module's context menu.
    enum class ModuleOption { kAlwaysOn, kOversampled, kBandlimit, kClipLevel };

    // Hears every change of the rack's content as it happens (the undo history), with the
    // model lock held. Calls come after the change with the value before it, except where a
    // name says otherwise (a module or cable about to go is shown while it still exists).
    class Recorder {
    public:
        virtual void ModuleInserted(Module* m) = 0;
        // Its cables are gone already; its controls still hold their tags.
        virtual void ModuleDeleting(Module* m) = 0;
        virtual void ModuleMoved(Module* m, int fromX, int fromY) = 0;
        virtual void ModuleOptionChanged(Module* m, ModuleOption option, int before) = 0;
        // Around a change of a module's controls (and whatever state they drive).
        virtual void ModuleStateChanging(Module* m) = 0;
        virtual void ModuleStateChanged(Module* m) = 0;
        virtual void CableAdded(Connection* c) = 0;
        virtual void CableRemoving(Connection* c) = 0;
        virtual void RowCountChanged(int before) = 0;
        virtual void EngineOptionsChanged(int factorBefore, int filterBefore) = 0;
        // Around an operation made of several changes (deleting a module with its cables):
        // they belong together.
        virtual void ChangeBegins() = 0;
        virtual void ChangeEnds() = 0;

    protected:
        ~Recorder() = default;
    };

    // `plugin` may be null (tests and tools without an engine): modules then run at their
    // default rates and a lock of the model's own stands in for the plug-in's.
    explicit RackModel(RackPlugin* plugin);
    ~RackModel();
    RackModel(const RackModel&) = delete;
    RackModel& operator=(const RackModel&) = delete;

    // Where modules are built and shown: `frame` builds them (its editor pointer is what
    // `services` receive), `rack` holds their views, `listener` hears their controls. Must come
    // before the first module; `view` may be null.
    void Attach(CFrame* frame, CViewContainer* rack, const HostServices* services,
                CControlListener* listener, View* view);

    RackPlugin* Plugin() const { return plugin; }
    // Null for none.
    void SetRecorder(Recorder* r) { recorder = r; }
    CFrame* Frame() const { return frame; }
    CViewContainer* Container() const { return rack; }
    const HostServices* Services() const { return services; }
    CControlListener* Listener() const { return listener; }

    os::RecursiveLock& ModelLock() { return modelLock; }
    os::RecursiveLock& AudioLock() { return plugin ? plugin->lock : ownAudioLock; }
    // The host's rate and the one each module runs at.
    float HostRate() const;

    // ---- modules ----
    // Builds a module by display name and vendor (not yet in the rack): a built-in class, else
    // the first module library that declares it; null when unknown or when it cannot be built.
    Module* CreateModule(const char* name, const char* vendor);
    // Builds a module of a module library (its library is loaded on first use).
    Module* CreateModule(ModuleDescriptor* descriptor);
    // The plug-in's module libraries, or the rack's own when it has no plug-in.
    ModuleLibraries& Libraries() { return *libraries; }
    // Puts a built module into the rack at (x, y). A new module (not from a patch) takes its
    // "Always ON" default.
    bool InsertModule(Module* m, int x, int y, bool applyAlwaysOnDefault);
    // Creates and inserts; null when the name is unknown.
    Module* NewModule(const char* name, const char* vendor, int x, int y);
    Module* NewModule(ModuleDescriptor* descriptor, int x, int y);
    // Takes every cable off the module, then removes and releases it (also one never inserted).
    void DeleteModule(Module* m);
    void DeleteAllModules();
    // Empties the rack for good: the engine stops walking it before any module goes.
    void Clear();
    void MoveModule(Module* m, int x, int y);
    // Gives the last module of the list place `index` back (the inverse of deleting the module
    // that held it); see ModuleList::Restore.
    bool RestoreModuleIndex(Module* m, int index);
    void SetAlwaysOn(Module* m, bool on);
    // The option's value as ModuleOptionChanged reports it (clip level: its menu entry).
    static int ModuleOptionValue(Module* m, ModuleOption option);
    bool SetModuleOption(Module* m, ModuleOption option, int value);
    Module* ModuleAt(int index) const;

    // ---- lists the engine walks (read under the audio lock) ----
    ModuleList modules{&Module::rackIndex};
    ModuleList processList{&Module::processIndex};
    ModuleList eventList{&Module::eventsIndex};
    ModuleList blockStartList{&Module::blockStartIndex};
    const CableCopy* Cables() const { return cableCopies.data(); }
    int NumCableCopies() const { return (int)cableCopies.size(); }
    // Host-output modules in the process list; while there are none the engine writes silence.
    int DawOutputModules() const { return dawOutputModules; }
    // Hears, under the audio lock, that the process list, a module's oversampling or the
    // cables changed: the engine plans its per-sample work again. Null for none.
    class EngineHook {
    public:
        virtual void ListsChanged(const ModuleList& processList, const CableCopy* cables,
                                  int numCables) = 0;
        // Whether planning again would give a better plan (a setting moved a module to other
        // code since the last one). Safe to ask without the audio lock.
        virtual bool WantsPlan() const = 0;

    protected:
        ~EngineHook() = default;
    };
    void SetEngineHook(EngineHook* h) { engineHook = h; }
    // Plans again if the engine asks for it; from the editor's thread (planning allocates).
    void PlanIfWanted();
    // Enters / leaves the process list, keeping the count of active host outputs.
    void EnterProcessList(Module* m);
    void LeaveProcessList(Module* m);
    bool RegisterForEvents(Module* m);
    bool RegisterForBlockStart(Module* m);

    // ---- cables ----
    // Whether a cable from origin may end on target (same class, different kinds, either-way
    // rules).
    static bool CanConnect(const PatchPoint* origin, const PatchPoint* target);
    Connection* Connect(PatchPoint* a, PatchPoint* b, int colour);
    // Connects as a drop by hand does: only what CanConnect allows, and an input's old cable
    // gives way to the new one.
    Connection* Patch(PatchPoint* origin, PatchPoint* target, int colour);
    void Disconnect(Connection* c);
    // Removes every cable with an end on this jack.
    void DisconnectAll(PatchPoint* jack);
    // The cable that feeds an input (the newest, should there be several), or null.
    Connection* FeedOf(const PatchPoint* input) const;
    Connection* FirstCable() const { return cableHead; }
    // A cable's place in the list (the order patches store them in), -1 when it is none of
    // ours; the cable at a place, or null.
    int CablePosition(const Connection* c) const;
    Connection* CableAt(int position) const;
    // Moves a cable to the given place of the list.
    void PlaceCable(Connection* c, int position);
    int CableCount() const { return cableCount; }

    // ---- control tags ----
    int AllocateControlTag();
    bool RegisterControl(CControl* c, int tag);
    bool UnregisterControl(CControl* c);
    bool ReleaseOldTag(CControl* c, int oldTag, int newTag);
    CControl* ControlForTag(int tag) const { return isParameterTag(tag) ? tags[tag] : nullptr; }
    // Whether the control holds its parameter slot (only that control speaks for the parameter).
    bool HoldsTag(const CControl* c) const;
    // The MIDI CCs bound to controls; a tag that is given up loses its CC.
    MidiLearn& Learn() { return midiLearn; }

    // ---- rows (the rack grows and shrinks by whole rows of 291 pixels) ----
    int Rows() const { return rows; }
    bool AddRow();
    // Only with two rows or more. With deleteModules, every module standing in the last row is
    // deleted first (the remove-row button); the patch loader empties the rack beforehand.
    bool RemoveRow(bool deleteModules);
    // Adds or removes rows until the rack has `count` (1..kMaxRows).
    bool SetRowCount(int count);

    // ---- engine options ----
    // Factor 1, 2, 4 ... 256; anything else is refused.
    bool SetOversamplingFactor(int factor);
    // "Oversampling Filter" entry 0..19; anything else is refused.
    bool SetOversamplingFilter(int choice);
    int OversamplingFactor() const;
    int OversamplingFilter() const;
    // Every module's rate: the host's, times the factor where the module is oversampled.
    void ApplyModuleRates(float hostRate, int factor);
    // Tells the view, once per failure, of modules that could not get their memory.
    void ReportMemoryShortages();
    // "No Oversampling" (inverted), "Bandlimit" and "Clip Level" of a module.
    void SetModuleOversampled(Module* m, bool oversampled);
    bool SetModuleBandlimit(Module* m, int mode);
    bool SetModuleClipLevel(Module* m, int entry);
    static float ClipLevelOfEntry(int entry);
    static int ClipLevelEntry(float level);

    // Sets a control as the user does: the value, then its listener's reaction.
    static void SetControlValue(CControl* c, float value);

    // Looks up jacks and saved controls of a module by number.
    static PatchPoint* JackOf(Module* m, int jack);
    // The number of a jack within its module (JackOf's inverse), -1 when it is not one of them.
    static int JackNumber(Module* m, const PatchPoint* jack);
    static CControl* SavedControlOf(Module* m, int control);

    // ---- RackAccess ----
    int AddModule(const char* name, const char* vendor, int x, int y) override;
    bool DeleteModule(int module) override;
    int NumModules() override { return modules.Count(); }
    const char* ModuleName(int module) override;
    int NumJacks(int module) override;
    bool ConnectJacks(int moduleA, int jackA, int moduleB, int jackB, int colour) override;
    bool DisconnectJack(int module, int jack) override;
    int NumCables() override { return cableCount; }
    bool SetAlwaysOn(int module, bool on) override;
    int ProcessIndex(int module) override;
    int NumControls(int module) override;
    int ControlTag(int module, int control) override;
    bool SetControl(int module, int control, float value) override;
    float ControlValue(int module, int control) override;
    float JackValue(int module, int jack, bool output) override;
    bool SetOversampling(int factor, int filter) override;

private:
    // Tells the recorder, for its lifetime, that the changes belong to one operation.
    class ChangeScope {
    public:
        explicit ChangeScope(Recorder* r) : recorder(r) {
            if (recorder) recorder->ChangeBegins();
        }
        ~ChangeScope() {
            if (recorder) recorder->ChangeEnds();
        }
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

    private:
        Recorder* recorder;
    };

    Module* Inserted(Module* m, int x, int y);
    void AcquireSharedResources();
    void RebuildCableCopies();
    void ListsChanged() {
        if (engineHook) engineHook->ListsChanged(processList, Cables(), NumCableCopies());
    }
    void LinkCable(Connection* c);
    void UnlinkCable(Connection* c);

    // Declared first, so a rack's own libraries outlive every member that may hold a module.
    std::unique_ptr<ModuleLibraries> ownLibraries;
    ModuleLibraries* libraries;
    RackPlugin* plugin;
    CFrame* frame = nullptr;
    CViewContainer* rack = nullptr;
    const HostServices* services = nullptr;
    CControlListener* listener = nullptr;
    View* view = nullptr;
    Recorder* recorder = nullptr;
    EngineHook* engineHook = nullptr;

    os::RecursiveLock modelLock;
    os::RecursiveLock ownAudioLock;
    MidiLearn midiLearn{AudioLock()};
    bool holdsSharedResources = false;
    int dawOutputModules = 0;
    // Without a plug-in the options live here.
    int factor = 1;
    int filterChoice = 1;

    Connection* cableHead = nullptr;
    Connection* cableTail = nullptr;
    int cableCount = 0;
    std::vector<CableCopy> cableCopies;

    CControl* tags[kNumControlTags] = {};
    int lastTag = -1;
    int rows = 0;
};

// The model's side of the services table, for any owner that can name its model: `Of` turns
// the editor pointer modules hand to their services into the model.
namespace rack_services {

template <RackModel& (*Of)(void*)>
struct Entries {
    static AudioEffectX* PluginOf(void* e) { return Of(e).Plugin(); }
    static int AllocateTag(void* e) { return Of(e).AllocateControlTag(); }
    static bool Register(void* e, CControl* c, int tag) { return Of(e).RegisterControl(c, tag); }
    static bool Unregister(void* e, CControl* c) { return Of(e).UnregisterControl(c); }
    static bool ReleaseOld(void* e, CControl* c, int oldTag, int newTag) {
        return Of(e).ReleaseOldTag(c, oldTag, newTag);
    }
    static bool ForEvents(void* e, Module* m) { return Of(e).RegisterForEvents(m); }
    static bool ForBlockStart(void* e, Module* m) { return Of(e).RegisterForBlockStart(m); }
};

// Fills the entries that belong to the rack and the engine; mouse entries stay as they are.
void FillModelEntries(HostServices& s, AudioEffectX* (*pluginOf)(void*), int (*allocate)(void*),
                      bool (*reg)(void*, CControl*, int), bool (*unreg)(void*, CControl*),
                      bool (*releaseOld)(void*, CControl*, int, int),
                      bool (*forEvents)(void*, Module*), bool (*forBlockStart)(void*, Module*));

template <RackModel& (*Of)(void*)>
void Fill(HostServices& s) {
    using E = Entries<Of>;
    FillModelEntries(s, E::PluginOf, E::AllocateTag, E::Register, E::Unregister, E::ReleaseOld,
                     E::ForEvents, E::ForBlockStart);
}

}  // namespace rack_services
