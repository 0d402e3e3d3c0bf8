#include "editor/SynEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/ModuleControls.h"
#include "framework/SharedResources.h"
#include "platform/gui/x11/x11window.h"
#include "resources/EmbeddedResources.h"

namespace {

SynEditor* Ed(void* e) {
    return static_cast<SynEditor*>(e);
}

RackModel& ModelOf(void* e) {
    return Ed(e)->Model();
}

CMouseEventResult KnobMouseDown(void* e, CView* view, CPoint& where, const int& buttons) {
    auto* knob = static_cast<ModuleKnob*>(view);
    if (buttons & kRButton) {
        CPoint p = where;
        knob->localToFrame(p);
        Ed(e)->OpenKnobMenu(knob, p);
        return kMouseEventHandled;
    }
    return knob->DefaultMouseDown(where, buttons);
}

CMouseEventResult KnobMouseMoved(void*, CView* view, CPoint& where, const int& buttons) {
    return static_cast<ModuleKnob*>(view)->DefaultMouseMoved(where, buttons);
}

bool LightNeedsRedraw(void* e, CMovieBitmapEx* light) {
    if (std::fabs(light->drawnValue - light->getValue()) <= 0.1f) return false;
    SynEditor* ed = Ed(e);
    return ed->ledsAlwaysOn || light->getParentView() == ed->hoveredModule;
}

CMouseEventResult JackMouseDown(void* e, CView* view, CPoint&, const int& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    return Ed(e)->BeginCableDrag(static_cast<PatchPoint*>(view)) ? kMouseEventHandled
                                                                 : kMouseEventNotHandled;
}

CMouseEventResult JackMouseUp(void* e, CView* view, CPoint& where, const int&) {
    CPoint p = where;
    view->localToFrame(p);
    return Ed(e)->EndCableDrag(p) ? kMouseEventHandled : kMouseEventNotHandled;
}

int JackNotify(void* e, PatchPoint* jack, CView* origin, const char* message) {
    if (std::strcmp(message, "Cable Draged In") != 0) return 0;
    Ed(e)->DropCable(static_cast<PatchPoint*>(origin), jack);
    return 1;
}

CMouseEventResult ModuleMouseDownService(void* e, CView* view, CPoint& where, const int& buttons) {
    return Ed(e)->ModuleMouseDown(static_cast<Module*>(view), where, buttons);
}

CMouseEventResult ModuleMouseUpService(void* e, CView* view, CPoint& where, const int& buttons) {
    return Ed(e)->ModuleMouseUp(static_cast<Module*>(view), where, buttons);
}

CMouseEventResult ModuleMouseMovedService(void* e, CView* view, CPoint& where, const int& buttons) {
    return Ed(e)->ModuleMouseMoved(static_cast<Module*>(view), where, buttons);
}

}  // namespace

SynEditor::SynEditor(RackPlugin* plugin) : AEffGUIEditor(plugin), plugin(plugin), model(plugin) {
    // Only the table of embedded images is registered here; nothing is decoded until drawn.
    InstallEmbeddedResources();
    FillServices();
    ReadConfiguration();
    // Only the ".ini" files are read: libraries load when one of their modules is first made.
    model.Libraries().Scan(ModuleLibraries::ModuleFolder(pluginFolder));
    viewableRows = options.viewableRows;
    rect.top = 0;
    rect.left = 0;
    rect.right = kEditorWidth;
    rect.bottom = (int16_t)(kTopBarHeight + kRowHeight * viewableRows);
    // The frame and the rack live as long as the editor: modules are views, and they must
    // exist while no window is open.
    frame = new SynFrame(CRect(0, 0, kEditorWidth, rect.bottom), this);
    rowCycle = -1;
    rack = new SynRack(CRect(kSideWidth, kTopBarHeight, kSideWidth + kRackWidth, kTopBarHeight),
                       frame, this);
    frame->addView(rack);
    model.Attach(frame, rack, &services, this, this);
    for (int i = 0; i < 3; ++i) model.AddRow();
    BuildChrome();
    BuildMenus();
    history.SetHooks({[this](CControl* c, float v) { SetControlAsUser(c, v); },
                      [this](const std::vector<uint8_t>& bytes, const patches::PresetInfo& p) {
                          return RestorePatch(bytes, p);
                      },
                      [this] { RefreshUndoEntries(); }});
    // Building the first rows is no user's change.
    history.Clear();
}

