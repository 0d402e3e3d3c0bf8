// The editor object. It lives as long as the plug-in and owns the rack model — the module
// array, the process, event and block-start lists, the cables and the control-tag table — so
// the rack keeps running and can be saved and restored while no window is open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/ModuleList.h"
#include "editor/RackAccess.h"
#include "editor/SynFrame.h"
#include "framework/EngineBus.h"
#include "framework/PatchPoint.h"
#include "platform/vst/AEffGUIEditor.h"

namespace x11 {
class FrameWindow;
}

// One cable as the engine copies it every step.
struct CableCopy {
    float* in;
    const float* source;
};

class SynEditor : public AEffGUIEditor, public CControlListener, public RackAccess {
public:
    static constexpr int kRowHeight = 291;
    static constexpr int kRackWidth = 960;
    static constexpr int kSideWidth = 25;
    static constexpr int kTopBarHeight = 40;
    static constexpr int kEditorWidth = kRackWidth + 2 * kSideWidth;
    static constexpr int kModuleUnit = 12;
    static constexpr int kMinViewableRows = 2;
    static constexpr int kMaxViewableRows = 10;

    explicit SynEditor(RackPlugin* plugin);
    ~SynEditor() override;

    RackPlugin* Plugin() const { return plugin; }
    const HostServices& Services() const { return services; }
    CViewContainer* Rack() const { return rack; }

    // ---- the window (the frame and everything in it live as long as the editor) ----
    // With a parent X11 window: shows the frame in a child window of it (the Display may come
    // in `display`, else the editor opens its own connection). Without one (the host restoring
    // a patch with no window): touches no display at all. Repeated opens replace the window.
    bool open(void* parentWindow, VstIntPtr display) override;
    void close() override;
    // Pumps the window's events and the frame's timers, then redraws what changed.
    void idle() override;
    bool HasWindow() const { return window != nullptr; }
    x11::FrameWindow* Window() const { return window.get(); }
    int EditorHeight() const { return kTopBarHeight + kRowHeight * viewableRows; }
    // Draws the whole editor into `context` (at least the editor's size), as the window shows it.
    void Draw(CDrawContext* context);
    // Writes the editor as a PNG image; false with a reason in `error`.
    bool WriteSnapshot(const char* path, std::string& error);

    // ---- editor views ----
    CScrollbar* Scrollbar() const { return scrollbar; }
    CKickButton* AddRowButton() const { return addRowButton; }
    CKickButton* RemoveRowButton() const { return removeRowButton; }
    CView* MidiPlug() const { return midiPlug; }
    CTextLabel* PresetNameLabel() const { return presetName; }
    CTextLabel* PresetAuthorLabel() const { return presetAuthor; }
    // Shows the current preset's name and author (the author line alternates with it).
    void RefreshPresetDisplay();

    // ---- scrolling ----
    // Places the rack by the scrollbar's value: a rack taller than the visible rows moves up by
    // the value's share of the difference; a shorter one stays at the top.
    void PlaceRack();
    // One step of scrolling while something is dragged, for a pointer at `frameY`: beyond the
    // bottom (or top) of the visible rows the rack scrolls by half the overshoot. Non-zero
    // while it scrolls.
    int AutoScroll(int frameY);

    // ---- the pointer ----
    // The module whose panel lies under a frame point (null over empty rack or chrome).
    Module* ModuleAtFramePoint(const CPoint& where) const;
    void SetHoveredModule(Module* m) { hoveredModule = m; }

    // ---- cable drawing ----
    // Palettes: index 0 the shadow, 1..6 the user colours, 7 MIDI link cables.
    static CColor CableColour(int index, bool lite);
    // Alpha of "Cable Transparency" choice 0..4 (other values draw opaque cables).
    static int TransparencyAlpha(int choice);
    // Alpha of the shadow under cables drawn at `alpha`.
    static int ShadowAlpha(int alpha);
    // Adds 45 to red, green and blue, each wrapping on its own; alpha stays.
    static CColor Lighten(const CColor& c);
    // The rectangle a cable between two end points may cover (rack coordinates).
    static CRect CableArea(const CPoint& a, const CPoint& b);
    // Where a cable meets the jack: its centre plus the anchor offset, in rack coordinates.
    static CPoint CableEnd(const PatchPoint* jack);
    // Marks the area of a cable between two rack points for redraw.
    void InvalidateCableArea(const CPoint& a, const CPoint& b);
    void InvalidateCable(const Connection* c);
    // Draws every cable that meets `clip` (rack coordinates), then a cable being dragged.
    void DrawCables(CDrawContext* context, const CRect& clip);
    // The pointer moved while a cable is dragged (frame coordinates).
    void MoveCableDrag(const CPoint& framePoint);
    CPoint FrameToRack(const CPoint& framePoint) const;
    // The loose end of a dragged cable, in rack coordinates.
    CPoint DragPoint() const { return dragPoint; }
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;

