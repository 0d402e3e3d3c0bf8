#include "editor/SynEditor.h"

#include <cmath>
#include <cstring>

#include "framework/Catalogue.h"
#include "framework/ModuleControls.h"
#include "framework/SharedResources.h"
#include "platform/gui/x11/x11window.h"
#include "resources/EmbeddedResources.h"

namespace {

SynEditor* Ed(void* e) {
    return static_cast<SynEditor*>(e);
}

// ---- services ----

AudioEffectX* PluginOf(void* e) {
    return Ed(e)->Plugin();
}

int AllocateTagService(void* e) {
    return Ed(e)->AllocateControlTag();
}
bool RegisterControlService(void* e, CControl* c, int tag) {
    return Ed(e)->RegisterControl(c, tag);
}
bool UnregisterControlService(void* e, CControl* c) {
    return Ed(e)->UnregisterControl(c);
}
bool ReleaseOldTagService(void* e, CControl* c, int oldTag, int newTag) {
    return Ed(e)->ReleaseOldTag(c, oldTag, newTag);
}

bool RegisterForEventsService(void* e, Module* m) {
    SynEditor* ed = Ed(e);
    os::ScopedLock guard(ed->Plugin()->lock);
    if (!ed->eventList.Append(m)) return false;
    m->remember();
    return true;
}

bool RegisterForBlockStartService(void* e, Module* m) {
    SynEditor* ed = Ed(e);
    os::ScopedLock guard(ed->Plugin()->lock);
    if (!ed->blockStartList.Append(m)) return false;
    m->remember();
    return true;
}

CMouseEventResult KnobMouseDown(void* e, CView* view, CPoint& where, const int& buttons) {
    auto* knob = static_cast<ModuleKnob*>(view);
    if (buttons & kRButton) {
        // The copy / paste menu opens on this knob.
        Ed(e)->contextControl = knob;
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

// A module's own mouse handling: its controls first. Dragging whole modules to new places is
// not built yet, so a press on bare panel is left to the frame.
CMouseEventResult ModuleMouseDown(void*, CView* view, CPoint& where, const int& buttons) {
    return static_cast<Module*>(view)->CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult ModuleMouseUp(void*, CView* view, CPoint& where, const int& buttons) {
    return static_cast<Module*>(view)->CViewContainer::onMouseUp(where, buttons);
}

CMouseEventResult ModuleMouseMoved(void*, CView* view, CPoint& where, const int& buttons) {
    return static_cast<Module*>(view)->CViewContainer::onMouseMoved(where, buttons);
}

int ReservedTwo() {
    return 2;
}

}  // namespace

SynEditor::SynEditor(RackPlugin* plugin) : AEffGUIEditor(plugin), plugin(plugin) {
    // Only the table of embedded images is registered here; nothing is decoded until drawn.
    InstallEmbeddedResources();
    FillServices();
    ReadConfiguration();
    viewableRows = options.viewableRows;
    rect.top = 0;
    rect.left = 0;
    rect.right = kEditorWidth;
    rect.bottom = (int16_t)(kTopBarHeight + kRowHeight * viewableRows);
    // The frame and the rack live as long as the editor: modules are views, and they must
    // exist while no window is open.
    frame = new SynFrame(CRect(0, 0, kEditorWidth, rect.bottom), this);
    rows = 0;
    rowCycle = -1;
    rack = new SynRack(CRect(kSideWidth, kTopBarHeight, kSideWidth + kRackWidth, kTopBarHeight),
                       frame, this);
    frame->addView(rack);
    for (int i = 0; i < 3; ++i) AddRow();
    BuildChrome();
    cableCopies.reserve(64);
}

SynEditor::~SynEditor() {
    close();
    {
        os::ScopedLock guard(plugin->lock);
        // The engine stops touching modules before any of them goes.
        processList.Clear();
        DeleteAllModules();
    }
    for (CVSTGUITimer** t : {&cableDragTimer, &moduleDragTimer, &presetTimer}) {
        if (*t) (*t)->forget();
        *t = nullptr;
    }
    if (frame) frame->forget();
    frame = nullptr;
    rack = nullptr;
    if (holdsSharedResources) shared::release();
}

void SynEditor::FillServices() {
    std::memset(&services, 0, sizeof(services));
    services.pluginOf = PluginOf;
    services.oversamplingFactor = bus_services::OversamplingFactor;
    services.jackMouseDown = JackMouseDown;
    services.jackMouseUp = JackMouseUp;
    services.jackNotify = JackNotify;
    services.knobMouseDown = KnobMouseDown;
    services.knobMouseMoved = KnobMouseMoved;
    services.lightNeedsRedraw = LightNeedsRedraw;
    services.moduleMouseDown = ModuleMouseDown;
    services.moduleMouseUp = ModuleMouseUp;
    services.moduleMouseMoved = ModuleMouseMoved;
    services.allocateControlTag = AllocateTagService;
    services.registerControl = RegisterControlService;
    services.unregisterControl = UnregisterControlService;
    services.registerForEvents = RegisterForEventsService;
    services.registerForBlockStart = RegisterForBlockStartService;
    services.releaseOldTag = ReleaseOldTagService;
    services.setDAWOutputsLR = bus_services::SetDAWOutputsLR;
    services.setDAWOutputsFromJacks = bus_services::SetDAWOutputsFromJacks;
    services.setDAWOutputsFromJacksFrom = bus_services::SetDAWOutputsFromJacksFrom;
    services.setDAWOutputs = bus_services::SetDAWOutputs;
    services.setDAWOutputsRange = bus_services::SetDAWOutputsRange;
    services.reservedA = ReservedTwo;
    services.reservedB = ReservedTwo;
    services.lock = bus_services::Lock;
    services.unlock = bus_services::Unlock;
}

// ---- modules ------------------------------------------------------------------------------

Module* SynEditor::CreateModule(const char* name, const char* vendor) {
    const catalogue::Entry* entry = catalogue::Find(name, vendor);
    if (!entry || !entry->create) return nullptr;
    if (!holdsSharedResources) {
        shared::acquire();
        holdsSharedResources = true;
    }
    os::ScopedLock guard(plugin->lock);
    return entry->create(frame, this, &services);
}

bool SynEditor::InsertModule(Module* m, int x, int y, bool applyAlwaysOnDefault) {
    if (!m) return false;
    os::ScopedLock guard(plugin->lock);
    if (!modules.Append(m)) return false;
    if (applyAlwaysOnDefault) m->alwaysOn = m->GetAlwaysOnDefault();
    if (m->alwaysOn) EnterProcessList(m);
    CRect r = m->getViewSize();
    r.moveTo(x, y);
    m->setViewSize(r);
    m->setMouseableArea(r);
    rack->addView(m);
    return true;
}

Module* SynEditor::NewModule(const char* name, const char* vendor, int x, int y) {
    Module* m = CreateModule(name, vendor);
    if (!m) return nullptr;
    if (!InsertModule(m, x, y, true)) {
        // Not in any list the engine walks; release what it registered.
        DeleteModule(m);
        return nullptr;
    }
    return m;
}

void SynEditor::EnterProcessList(Module* m) {
    os::ScopedLock guard(plugin->lock);
    if (m->processIndex != -1) return;
    if (processList.Append(m) && m->IsDAWOutput()) ++plugin->dawOutputModules;
}

void SynEditor::LeaveProcessList(Module* m) {
    os::ScopedLock guard(plugin->lock);
    if (processList.Remove(m) && m->IsDAWOutput()) --plugin->dawOutputModules;
}

void SynEditor::SetAlwaysOn(Module* m, bool on) {
    os::ScopedLock guard(plugin->lock);
    m->alwaysOn = on;
    if (on)
        EnterProcessList(m);
    else if (m->numCables == 0)
        LeaveProcessList(m);
}

void SynEditor::DeleteModule(Module* m) {
    if (!m) return;
    os::ScopedLock guard(plugin->lock);
    // Cables first, so no input keeps reading from this module's outputs.
    for (CView* child : m->getChildren())
        if (child->isTypeOf("PatchPoint")) DisconnectAll(static_cast<PatchPoint*>(child));
    for (CView* child : m->getChildren())
        if (child->isTypeOf("CControl") && static_cast<CControl*>(child)->getTag() != kNoTag &&
            !child->isTypeOf("PatchPoint"))
            UnregisterControl(static_cast<CControl*>(child));
    if (contextControl && contextControl->getParentView() == m) contextControl = nullptr;
    if (hoveredModule == m) hoveredModule = nullptr;
    if (dragOrigin && dragOrigin->getParentView() == m) CancelCableDrag();
    bool inRack = rack->isChild(m);
    if (inRack) rack->removeView(m, false);
    modules.Remove(m);
    LeaveProcessList(m);
    if (eventList.Remove(m)) m->forget();
    if (blockStartList.Remove(m)) m->forget();
    m->forget();
}

void SynEditor::DeleteAllModules() {
    os::ScopedLock guard(plugin->lock);
    while (modules.Count() > 0) DeleteModule(modules[modules.top]);
}

Module* SynEditor::ModuleAt(int index) const {
    return index >= 0 && index < modules.Count() ? modules[index] : nullptr;
}

// ---- rows -----------------------------------------------------------------------------------

const char* SynEditor::RowBitmapName(int cycleIndex) {
    static const char* const names[3] = {"1st_row.jpg", "2nd_row.jpg", "3rd_row.jpg"};
    return names[((cycleIndex % 3) + 3) % 3];
}

bool SynEditor::AddRow() {
    if (rows >= kMaxRows) return false;
    rowCycle = (rowCycle + 1) % 3;
    auto* background = new CView(CRect(0, rows * kRowHeight, kRackWidth, (rows + 1) * kRowHeight));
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
    ++rows;
    AfterRowChange();
    return true;
}

bool SynEditor::RemoveRow(bool deleteModules) {
    if (rows < 2) return false;
    os::ScopedLock guard(plugin->lock);
    if (deleteModules) {
        const CRect& r = rack->getViewSize();
        // Every module whose panel covers the line one pixel below the top of the last row.
        for (int x = 0; x < kRackWidth; x += kModuleUnit) {
            CView* v = rack->getViewAt(CPoint(r.left + x + 1, r.bottom - (kRowHeight - 1)), false);
            if (v && v->isTypeOf("Module")) {
                int width = v->getWidth();
                DeleteModule(static_cast<Module*>(v));
                x += width - kModuleUnit;
            }
        }
    }
    rowCycle = rowCycle == 0 ? 2 : rowCycle - 1;
    CView* background = rowBackgrounds.back();
    rowBackgrounds.pop_back();
    rack->removeView(background, true);
    --rows;
    AfterRowChange();
    return true;
}

bool SynEditor::SetRowCount(int count) {
    if (count < 1 || count > kMaxRows) return false;
    while (rows < count)
        if (!AddRow()) return false;
    while (rows > count)
        if (!RemoveRow(false)) return false;
    return true;
}

// ---- cables --------------------------------------------------------------------------------

bool SynEditor::CanConnect(const PatchPoint* origin, const PatchPoint* target) {
    if (!origin || !target || origin == target) return false;
    if (origin->signalClass != target->signalClass) return false;
    if (origin->kind == target->kind) return false;
    const PatchPoint* either = origin->kind == PatchPoint::kEitherWay   ? origin
                               : target->kind == PatchPoint::kEitherWay ? target
                                                                        : nullptr;
    if (!either) return true;
    const PatchPoint* other = either == origin ? target : origin;
    return either->numCables == 0 || other->kind != either->role;
}

void SynEditor::LinkCable(Connection* c) {
    c->previous = cableTail;
    c->next = nullptr;
    if (cableTail)
        cableTail->next = c;
    else
        cableHead = c;
    cableTail = c;
    ++cableCount;
}

void SynEditor::UnlinkCable(Connection* c) {
    if (c->previous)
        c->previous->next = c->next;
    else
        cableHead = c->next;
    if (c->next)
        c->next->previous = c->previous;
    else
        cableTail = c->previous;
    c->previous = c->next = nullptr;
    --cableCount;
}

void SynEditor::RebuildCableCopies() {
    // Under the lock: the engine never sees a half-built array. Each copy reads the feeding
    // jack's output directly, so a record can never lead the engine through a null pointer.
    cableCopies.clear();
    for (Connection* c = cableHead; c; c = c->next)
        cableCopies.push_back({&c->input->in, &c->output->out});
}

Connection* SynEditor::Connect(PatchPoint* a, PatchPoint* b, int colour) {
    if (!a || !b || a == b || a->kind == b->kind) return nullptr;
    if (a->kind != PatchPoint::kEitherWay && b->kind != PatchPoint::kEitherWay &&
        !((a->kind == PatchPoint::kInput) != (b->kind == PatchPoint::kInput)))
        return nullptr;
    auto* c = new Connection;
    c->colour = colour;
    {
        os::ScopedLock guard(plugin->lock);
        if (a->kind == PatchPoint::kInput) {
            a->source = &b->out;
            c->input = a;
            c->output = b;
            if (b->kind == PatchPoint::kEitherWay) b->role = PatchPoint::kActsAsOutput;
        } else if (a->kind == PatchPoint::kOutput) {
            b->source = &a->out;
            c->input = b;
            c->output = a;
            if (b->kind == PatchPoint::kEitherWay) b->role = PatchPoint::kActsAsInput;
        } else if (b->kind == PatchPoint::kOutput) {
            a->source = &b->out;
            c->input = a;
            c->output = b;
            a->role = PatchPoint::kActsAsInput;
        } else if (b->kind == PatchPoint::kInput) {
            b->source = &a->out;
            c->input = b;
            c->output = a;
            a->role = PatchPoint::kActsAsOutput;
        } else {
            a->source = &b->out;
            b->source = &a->out;
            c->input = a;
            c->output = b;
            a->role = b->role = PatchPoint::kActsAsBoth;
        }
        a->cable = b->cable = c;
        ++a->numCables;
        ++b->numCables;
        LinkCable(c);
        RebuildCableCopies();
        for (PatchPoint* j : {a, b}) {
            auto* m = static_cast<Module*>(j->getParentView());
            if (!m) continue;
            ++m->numCables;
            if (m->processIndex == -1) EnterProcessList(m);
        }
        for (PatchPoint* j : {a, b})
            if (auto* m = static_cast<Module*>(j->getParentView())) m->CableConnected(j);
    }
    if (a->signalClass == PatchPoint::kMidiLink) {
        a->setValue(1);
        b->setValue(1);
    }
    a->invalid();
    b->invalid();
    InvalidateCable(c);
    return c;
}

void SynEditor::Disconnect(Connection* c) {
    if (!c) return;
    InvalidateCable(c);
    PatchPoint* ends[2] = {c->input, c->output};
    {
        os::ScopedLock guard(plugin->lock);
        UnlinkCable(c);
        RebuildCableCopies();
        for (PatchPoint* j : ends) {
            --j->numCables;
            j->cable = nullptr;
            // Keep the jack's record of the cables it still has.
            for (Connection* o = cableHead; o && j->numCables > 0; o = o->next)
                if (o->input == j || o->output == j) j->cable = o;
            if (j->numCables <= 0) {
                j->numCables = 0;
                j->role = PatchPoint::kNoCable;
            }
            // A jack still fed by another cable keeps that feed.
            Connection* feed = nullptr;
            for (Connection* o = cableHead; o; o = o->next)
                if (o->input == j) feed = o;
            if (feed) {
                j->source = &feed->output->out;
            } else {
                j->source = nullptr;
                j->in = 0;
            }
        }
        for (PatchPoint* j : ends) {
            auto* m = static_cast<Module*>(j->getParentView());
            if (!m) continue;
            if (--m->numCables < 0) m->numCables = 0;
            if (m->numCables == 0 && !m->alwaysOn) LeaveProcessList(m);
        }
        for (PatchPoint* j : ends)
            if (auto* m = static_cast<Module*>(j->getParentView())) m->CableDisconnected(j);
    }
    for (PatchPoint* j : ends) {
        if (j->signalClass == PatchPoint::kMidiLink && j->numCables == 0) j->setValue(0);
        j->invalid();
    }
    delete c;
}

void SynEditor::DisconnectAll(PatchPoint* jack) {
    os::ScopedLock guard(plugin->lock);
    for (Connection* c = cableHead; c;) {
        Connection* next = c->next;
        if (c->input == jack || c->output == jack) Disconnect(c);
        c = next;
    }
}

// ---- patching with the mouse ------------------------------------------------------------------

bool SynEditor::BeginCableDrag(PatchPoint* jack) {
    if (dragOrigin || draggedModule) return false;
    Connection* fed = nullptr;
    for (Connection* c = cableHead; c; c = c->next)
        if (c->input == jack) fed = c;
    if (jack->source && fed) {
        // Take the cable off this end and keep dragging it from the feeding end.
        PatchPoint* feeder = fed->output;
        int colour = fed->colour;
        Disconnect(fed);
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
    CView* target = frame->getViewAt(framePoint, true);
    if (target && target != origin && target->isTypeOf("PatchPoint")) {
        static_cast<PatchPoint*>(target)->notify(origin, "Cable Draged In");
    }
    if (dragOrigin) CancelCableDrag();
    return true;
}

void SynEditor::DropCable(PatchPoint* origin, PatchPoint* target) {
    if (origin && CanConnect(origin, target)) {
        InvalidateCableArea(CableEnd(origin), dragPoint);
        {
            os::ScopedLock guard(plugin->lock);
            // An input takes one cable: a new one replaces the old.
            PatchPoint* input = target->kind == PatchPoint::kInput   ? target
                                : origin->kind == PatchPoint::kInput ? origin
                                                                     : nullptr;
            if (input && input->source) DisconnectInputFeed(input);
            Connect(origin, target, dragColour);
        }
        EndDragState();
        return;
    }
    CancelCableDrag();
}

void SynEditor::DisconnectInputFeed(PatchPoint* input) {
    for (Connection* c = cableHead; c;) {
        Connection* next = c->next;
        if (c->input == input) Disconnect(c);
        c = next;
    }
}

void SynEditor::CancelCableDrag() {
    if (!dragOrigin) return;
    if (dragOrigin->signalClass == PatchPoint::kMidiLink && dragOrigin->numCables == 0) {
        dragOrigin->setValue(0);
        dragOrigin->invalid();
    }
    InvalidateCableArea(CableEnd(dragOrigin), dragPoint);
    EndDragState();
}

void SynEditor::EndDragState() {
    dragOrigin = nullptr;
    if (midiPlug && midiPlug->isVisible()) midiPlug->setVisible(false);
    if (cableDragTimer) cableDragTimer->stop();
}

// ---- control tags -----------------------------------------------------------------------------

int SynEditor::AllocateControlTag() {
    int start = lastTag;
    for (int i = 1; i <= kNumControlTags; ++i) {
        int t = ((start + i) % kNumControlTags + kNumControlTags) % kNumControlTags;
        if (t == start) break;
        if (!tags[t]) return t;
    }
    return kNoTag;
}

bool SynEditor::RegisterControl(CControl* c, int tag) {
    if (!c || !isParameterTag(tag) || tags[tag]) return false;
    tags[tag] = c;
    lastTag = tag;
    c->setTag(tag);
    return true;
}

bool SynEditor::UnregisterControl(CControl* c) {
    if (!c) return false;
    int tag = c->getTag();
    if (!isParameterTag(tag) || tags[tag] != c) return false;
    os::ScopedLock guard(plugin->lock);
    tags[tag] = nullptr;
    c->setTag(kNoTag);
    return true;
}

bool SynEditor::ReleaseOldTag(CControl* c, int oldTag, int newTag) {
    if (oldTag == newTag || !isParameterTag(oldTag) || tags[oldTag] != c) return false;
    tags[oldTag] = nullptr;
    return true;
}

void SynEditor::valueChanged(CControl* control) {
    const int tag = control->getTag();
    // Only the control that holds a parameter slot speaks for that parameter.
    const bool automated = isParameterTag(tag) && tags[tag] == control;
    CView* parent = control->getParentView();
    if (parent && parent->isTypeOf("Module")) {
        if (automated) Automate(tag, control->getValue());
        static_cast<Module*>(parent)->ValueChanged(control);
        return;
    }
    if (control == scrollbar) {
        PlaceRack();
    } else if (control == addRowButton) {
        if (control->getValue() >= 1.f) AddRow();
    } else if (control == removeRowButton) {
        if (control->getValue() >= 1.f) RemoveRow(true);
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
    const int tag = control->getTag();
    if (isParameterTag(tag) && tags[tag] == control) plugin->beginEdit(tag);
}

void SynEditor::controlEndEdit(CControl* control) {
    const int tag = control->getTag();
    if (isParameterTag(tag) && tags[tag] == control) plugin->endEdit(tag);
}

// ---- RackAccess ---------------------------------------------------------------------------------

PatchPoint* SynEditor::JackOf(Module* m, int jack) {
    if (!m || jack < 0) return nullptr;
    int n = 0;
    for (CView* child : m->getChildren())
        if (child->isTypeOf("PatchPoint") && n++ == jack) return static_cast<PatchPoint*>(child);
    return nullptr;
}

CControl* SynEditor::SavedControlOf(Module* m, int control) {
    if (!m || control < 0) return nullptr;
    int n = 0;
    for (CView* child : m->getChildren()) {
        if (!child->isTypeOf("CControl")) continue;
        auto* c = static_cast<CControl*>(child);
        if (!child->isTypeOf("PatchPoint") && c->getTag() == kUnsavedTag) continue;
        if (n++ == control) return c;
    }
    return nullptr;
}

int SynEditor::AddModule(const char* name, const char* vendor, int x, int y) {
    Module* m = NewModule(name, vendor ? vendor : catalogue::kVendor, x, y);
    return m ? m->rackIndex : -1;
}

bool SynEditor::DeleteModule(int module) {
    Module* m = ModuleAt(module);
    if (!m) return false;
    DeleteModule(m);
    return true;
}

const char* SynEditor::ModuleName(int module) {
    Module* m = ModuleAt(module);
    return m ? m->GetName() : nullptr;
}

int SynEditor::NumJacks(int module) {
    Module* m = ModuleAt(module);
    if (!m) return -1;
    if (m->numPatchPoints < 0) m->CountControls();
    return m->numPatchPoints;
}

bool SynEditor::ConnectJacks(int moduleA, int jackA, int moduleB, int jackB, int colour) {
    PatchPoint* a = JackOf(ModuleAt(moduleA), jackA);
    PatchPoint* b = JackOf(ModuleAt(moduleB), jackB);
    if (!CanConnect(a, b)) return false;
    os::ScopedLock guard(plugin->lock);
    PatchPoint* input = a->kind == PatchPoint::kInput   ? a
                        : b->kind == PatchPoint::kInput ? b
                                                        : nullptr;
    if (input && input->source) DisconnectInputFeed(input);
    return Connect(a, b, colour) != nullptr;
}

bool SynEditor::DisconnectJack(int module, int jack) {
    PatchPoint* j = JackOf(ModuleAt(module), jack);
    if (!j || j->numCables == 0) return false;
    DisconnectAll(j);
    return true;
}

bool SynEditor::SetAlwaysOn(int module, bool on) {
    Module* m = ModuleAt(module);
    if (!m) return false;
    SetAlwaysOn(m, on);
    return true;
}

int SynEditor::ProcessIndex(int module) {
    Module* m = ModuleAt(module);
    return m ? m->processIndex : -2;
}

int SynEditor::NumControls(int module) {
    Module* m = ModuleAt(module);
    if (!m) return -1;
    if (m->numControls < 0) m->CountControls();
    return m->numControls;
}

int SynEditor::ControlTag(int module, int control) {
    CControl* c = SavedControlOf(ModuleAt(module), control);
    return c ? c->getTag() : kNoTag;
}

bool SynEditor::SetControl(int module, int control, float value) {
    CControl* c = SavedControlOf(ModuleAt(module), control);
    if (!c || !std::isfinite(value)) return false;
    c->setValue(value);
    c->bounceValue();
    valueChanged(c);
    return true;
}

float SynEditor::ControlValue(int module, int control) {
    CControl* c = SavedControlOf(ModuleAt(module), control);
    return c ? c->getValue() : 0.f;
}

float SynEditor::JackValue(int module, int jack, bool output) {
    PatchPoint* j = JackOf(ModuleAt(module), jack);
    return j ? (output ? j->out : j->in) : 0.f;
}

bool SynEditor::SetOversampling(int factor, int filter) {
    // Both checked before either changes.
    if (factor < 1 || factor > 256 || (factor & (factor - 1)) != 0) return false;
    return SetOversamplingFilter(filter) && SetOversamplingFactor(factor);
}