SynEditor::~SynEditor() {
    // The rack goes, but no user took it down.
    history.Suspend();
    close();
    {
        os::ScopedLock lock(model.ModelLock());
        model.Clear();
        // The model stays, empty, until the members go; nothing may call back into the views.
        model.Attach(frame, rack, &services, this, nullptr);
    }
    ForgetMenus();
    for (CVSTGUITimer** t : {&cableDragTimer, &moduleDragTimer, &presetTimer}) {
        if (*t) (*t)->forget();
        *t = nullptr;
    }
    if (frame) frame->forget();
    frame = nullptr;
    rack = nullptr;
}

void SynEditor::FillServices() {
    std::memset(&services, 0, sizeof(services));
    rack_services::Fill<ModelOf>(services);
    services.jackMouseDown = JackMouseDown;
    services.jackMouseUp = JackMouseUp;
    services.jackNotify = JackNotify;
    services.knobMouseDown = KnobMouseDown;
    services.knobMouseMoved = KnobMouseMoved;
    services.lightNeedsRedraw = LightNeedsRedraw;
    services.moduleMouseDown = ModuleMouseDownService;
    services.moduleMouseUp = ModuleMouseUpService;
    services.moduleMouseMoved = ModuleMouseMovedService;
}

// ---- the model's changes, shown --------------------------------------------------------------

void SynEditor::ModuleLeaving(Module* m) {
    if (contextControl && contextControl->getParentView() == m) contextControl = nullptr;
    if (contextModule == m) contextModule = nullptr;
    if (hoveredModule == m) hoveredModule = nullptr;
    if (editedModule == m) editedModule = nullptr;
    selection.erase(std::remove(selection.begin(), selection.end(), m), selection.end());
    if (draggedModule == m) {
        m->dragging = false;
        draggedModule = nullptr;
        clickToPlace = false;
        if (moduleDragTimer) moduleDragTimer->stop();
        EndModuleStep(false);
    }
    m->invalid();
    if (dragOrigin && dragOrigin->getParentView() == m) CancelCableDrag();
}

void SynEditor::CableChanged(const Connection* c) {
    InvalidateCable(c);
}

// ---- rows -----------------------------------------------------------------------------------

const char* SynEditor::RowBitmapName(int cycleIndex) {
    static const char* const names[3] = {"1st_row.jpg", "2nd_row.jpg", "3rd_row.jpg"};
    return names[((cycleIndex % 3) + 3) % 3];
}

void SynEditor::MemoryShortage(const std::string& text) {
    ShowMessage("Module failed", text, 600);
}

void SynEditor::RowsChanged(int before) {
    for (int r = before; r < model.Rows(); ++r) AddRowBackground();
    for (int r = before; r > model.Rows(); --r) RemoveRowBackground();
    AfterRowChange();
}

void SynEditor::AddRowBackground() {
    const int row = (int)rowBackgrounds.size();
    rowCycle = (rowCycle + 1) % 3;
    auto* background = new CView(CRect(0, row * kRowHeight, kRackWidth, (row + 1) * kRowHeight));
    auto* bitmap = new CBitmap(RowBitmapName(rowCycle));
    background->setBackground(bitmap);
    bitmap->forget();
    background->setMouseEnabled(false);
    // Rows lie under every module.
    CView* firstModule = nullptr;
    for (CView* child : rack->getChildren())
        if (child->isTypeOf("Module")) {
            firstModule = child;
            break;
        }
    if (firstModule)
        rack->addView(background, firstModule);
    else
        rack->addView(background);
    rowBackgrounds.push_back(background);
}

void SynEditor::RemoveRowBackground() {
    if (rowBackgrounds.empty()) return;
    rowCycle = rowCycle == 0 ? 2 : rowCycle - 1;
    CView* background = rowBackgrounds.back();
    rowBackgrounds.pop_back();
    rack->removeView(background, true);
}

// ---- patching with the mouse -----------------------------------------------------------------