    // ---- modules ----
    // Builds a module by display name and vendor (not yet in the rack); null when unknown.
    Module* CreateModule(const char* name, const char* vendor);
    // Puts a built module into the rack at (x, y) in rack coordinates. A new module (not from a
    // patch) takes its "Always ON" default.
    bool InsertModule(Module* m, int x, int y, bool applyAlwaysOnDefault);
    // Creates and inserts; null when the name is unknown.
    Module* NewModule(const char* name, const char* vendor, int x, int y);
    void DeleteModule(Module* m);
    void DeleteAllModules();
    void SetAlwaysOn(Module* m, bool on);
    // Enters / leaves the process list, keeping the count of active host outputs.
    void EnterProcessList(Module* m);
    void LeaveProcessList(Module* m);

    // ---- cables ----
    // Whether a cable from origin may end on target (same class, different kinds, either-way
    // rules).
    static bool CanConnect(const PatchPoint* origin, const PatchPoint* target);
    Connection* Connect(PatchPoint* a, PatchPoint* b, int colour);
    void Disconnect(Connection* c);
    // Removes every cable with an end on this jack.
    void DisconnectAll(PatchPoint* jack);
    Connection* FirstCable() const { return cableHead; }
    int CableCount() const { return cableCount; }

    // ---- control tags ----
    int AllocateControlTag();
    bool RegisterControl(CControl* c, int tag);
    bool UnregisterControl(CControl* c);
    bool ReleaseOldTag(CControl* c, int oldTag, int newTag);
    CControl* ControlForTag(int tag) const { return isParameterTag(tag) ? tags[tag] : nullptr; }

    // The listener of every module control.
    void valueChanged(CControl* control) override;

    // ---- lists the engine walks (read under the lock) ----
    ModuleList modules{&Module::rackIndex};
    ModuleList processList{&Module::processIndex};
    ModuleList eventList{&Module::eventsIndex};
    ModuleList blockStartList{&Module::blockStartIndex};
    const CableCopy* Cables() const { return cableCopies.data(); }
    int NumCableCopies() const { return (int)cableCopies.size(); }

    // ---- rows (the rack grows and shrinks by whole rows of 291 pixels) ----
    int Rows() const { return rows; }
    int ViewableRows() const { return viewableRows; }
    bool AddRow();
    // Only with two rows or more. With deleteModules, every module standing in the last row is
    // deleted first (the remove-row button); the patch loader empties the rack beforehand.
    bool RemoveRow(bool deleteModules);
    // Adds or removes rows until the rack has `count` (1..kMaxRows).
    bool SetRowCount(int count);
    static constexpr int kMaxRows = 64;
    // The row-background bitmaps cycle through these three.
    static const char* RowBitmapName(int cycleIndex);
    int RowCycleIndex() const { return rowCycle; }
    const std::vector<CView*>& RowBackgrounds() const { return rowBackgrounds; }

    // ---- configuration: "Paths.ini" beside the plug-in, "Config.ini" in the data folder ----
    struct Options {
        bool overwriteAuthor = false;
        int viewableRows = 2;
        bool advancedOversampling = false;
        int transparency = 0;
        bool cpuLiteCables = false;
        bool ledsAlwaysOn = false;
        std::string defaultAuthor;
    };
    // Re-reads both files (done once at construction).
    void ReadConfiguration();
    // Writes one integer option to "Config.ini" (creating the data folder when needed).
    bool WriteOption(const char* key, int value);
    Options options;
    std::string pluginFolder;  // with trailing separator; empty when unknown
    std::string dataFolder;    // with trailing separator; empty when no folder can be found
    std::string configPath;
    std::string presetsFolder;  // data folder + "Presets/"

    // ---- messages for the user (the message panel shows them; queued while no window) ----
    struct Message {
        std::string title;
        std::string text;
        int width;
    };
    void ShowMessage(const std::string& title, const std::string& text, int width);
    std::vector<Message> messages;

    // ---- the current preset ----
    struct Preset {
        std::string path;    // full path of the preset file, or empty
        std::string author;  // without the terminating NUL
        std::string description;
        bool loadedFromChunk = false;
        std::vector<unsigned char> chunk;  // the last chunk handed to the host
    };
    Preset preset;

