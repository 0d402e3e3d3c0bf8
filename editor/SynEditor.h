// The editor object. It lives as long as the plug-in and owns the rack model, so the rack keeps
// running and can be saved and restored while no window is open. The editor itself is the
// window, its chrome, drawing, the pointer (cable drags, scrolling), configuration files,
// messages and the current preset; modules' services reach it and it forwards the rack's part
// to the model.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/DialogWindow.h"
#include "editor/EditorAccess.h"
#include "editor/FilePanel.h"
#include "editor/History.h"
#include "editor/ModuleSearchMenu.h"
#include "editor/RackModel.h"
#include "editor/SynFrame.h"
#include "patches/Patch.h"
#include "patches/PresetLibrary.h"
#include "platform/gui/cfileselector.h"
#include "platform/vst/AEffGUIEditor.h"

namespace x11 {
class FrameWindow;
}

class SynEditor : public AEffGUIEditor,
                  public CControlListener,
                  public EditorAccess,
                  private RackModel::View,
                  private patches::MessageSink {
public:
    static constexpr int kRowHeight = RackModel::kRowHeight;
    static constexpr int kRackWidth = RackModel::kRackWidth;
    static constexpr int kSideWidth = 25;
    static constexpr int kTopBarHeight = 40;
    static constexpr int kEditorWidth = kRackWidth + 2 * kSideWidth;
    static constexpr int kModuleUnit = RackModel::kModuleUnit;
    static constexpr int kMinViewableRows = 2;
    static constexpr int kMaxViewableRows = 10;

    explicit SynEditor(RackPlugin* plugin);
    ~SynEditor() override;

    RackPlugin* Plugin() const { return plugin; }
    const HostServices& Services() const { return services; }
    CViewContainer* Rack() const { return rack; }
    RackModel& Model() { return model; }
    const RackModel& Model() const { return model; }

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
    // bottom (or top) of the visible rows, less `margin`, the rack scrolls by `speed` times the
    // overshoot. Non-zero while it scrolls.
    int AutoScroll(int frameY, float margin = 10, float speed = 0.5f);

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
    // Keys from the host, under the model lock like everything the window does.
    using AEffGUIEditor::onKeyDown;
    using AEffGUIEditor::onKeyUp;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;

    // The listener of every module control: the host hears a parameter's change as automation.
    void valueChanged(CControl* control) override;

    // ---- rows: the row backgrounds follow the model's row count ----
    int ViewableRows() const { return viewableRows; }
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
    // Shown at once while the window is open, else queued and shown, one after the other, when
    // it opens.
    void ShowMessage(const std::string& title, const std::string& text, int width) override;
    // Messages not shown yet.
    std::vector<Message> messages;
    DialogWindow* Dialog() const { return dialog; }
    // ---- menus ----
    // The module menu (14 category submenus), the main menu and the preset menu; each is
    // brought up to date when it opens.
    COptionMenu* ModuleMenu() const { return moduleMenu; }
    COptionMenu* MainMenu() const { return mainMenu; }
    COptionMenu* PresetMenu() const { return presetMenu; }
    // The menu a right click opens, at a frame point: on a module, on a knob, on empty rack.
    void OpenModuleContextMenu(Module* m, const CPoint& framePoint);
    void OpenKnobMenu(CControl* c, const CPoint& framePoint);
    void OpenCableColourMenu(const CPoint& framePoint);
    COptionMenu* ContextMenu() const { return contextMenu; }
    COptionMenu* KnobMenu() const { return knobMenu; }
    COptionMenu* CableColourMenu() const { return colourMenu; }
    // Ctrl+F: the module menu opens as a search with nothing typed yet. False while something
    // else has the pointer or the keyboard (a popup, a dialog, a file chooser, a placement).
    bool OpenModuleSearch();
    // The main menu's dialogs.
    void ShowPresetDescriptionDialog();
    void ShowDefaultAuthorDialog();
    void ShowAbout();

    // ---- the current preset ----
    patches::PresetInfo preset;

    // ---- patches (under the model lock; the work is patches::Save / patches::Load) ----
    // Writes the rack as a patch: to the file at `path` (toFile; the old file is replaced only
    // once the whole patch is written), else behind the chunk prefix into preset.chunk.
    bool SavePatch(const char* path, bool toFile);
    // Replaces the rack by a stored patch: from the file at the NUL-terminated path `data`
    // (fromFile), else from `size` bytes of a host chunk. The whole patch is read and checked
    // first: a refused patch leaves the rack, the preset path and its marks as they were, and
    // the message panel says why. Modules this program lacks are kept as stand-ins.
    // A load while the window is open ends any cable drag and redraws the whole frame.
    bool LoadPatch(const void* data, bool fromFile, size_t size);

    // ---- selection and duplication ----
    // Shift+click toggles a module in the selection; Shift+drag on empty rack selects the
    // modules the band touches; a click on empty rack clears it.
    const std::vector<Module*>& Selection() const { return selection; }
    void ToggleSelected(Module* m);
    void ClearSelection();
    // A copy of the module with its values and options follows the pointer until a click
    // places it (withCables: the copy's inputs are fed as the original's are).
    Module* DuplicateModule(Module* m, bool withCables);
    // Copies of several modules with the cables among them (withCables: and the cables that
    // feed them from outside), laid out as the originals in the first free rows below them.
    // False when the rack has no room.
    bool DuplicateModules(const std::vector<Module*>& modules, bool withCables);
    // Frames the selected modules and the rubber band (rack coordinates).
    void DrawSelection(CDrawContext* ctx);
    // The rubber band (frame coordinates); each true when it took the event.
    bool BeginBand(const CPoint& framePoint);
    bool MoveBand(const CPoint& framePoint);
    bool EndBand(const CPoint& framePoint);

    // ---- undo and redo ----
    // Every change the user makes is a step of the history; a host's chunk clears it.
    History& UndoHistory() { return history; }
    bool Undo();
    bool Redo();
    // Ctrl+Z (undo), Ctrl+Shift+Z and Ctrl+Y (redo), Ctrl+F (the module search): true when the
    // key was taken.
    bool ShortcutKey(const CKeyCode& key);
    // The end of a press on a module: what its controls changed since is one step.
    void EndControlEdit();
    // Sets a control as the user does: the host hears begin edit, the value and end edit.
    void SetControlAsUser(CControl* c, float value);

    // ---- placing and dragging modules ----
    // Adds a module as the module menu does: it follows the pointer until the next click places
    // it, or deletes it where it cannot stand. Null when the name is unknown.
    Module* PlaceNewModule(const char* name, const char* vendor);
    // The same for a module library's module; a library that cannot build it is reported.
    Module* PlaceNewModule(ModuleDescriptor* descriptor);
    bool IsPlacing() const { return clickToPlace; }

    // ---- EditorAccess ----
    int NumModuleMenuEntries(int category) override;
    const char* ModuleMenuEntry(int category, int entry) override;
    bool ModuleMenuCategoryEnabled(int category) override;
    int PickModuleMenuEntry(int category, int entry) override;
    int NumMessages() override { return (int)messages.size(); }
    const char* MessageTitle(int message) override;
    const char* MessageText(int message) override;
    const char* KnobMenuEntries(int module, int control) override;
    bool PickKnobMenuEntry(int module, int control, const char* title) override;
    // Whether the dragged module stands where it may not stay.
    bool DragPositionInvalid() const { return invalidPosition; }
    // A module's own mouse handling: its controls first, then dragging (positions in rack
    // coordinates, as the module's own rectangle).
    CMouseEventResult ModuleMouseDown(Module* m, CPoint& where, int buttons);
    CMouseEventResult ModuleMouseUp(Module* m, CPoint& where, int buttons);
    CMouseEventResult ModuleMouseMoved(Module* m, CPoint& where, int buttons);
    // Whether a module of m's width at (x, y) would overlap another module.
    bool Collides(const Module* m, int x, int y) const;

    // ---- what the menus do ----
    // The knob copy / paste menu: "Paste" reaches the host as a user's change of the parameter.
    void CopyControl(CControl* c);
    void PasteControl(CControl* c);
    // The knob menu's entries for a control: "Copy", "Paste", then "MIDI Learn" (checked while
    // it waits for a CC) and, once bound, the CC and channel and "Forget MIDI".
    void UpdateKnobMenu(CControl* c);
    // What a chosen knob-menu entry does to the control; false for no such entry.
    bool KnobMenuChosen(CControl* c, const char* title);
    // The module context menu.
    void ToggleNoOversampling(Module* m);
    void ToggleAlwaysOn(Module* m);
    // The main menu. "Open..." and "Save As..." run the file selector (false while one is open);
    // the rest act at once.
    bool OpenPreset();
    bool SavePreset();
    bool SavePresetAs();
    bool SaveNewVersion();
    // Loads or saves a file the user picked, and shows it in the preset library.
    bool LoadPresetFile(const std::string& path);
    bool SavePresetTo(const std::string& path);
    void ChooseOversampling(int entry);
    void ChooseOversamplingFilter(int entry);
    void ChooseTransparency(int entry);
    void ToggleCpuLiteCables();
    void ToggleLedsAlwaysOn();
    void SetDefaultAuthor(const std::string& author);
    void SetPresetDescription(const std::string& author, const std::string& description);
    // The preset library: the menu's picks, the arrows' steps, "Refresh Presets Library".
    // Scanned when first needed: hosts construct the plug-in just to scan it.
    patches::PresetLibrary* Library();
    bool PickPreset(const patches::PresetLibrary::Entry* entry);
    bool StepPreset(int direction);
    void RefreshPresetLibrary();
    // The file selector's answer, when it has come (from idle).
    void PollFileSelector();
    // The desktop's file dialog or, without one, the in-window panel: one at a time.
    bool FileSelectorOpen() const {
        return fileSelector.isOpen() || (filePanel && filePanel->isOpen());
    }
    // Made when first needed; null before.
    FilePanel* FilePanelView() const { return filePanel; }
    // Closes whichever file chooser is open, without an answer.
    void CloseFileSelector();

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
    // Whether a frame point lies on the visible rack with no module there.
    bool IsInRackSpace(const CPoint& framePoint) const;
    // The module under the pointer, and the option that animates every light.
    CView* hoveredModule = nullptr;
    bool ledsAlwaysOn = false;
    // Cable colour for new ordinary cables: 1..6, or 0 for a random one.
    int cableColourChoice = 0;
    // The module being dragged or placed, if any.
    Module* draggedModule = nullptr;
    // The module whose context menu is open.
    Module* contextModule = nullptr;

private:
    // Undo or Redo, after whatever the pointer is doing has ended, under the model's lock.
    bool StepHistory(bool (History::*step)());
    // The model's changes, shown.
    void ModuleLeaving(Module* m) override;
    void CableChanged(const Connection* c) override;
    void RowsChanged(int before) override;
    void MemoryShortage(const std::string& text) override;

    // A module menu entry chosen: a built-in class or a library's module, placed by the pointer.
    Module* PickModuleEntry(CMenuItem* item);
    // Starts click-to-place for a module just inserted at the rack's corner.
    Module* Place(Module* m);
    void BeginModuleDrag(Module* m, const CPoint& where);
    void MoveModuleDrag(const CPoint& where, bool scroll = true);
    // Ends a drag or a placement: a module left where it may not stand goes back to where the
    // drag began, or, while being placed, is deleted.
    void FinishModuleDrag();
    // Moves a module and redraws it and its cables at both places.
    void ShowModuleAt(Module* m, int x, int y);
    void InvalidateCablesOf(const Module* m);

    void ShowNextMessage();
    void BuildMenus();
    void ForgetMenus();
    void UpdateMainMenu();
    void UpdatePresetMenu();
    void AddPresetEntries(COptionMenu* menu, const patches::PresetLibrary::Entry& folder);
    // Opens a menu below a top-bar button.
    void OpenMenuBelow(COptionMenu* menu, CView* button);
    void ReleaseMenuButtons();
    // What a menu's choice means; true when the control was one of the editor's menus.
    bool MenuChosen(CControl* control);

    void FillServices();
    void BuildChrome();
    void EndDragState();
    void Automate(int tag, float value);
    void AddRowBackground();
    void RemoveRowBackground();
    void AfterRowChange();
    void ReplayCableDrag();
    void DrawCable(CDrawContext* context, const CPoint& a, const CPoint& b, CColor colour,
                   CColor shadow, bool lite);

    RackPlugin* plugin;
    HostServices services;
    RackModel model;
    History history{model};
    // The module whose controls the pointer is pressing, while the press lasts.
    Module* editedModule = nullptr;
    // Open history steps of a module drag and of a cable drag (and whether that cable was
    // taken off a jack).
    bool moduleStep = false, cableStep = false, cableTakenOff = false;
    std::vector<Module*> selection;
    // The rubber band, in rack coordinates, while Shift+drag draws it.
    bool bandActive = false;
    CPoint bandStart, bandEnd;
    // A Ctrl+drag copy: dropped where it cannot stand, it goes again.
    bool draggingCopy = false;
    void CopyCables(const std::vector<Module*>& originals, const std::vector<Module*>& copies,
                    bool feeds);

    CMenuItem* undoItem = nullptr;
    CMenuItem* redoItem = nullptr;
    void RefreshUndoEntries();
    // The rack and preset of an undone or redone patch load.
    bool RestorePatch(const std::vector<uint8_t>& bytes, const patches::PresetInfo& p);
    void EndModuleStep(bool discard);
    CViewContainer* rack = nullptr;
    int viewableRows = 2;

    int rowCycle = 2;
    std::vector<CView*> rowBackgrounds;
    enum class FileAction { kNone, kOpen, kSaveAs };
    bool StartFileSelector(FileAction action);
    // Shows a path in the library (adding it when `add`), or unchecks the library when it lies
    // outside; then the preset display.
    void ShowPresetPath(bool add);

    std::unique_ptr<patches::PresetLibrary> library;
    CFileSelector fileSelector;
    FileAction pendingFile = FileAction::kNone;
    FilePanel* filePanel = nullptr;  // held by the frame
    bool clickToPlace = false;
    bool invalidPosition = false;
    CPoint grab;         // the pointer less the dragged module's top-left corner at the press
    CPoint dragStartAt;  // the dragged module's top-left corner at the press
    CPoint lastModulePointer;
    PatchPoint* dragOrigin = nullptr;
    int dragColour = 0;
    CPoint dragPoint;
    CPoint lastDragFramePoint;

    std::unique_ptr<x11::FrameWindow> window;
    CScrollbar* scrollbar = nullptr;
    DialogWindow* dialog = nullptr;
    SynMenuButton* moduleMenuButton = nullptr;
    SynMenuButton* presetMenuButton = nullptr;
    SynMenuButton* mainMenuButton = nullptr;
    CKickButton* previousPresetButton = nullptr;
    CKickButton* nextPresetButton = nullptr;
    COptionMenu* moduleMenu = nullptr;
    COptionMenu* mainMenu = nullptr;
    COptionMenu* oversamplingMenu = nullptr;
    COptionMenu* filterMenu = nullptr;
    COptionMenu* transparencyMenu = nullptr;
    COptionMenu* presetMenu = nullptr;
    COptionMenu* contextMenu = nullptr;
    COptionMenu* bandlimitMenu = nullptr;
    COptionMenu* clipLevelMenu = nullptr;
    COptionMenu* knobMenu = nullptr;
    std::string knobMenuText;
    COptionMenu* colourMenu = nullptr;
    std::unique_ptr<ModuleSearchMenu> moduleSearch;
    uint64_t presetMenuRevision = ~0ull;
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
};