bool SynEditor::BeginCableDrag(PatchPoint* jack) {
    if (dragOrigin || draggedModule) return false;
    os::ScopedLock lock(model.ModelLock());
    Connection* fed = model.FeedOf(jack);
    // Taking a cable off, and wherever it is dropped, is one step.
    cableTakenOff = jack->source && fed;
    history.Begin(cableTakenOff ? "Move Cable" : "Connect Cable");
    cableStep = true;
    if (jack->source && fed) {
        // Take the cable off this end and keep dragging it from the feeding end.
        PatchPoint* feeder = fed->output;
        int colour = fed->colour;
        model.Disconnect(fed);
        dragOrigin = feeder;
        dragColour = colour;
    } else {
        dragOrigin = jack;
        dragColour = jack->signalClass == PatchPoint::kMidiLink ? 7
                     : cableColourChoice > 0                    ? cableColourChoice
                                                                : 1 + shared::randomChoice(6);
    }
    dragPoint = CableEnd(jack);
    if (dragOrigin->signalClass == PatchPoint::kMidiLink) {
        // The plug follows the pointer itself, so the loose end is where the pointer is.
        dragPoint = FrameToRack(frame->getCurrentMouseLocation());
        dragOrigin->setValue(1);
        dragOrigin->invalid();
        if (midiPlug) {
            // On top of every module while it travels.
            midiPlug->remember();
            rack->removeView(midiPlug, true);
            rack->addView(midiPlug);
            CRect r = midiPlug->getViewSize();
            r.moveTo(dragPoint.x - r.width() / 2, dragPoint.y - r.height() / 2);
            midiPlug->setViewSize(r);
            midiPlug->setVisible(true);
        }
    }
    lastDragFramePoint = frame->getCurrentMouseLocation();
    InvalidateCableArea(CableEnd(dragOrigin), dragPoint);
    return true;
}

bool SynEditor::EndCableDrag(const CPoint& framePoint) {
    if (!dragOrigin) return false;
    PatchPoint* origin = dragOrigin;
    // The MIDI plug travels under the pointer: the jack beneath it is the target.
    if (midiPlug) midiPlug->setVisible(false);
    CView* target = frame->getViewAt(framePoint, true);
    if (target && target != origin && target->isTypeOf("PatchPoint")) {
        static_cast<PatchPoint*>(target)->notify(origin, "Cable Draged In");
    }
    if (dragOrigin) CancelCableDrag();
    return true;
}

void SynEditor::DropCable(PatchPoint* origin, PatchPoint* target) {
    if (origin && RackModel::CanConnect(origin, target)) {
        InvalidateCableArea(CableEnd(origin), dragPoint);
        model.Patch(origin, target, dragColour);
        EndDragState();
        return;
    }
    CancelCableDrag();
}

void SynEditor::CancelCableDrag() {
    if (!dragOrigin) return;
    if (dragOrigin->signalClass == PatchPoint::kMidiLink && dragOrigin->numCables == 0) {
        dragOrigin->setValue(0);
        dragOrigin->invalid();
    }
    InvalidateCableArea(CableEnd(dragOrigin), dragPoint);
    // A cable taken off and dropped nowhere is gone.
    if (cableStep && cableTakenOff) history.Rename("Remove Cable");
    EndDragState();
}

void SynEditor::EndDragState() {
    dragOrigin = nullptr;
    if (cableStep) {
        cableStep = false;
        history.End();
    }
    if (midiPlug && midiPlug->isVisible()) midiPlug->setVisible(false);
    if (cableDragTimer) cableDragTimer->stop();
}

// ---- controls -----------------------------------------------------------------------------------

void SynEditor::valueChanged(CControl* control) {
    const int tag = control->getTag();
    // Only the control that holds a parameter slot speaks for that parameter.
    const bool automated = model.HoldsTag(control);
    CView* parent = control->getParentView();
    if (parent && parent->isTypeOf("Module")) {
        if (automated) Automate(tag, control->getValue());
        static_cast<Module*>(parent)->ValueChanged(control);
        return;
    }
    if (MenuChosen(control)) return;
    if (control == scrollbar) {
        PlaceRack();
    } else if (control == addRowButton) {
        if (control->getValue() >= 1.f) model.AddRow();
    } else if (control == removeRowButton) {
        if (control->getValue() >= 1.f) model.RemoveRow(true);
    } else if (automated) {
        Automate(tag, control->getValue());
    }
}

void SynEditor::Automate(int tag, float value) {
    // Straight to the host: the control already holds the value and the module hears of it.
    if (plugin->getAudioMaster())
        plugin->getAudioMaster()(plugin->getAeffect(), audioMasterAutomate, tag, 0, nullptr, value);
}

void SynEditor::controlBeginEdit(CControl* control) {
    if (model.HoldsTag(control)) plugin->beginEdit(control->getTag());
}

void SynEditor::controlEndEdit(CControl* control) {
    if (model.HoldsTag(control)) plugin->endEdit(control->getTag());
}

// ---- patches ------------------------------------------------------------------------------------