    // ---- patches (SavePatch / LoadPatch live in patches/; their editor state goes here) ----
    // Writes the rack as a patch: to the file at `path` (toFile; the old file is replaced only
    // once the whole patch is written), else behind the chunk prefix into preset.chunk.
    bool SavePatch(const char* path, bool toFile);
    // Replaces the rack by a stored patch: from the file at the NUL-terminated path `data`
    // (fromFile), else from `size` bytes of a host chunk. The whole patch is read and checked
    // first: a refused patch leaves the rack, the preset path and its marks as they were, and
    // the message panel says why. Modules this program lacks are kept as stand-ins.
    bool LoadPatch(const void* data, bool fromFile, size_t size);

    // ---- engine options (under the plug-in's lock) ----
    // Factor 1, 2, 4 ... 256; anything else is refused.
    bool SetOversamplingFactor(int factor);
    // "Oversampling Filter" entry 0..19; anything else is refused.
    bool SetOversamplingFilter(int choice);
    int OversamplingFactor() const;
    int OversamplingFilter() const;
    // "No Oversampling" (inverted), "Bandlimit" and "Clip Level" of a module.
    void SetModuleOversampled(Module* m, bool oversampled);
    bool SetModuleBandlimit(Module* m, int mode);
    bool SetModuleClipLevel(Module* m, int entry);
    static float ClipLevelOfEntry(int entry);
    static int ClipLevelEntry(float level);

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

    // Looks up jacks and saved controls of a module by number.
    static PatchPoint* JackOf(Module* m, int jack);
    static CControl* SavedControlOf(Module* m, int control);

    // ---- patching with the mouse (the jack's side) ----
    // Press on a jack: starts a cable drag from it, or takes a fed input's cable off and keeps
    // dragging it from its feeding end. False while another drag runs.
    bool BeginCableDrag(PatchPoint* jack);
    // Release at a point in frame coordinates: the jack there is offered the cable.
    bool EndCableDrag(const CPoint& framePoint);
    // A jack offered the cable accepts it when the rules allow, replacing an input's old cable.
    void DropCable(PatchPoint* origin, PatchPoint* target);
    void CancelCableDrag();
    PatchPoint* DragOrigin() const { return dragOrigin; }
    int DragColour() const { return dragColour; }

    // The knob whose copy/paste menu is open, and the copied value.
    CControl* contextControl = nullptr;
    float copiedValue = 0;
    // The module under the pointer, and the option that animates every light.
    CView* hoveredModule = nullptr;
    bool ledsAlwaysOn = false;
    // Cable colour for new ordinary cables: 1..6, or 0 for a random one.
    int cableColourChoice = 0;
    // The module being dragged (placement), if any.
    Module* draggedModule = nullptr;

private:
    void FillServices();
    void BuildChrome();
    void EndDragState();
    void Automate(int tag, float value);
    void AfterRowChange();
    void ReplayCableDrag();
    void DrawCable(CDrawContext* context, const CPoint& a, const CPoint& b, CColor colour,
                   CColor shadow, bool lite);
    void RebuildCableCopies();
    Module* ModuleAt(int index) const;
    void LinkCable(Connection* c);
    void DisconnectInputFeed(PatchPoint* input);
    void UnlinkCable(Connection* c);

    RackPlugin* plugin;
    HostServices services;
    CViewContainer* rack = nullptr;
    int rows = 3;
    int viewableRows = 2;

    Connection* cableHead = nullptr;
    Connection* cableTail = nullptr;
    int cableCount = 0;
    std::vector<CableCopy> cableCopies;

    CControl* tags[kNumControlTags] = {};
    int lastTag = -1;
    int rowCycle = 2;
    std::vector<CView*> rowBackgrounds;
    PatchPoint* dragOrigin = nullptr;
    int dragColour = 0;
    CPoint dragPoint;
    CPoint lastDragFramePoint;

    std::unique_ptr<x11::FrameWindow> window;
    CScrollbar* scrollbar = nullptr;
    CKickButton* addRowButton = nullptr;
    CKickButton* removeRowButton = nullptr;
    CView* midiPlug = nullptr;
    CTextLabel* presetName = nullptr;
    CTextLabel* presetAuthor = nullptr;
    std::string shownPresetPath;
    std::string shownPresetAuthor;
    CVSTGUITimer* cableDragTimer = nullptr;
    CVSTGUITimer* moduleDragTimer = nullptr;
    CVSTGUITimer* presetTimer = nullptr;
    bool holdsSharedResources = false;
};