bool SynEditor::SavePatch(const char* path, bool toFile) {
    os::ScopedLock lock(model.ModelLock());
    // An empty author, or the "overwrite_author" option, stores the default author.
    if (preset.author.empty() || options.overwriteAuthor) preset.author = options.defaultAuthor;
    return patches::Save(model, preset, presetsFolder, path, toFile, *this);
}

bool SynEditor::LoadPatch(const void* data, bool fromFile, size_t size) {
    os::ScopedLock lock(model.ModelLock());
    // Whatever the user was in the middle of ends first: the rack under it may go.
    if (frame) frame->closeMenus();
    if (dialog && dialog->isOpen() && !fromFile) dialog->close();
    // A file chosen now would act on a rack the host has replaced.
    if (!fromFile) CloseFileSelector();
    CancelCableDrag();
    if (draggedModule) FinishModuleDrag();
    EndControlEdit();
    // A file the user opens is a step back to the rack before it; a host's chunk starts a new
    // history.
    std::vector<uint8_t> before;
    const patches::PresetInfo presetBefore = preset;
    if (fromFile) before = patches::Encode(patches::Collect(model, preset));
    history.Suspend();
    const bool loaded = patches::Load(model, preset, presetsFolder, data, fromFile, size, *this);
    history.Resume();
    if (!loaded) return false;
    if (fromFile)
        history.RecordLoad(std::move(before), presetBefore,
                           patches::Encode(patches::Collect(model, preset)), preset);
    else
        history.Clear();
    // Everything on screen may have changed.
    frame->invalid();
    return true;
}

bool SynEditor::RestorePatch(const std::vector<uint8_t>& bytes, const patches::PresetInfo& p) {
    // As a chunk without a preset hint: the patch bytes behind an empty name.
    std::vector<uint8_t> chunk(1, 0);
    chunk.insert(chunk.end(), bytes.begin(), bytes.end());
    patches::PresetInfo loaded;
    if (!patches::Load(model, loaded, presetsFolder, chunk.data(), false, chunk.size(), *this))
        return false;
    std::vector<unsigned char> lastChunk = std::move(preset.chunk);
    preset = p;
    preset.chunk = std::move(lastChunk);
    RefreshPresetDisplay();
    frame->invalid();
    return true;
}

// ---- undo and redo ------------------------------------------------------------------------------

bool SynEditor::Undo() {
    return StepHistory(&History::Undo);
}

bool SynEditor::Redo() {
    return StepHistory(&History::Redo);
}

bool SynEditor::StepHistory(bool (History::*step)()) {
    os::ScopedLock lock(model.ModelLock());
    // Whatever the pointer is doing ends first: the step it makes comes before the undo.
    CancelCableDrag();
    if (draggedModule) FinishModuleDrag();
    EndControlEdit();
    const bool done = (history.*step)();
    frame->invalid();
    return done;
}

bool SynEditor::ShortcutKey(const CKeyCode& key) {
    if (!(key.modifier & kControl) || (key.modifier & kAlt)) return false;
    const int c = key.character >= 'A' && key.character <= 'Z' ? key.character + 32 : key.character;
    // The key is ours even when there is nothing to undo or redo.
    if (c == 'z' && (key.modifier & kShift))
        Redo();
    else if (c == 'z')
        Undo();
    else if (c == 'y')
        Redo();
    else if (c == 'f')
        return OpenModuleSearch();
    else
        return false;
    return true;
}

void SynEditor::EndControlEdit() {
    if (!editedModule) return;
    Module* m = editedModule;
    editedModule = nullptr;
    history.ModuleStateChanged(m);
}

void SynEditor::SetControlAsUser(CControl* c, float value) {
    c->beginEdit();
    RackModel::SetControlValue(c, value);
    c->endEdit();
    c->invalid();
}

void SynEditor::RefreshUndoEntries() {
    if (!undoItem || !redoItem) return;
    const std::string undo = history.UndoName(), redo = history.RedoName();
    undoItem->setTitle(undo.empty() ? "Undo" : ("Undo " + undo).c_str());
    undoItem->setEnabled(history.CanUndo());
    redoItem->setTitle(redo.empty() ? "Redo" : ("Redo " + redo).c_str());
    redoItem->setEnabled(history.CanRedo());
}

void SynEditor::EndModuleStep(bool discard) {
    if (!moduleStep) return;
    moduleStep = false;
    if (discard)
        history.Discard();
    else
        history.End();
}
