/*
 * Keeps the editor's rack: the modules in their rack list and the engine's process, event and
 * block-start lists, the cables as a doubly linked list mirrored into a flat copy array, the
 * parameter tag table, the row count and the oversampling settings. Changes take the model lock
 * before the audio lock, and nested calls take both again, so both must be reentrant. Inserts,
 * moves, option changes, cable changes and deletions are reported to a recorder and a view when
 * those are set. FillModelEntries hands its callbacks to module libraries through the host service
 * table, and the last section serves the RackAccess calls by rack index, jack number and
 * saved-control number.
 */
#include "editor/RackModel.h"

#include <cmath>
#include <cstring>

#include "framework/BuiltInModule.h"
#include "framework/Catalogue.h"
#include "framework/HostServices.h"
#include "framework/SharedResources.h"

namespace {

// Fills the two reserved service entries; a library calling either gets the fixed answer 2.
int ReservedTwo() {
    return 2;
}

// The entries no service stands behind: a library that calls one gets 0, not a crash.
intptr_t NoService() {
    return 0;
}

// Clip levels indexed by menu entry 0 to 6. Each bound in kClipBounds sits a little above the
// matching level, so a stored level maps back to its own entry despite float rounding.
const float kClipLevels[7] = {0.25f, 0.5f, 0.70794576f, 1.f, 1.4125376f, 2.f, 4.f};
// The menu marks the first entry whose bound the level does not exceed.
const float kClipBounds[6] = {0.26f, 0.51f, 0.71794578f, 1.01f, 1.42253755f, 2.01f};

// Powers of two from 1 to 256: a power of two has one bit set, so factor & (factor - 1) is 0. For
// example, 8 & 7 is 0 and passes, while 6 & 5 is 4 and fails.
bool IsFactor(int factor) {
    return factor >= 1 && factor <= 256 && (factor & (factor - 1)) == 0;
}

// A jack's module is its parent view; callers test the result for null before use.
Module* ModuleOf(const PatchPoint* jack) {
    return static_cast<Module*>(jack->getParentView());
}

}  // namespace

namespace rack_services {

// Copies the model's callbacks and the bus services into the service table given to module
// libraries; the eight listed unused slots all point at NoService.
void FillModelEntries(HostServices& s, AudioEffectX* (*pluginOf)(void*), int (*allocate)(void*),
                      bool (*reg)(void*, CControl*, int), bool (*unreg)(void*, CControl*),
                      bool (*releaseOld)(void*, CControl*, int, int),
                      bool (*forEvents)(void*, Module*), bool (*forBlockStart)(void*, Module*)) {
    s.pluginOf = pluginOf;
    s.oversamplingFactor = bus_services::OversamplingFactor;
    s.allocateControlTag = allocate;
    s.registerControl = reg;
    s.unregisterControl = unreg;
    s.registerForEvents = forEvents;
    s.registerForBlockStart = forBlockStart;
    s.releaseOldTag = releaseOld;
    s.setDAWOutputsLR = bus_services::SetDAWOutputsLR;
    s.setDAWOutputsFromJacks = bus_services::SetDAWOutputsFromJacks;
    s.setDAWOutputsFromJacksFrom = bus_services::SetDAWOutputsFromJacksFrom;
    s.setDAWOutputs = bus_services::SetDAWOutputs;
    s.setDAWOutputsRange = bus_services::SetDAWOutputsRange;
    s.reservedA = ReservedTwo;
    s.reservedB = ReservedTwo;
    s.lock = bus_services::Lock;
    s.unlock = bus_services::Unlock;
    for (void** none : {&s.unused1, &s.unused5, &s.unused8, &s.unused25, &s.unused26, &s.unused27,
                        &s.unused28, &s.unused29})
        *none = reinterpret_cast<void*>(&NoService);
}

}  // namespace rack_services

// Uses the plug-in's module libraries when it has some and otherwise owns a fresh set. libraries
// is initialised from ownLibraries, so ownLibraries must stay declared first. A null plugin always
// creates ownLibraries, so plugin->Libraries() is never reached.
RackModel::RackModel(RackPlugin* plugin)
    : ownLibraries(plugin && plugin->Libraries() ? nullptr : std::make_unique<ModuleLibraries>()),
      libraries(ownLibraries ? ownLibraries.get() : plugin->Libraries()),
      plugin(plugin) {
    // Room for 64 cable copies up front, so the first cables cause no reallocation of the array
    // the engine reads.
    cableCopies.reserve(64);
}

RackModel::~RackModel() {
    // Modules are deleted while the shared resources are still held.
    Clear();
    if (holdsSharedResources) shared::release();
}

void RackModel::Clear() {
    // Holding both locks makes emptying the lists and deleting every module a single step as seen
    // by the audio thread.
    os::ScopedLock model(modelLock);
    os::ScopedLock audio(AudioLock());
    processList.Clear();
    ListsChanged();
    DeleteAllModules();
}

void RackModel::Attach(CFrame* f, CViewContainer* r, const HostServices* s, CControlListener* l,
                       View* v) {
    frame = f;
    rack = r;
    services = s;
    listener = l;
    view = v;
}

float RackModel::HostRate() const {
    return plugin ? plugin->getSampleRate() : 44100.f;
}

// ---- modules --------------------------------------------------------------------------------

void RackModel::AcquireSharedResources() {
    // One hold per model: the flag stops repeated module creation from acquiring more than once,
    // matching the single release in the destructor.
    if (holdsSharedResources) return;
    shared::acquire();
    holdsSharedResources = true;
}

Module* RackModel::CreateModule(const char* name, const char* vendor) {
    // The built-in catalogue is searched first; a name not in it goes to the libraries, whose
    // overload returns null when given no descriptor.
    const catalogue::Entry* entry = catalogue::Find(name, vendor);
    if (!entry) return CreateModule(libraries->Find(name, vendor));
    // A catalogue entry without a factory, or a model with no frame attached yet, yields no
    // module.
    if (!entry->create || !frame) return nullptr;
    os::ScopedLock model(modelLock);
    AcquireSharedResources();
    // Constructors register controls and lists the engine walks.
    os::ScopedLock audio(AudioLock());
    return entry->create(frame, listener, services);
}

Module* RackModel::CreateModule(ModuleDescriptor* descriptor) {
    if (!descriptor || !frame) return nullptr;
    os::ScopedLock model(modelLock);
    AcquireSharedResources();
    // The library loads outside the audio lock; its factory runs inside it.
    return libraries->Create(descriptor, frame, listener, services, AudioLock());
}

bool RackModel::InsertModule(Module* m, int x, int y, bool applyAlwaysOnDefault) {
    // Attach must have supplied the rack view first.
    if (!m || !rack) return false;
    os::ScopedLock model(modelLock);
    os::ScopedLock audio(AudioLock());
    // When the module list refuses the module, nothing else has changed yet, and Inserted deletes
    // it.
    if (!modules.Append(m)) return false;
    // Callers passing false keep whatever alwaysOn value the module already has.
    if (applyAlwaysOnDefault) m->alwaysOn = m->GetAlwaysOnDefault();
    if (m->alwaysOn) EnterProcessList(m);
    CRect r = m->getViewSize();
    // The panel moves to (x, y) and its mouse area follows, so clicks land where it is drawn.
    r.moveTo(x, y);
    m->setViewSize(r);
    m->setMouseableArea(r);
    rack->addView(m);
    // Checks every built-in module, this one included, for a pending memory shortage report.
    ReportMemoryShortages();
    if (recorder) recorder->ModuleInserted(m);
    return true;
}

Module* RackModel::Inserted(Module* m, int x, int y) {
    if (!m) return nullptr;
    ChangeScope change(recorder);
    if (!InsertModule(m, x, y, true)) {
        // Not in any list the engine walks; release what it registered.
        DeleteModule(m);
        return nullptr;
    }
    return m;
}

Module* RackModel::NewModule(const char* name, const char* vendor, int x, int y) {
    os::ScopedLock model(modelLock);
    return Inserted(CreateModule(name, vendor), x, y);
}

Module* RackModel::NewModule(ModuleDescriptor* descriptor, int x, int y) {
    os::ScopedLock model(modelLock);
    return Inserted(CreateModule(descriptor), x, y);
}

void RackModel::EnterProcessList(Module* m) {
    os::ScopedLock audio(AudioLock());
    // A processIndex of -1 means not in the process list; a module already there is left as is, so
    // dawOutputModules never counts it twice.
    if (m->processIndex != -1) return;
    // Only an actual append raises the count, matching LeaveProcessList, which lowers it only on
    // an actual removal.
    if (processList.Append(m) && m->IsDAWOutput()) ++dawOutputModules;
    ListsChanged();
}

void RackModel::LeaveProcessList(Module* m) {
    os::ScopedLock audio(AudioLock());
    if (processList.Remove(m) && m->IsDAWOutput()) --dawOutputModules;
    ListsChanged();
}

// Each registration takes a reference with remember(); DeleteModule releases it with forget() when
// it removes the module from that list. A failed append takes no reference.
bool RackModel::RegisterForEvents(Module* m) {
    os::ScopedLock audio(AudioLock());
    if (!eventList.Append(m)) return false;
    m->remember();
    return true;
}

bool RackModel::RegisterForBlockStart(Module* m) {
    os::ScopedLock audio(AudioLock());
    if (!blockStartList.Append(m)) return false;
    m->remember();
    return true;
}

void RackModel::SetAlwaysOn(Module* m, bool on) {
    os::ScopedLock model(modelLock);
    const bool before = m->alwaysOn;
    {
        os::ScopedLock audio(AudioLock());
        m->alwaysOn = on;
        // Switching off leaves the process list only without cables; a cabled module keeps
        // processing until its last cable goes in Disconnect.
        if (on)
            EnterProcessList(m);
        else if (m->numCables == 0)
            LeaveProcessList(m);
    }
    // The recorder gets the previous value, but only for a real change and only for a module
    // placed in the rack (rackIndex 0 or more).
    if (recorder && before != on && m->rackIndex >= 0)
        recorder->ModuleOptionChanged(m, ModuleOption::kAlwaysOn, before);
}

void RackModel::MoveModule(Module* m, int x, int y) {
    if (!m) return;
    os::ScopedLock model(modelLock);
    CRect r = m->getViewSize();
    // The old corner is kept so the recorder is given where the module came from.
    const CPoint from(r.left, r.top);
    r.moveTo(x, y);
    m->setViewSize(r);
    m->setMouseableArea(r);
    if (recorder && (from.x != x || from.y != y) && m->rackIndex >= 0)
        recorder->ModuleMoved(m, (int)from.x, (int)from.y);
}

bool RackModel::RestoreModuleIndex(Module* m, int index) {
    os::ScopedLock model(modelLock);
    return modules.Restore(m, index);
}

// Also runs on a module that never got into the rack, from Inserted; the isChild check keeps
// removeView from running for it.
void RackModel::DeleteModule(Module* m) {
    if (!m) return;
    os::ScopedLock model(modelLock);
    ChangeScope change(recorder);
    os::ScopedLock audio(AudioLock());
    // Cables first, so no input keeps reading from this module's outputs.
    for (CView* child : m->getChildren())
        if (child->isTypeOf("PatchPoint")) DisconnectAll(static_cast<PatchPoint*>(child));
    // The recorder is told after every cable is gone, each recorded as its own removal by
    // Disconnect, and before the controls lose their tags.
    if (recorder && m->rackIndex >= 0) recorder->ModuleDeleting(m);
    // Jacks are CControls too but are skipped here; only tagged, non-jack controls give back their
    // parameter tags.
    for (CView* child : m->getChildren())
        if (child->isTypeOf("CControl") && static_cast<CControl*>(child)->getTag() != kNoTag &&
            !child->isTypeOf("PatchPoint"))
            UnregisterControl(static_cast<CControl*>(child));
    if (view) view->ModuleLeaving(m);
    if (rack && rack->isChild(m)) rack->removeView(m, false);
    modules.Remove(m);
    LeaveProcessList(m);
    // One forget per list registration, matching the remember calls, then one more forget for the
    // module itself.
    if (eventList.Remove(m)) m->forget();
    if (blockStartList.Remove(m)) m->forget();
    m->forget();
}

void RackModel::DeleteAllModules() {
    // Always deletes the module at the top index, so each pass removes the last module and the
    // loop ends on an empty list.
    os::ScopedLock model(modelLock);
    os::ScopedLock audio(AudioLock());
    while (modules.Count() > 0) DeleteModule(modules[modules.top]);
}

Module* RackModel::ModuleAt(int index) const {
    // Null for any index outside 0 to Count() - 1, which is how the RackAccess calls reject bad
    // module numbers.
    return index >= 0 && index < modules.Count() ? modules[index] : nullptr;
}

// ---- rows -------------------------------------------------------------------------------------

bool RackModel::AddRow() {
    os::ScopedLock model(modelLock);
    // Refused at kMaxRows. The view and the recorder are given the previous count.
    if (rows >= kMaxRows) return false;
    ++rows;
    if (view) view->RowsChanged(rows - 1);
    if (recorder) recorder->RowCountChanged(rows - 1);
    return true;
}

bool RackModel::RemoveRow(bool deleteModules) {
    os::ScopedLock model(modelLock);
    // At least one row always remains.
    if (rows < 2) return false;
    ChangeScope change(recorder);
    if (deleteModules) {
        // Every module whose panel covers the line one pixel below the top of the last row.
        const int y = (rows - 1) * kRowHeight + 1;
        // Walks backwards so a deletion never shifts a module that has not been checked yet.
        for (int i = modules.Count() - 1; i >= 0; --i) {
            // Skips indices beyond the end in case a deletion shrank the list by more than one.
            if (i >= modules.Count()) continue;
            const CRect& r = modules[i]->getViewSize();
            // With rows at 3, y is 2 * kRowHeight + 1. A module qualifies when its top is at or
            // above y, its bottom is below y, and it overlaps the rack's width horizontally.
            if (r.top <= y && y < r.bottom && r.right > 0 && r.left < kRackWidth)
                DeleteModule(modules[i]);
        }
    }
    // The row goes even when deleteModules is false; modules in it then stay where they are.
    --rows;
    if (view) view->RowsChanged(rows + 1);
    if (recorder) recorder->RowCountChanged(rows + 1);
    return true;
}

bool RackModel::SetRowCount(int count) {
    if (count < 1 || count > kMaxRows) return false;
    os::ScopedLock model(modelLock);
    ChangeScope change(recorder);
    while (rows < count)
        if (!AddRow()) return false;
    // RemoveRow(false) keeps modules that fall outside the new height.
    while (rows > count)
        if (!RemoveRow(false)) return false;
    return true;
}

// ---- cables -----------------------------------------------------------------------------------

bool RackModel::CanConnect(const PatchPoint* origin, const PatchPoint* target) {
    // A jack never connects to itself or to a jack of another signal class, and two jacks of the
    // same kind never connect.
    if (!origin || !target || origin == target) return false;
    if (origin->signalClass != target->signalClass) return false;
    if (origin->kind == target->kind) return false;
    // At most one of the two can be either-way here, since equal kinds were already refused.
    const PatchPoint* either = origin->kind == PatchPoint::kEitherWay   ? origin
                               : target->kind == PatchPoint::kEitherWay ? target
                                                                        : nullptr;
    if (!either) return true;
    const PatchPoint* other = either == origin ? target : origin;
    // An uncabled either-way jack accepts the other jack; a cabled one refuses a jack whose kind
    // equals the role it has taken.
    return either->numCables == 0 || other->kind != either->role;
}

// Appends at the tail. Callers hold the audio lock and rebuild cableCopies afterwards.
void RackModel::LinkCable(Connection* c) {
    c->previous = cableTail;
    c->next = nullptr;
    if (cableTail)
        cableTail->next = c;
    else
        cableHead = c;
    cableTail = c;
    ++cableCount;
}

// Handles head, tail and middle nodes alike; the node's links are cleared and cableCount drops by
// one.
void RackModel::UnlinkCable(Connection* c) {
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

void RackModel::PlanIfWanted() {
    // Asked without the audio lock first: the editor's idle must not contend with the audio
    // thread when there is nothing to plan.
    if (!engineHook || !engineHook->WantsPlan()) return;
    os::ScopedLock audio(AudioLock());
    // Asked again under the lock, as the answer can change between the two calls.
    if (engineHook->WantsPlan()) ListsChanged();
}

void RackModel::RebuildCableCopies() {
    // Under the audio lock: the engine never sees a half-built array. Each copy reads the
    // feeding jack's output directly, so a record can never lead the engine through a null
    // pointer.
    cableCopies.clear();
    // Copies follow list order, so the order set by PlaceCable is the order of the copy array.
    for (Connection* c = cableHead; c; c = c->next)
        cableCopies.push_back({&c->input->in, &c->output->out});
    ListsChanged();
}

// The count of cables ahead of c from the head, or -1 when c is not in the list.
int RackModel::CablePosition(const Connection* c) const {
    int n = 0;
    for (const Connection* o = cableHead; o; o = o->next, ++n)
        if (o == c) return n;
    return -1;
}

Connection* RackModel::CableAt(int position) const {
    Connection* c = cableHead;
    for (int n = 0; c && n < position; ++n) c = c->next;
    // A negative position gives null even though the loop leaves c at the head.
    return position >= 0 ? c : nullptr;
}

// Positions count the other cables, since c is unlinked before CableAt runs. With A, B, C and A
// placed at 1, unlinking leaves B, C; CableAt(1) is C, and A goes before it, giving B, A, C. A
// position past the end appends.
void RackModel::PlaceCable(Connection* c, int position) {
    os::ScopedLock model(modelLock);
    if (CablePosition(c) < 0 || position < 0) return;
    os::ScopedLock audio(AudioLock());
    UnlinkCable(c);
    Connection* before = CableAt(position);
    if (!before) {
        LinkCable(c);
    } else {
        c->next = before;
        c->previous = before->previous;
        if (before->previous)
            before->previous->next = c;
        else
            cableHead = c;
        before->previous = c;
        // UnlinkCable lowered the count and this branch links by hand, so it raises the count
        // again.
        ++cableCount;
    }
    RebuildCableCopies();
}

// The last matching cable in list order wins, so with several feeds the one reported is the latest
// in the list.
Connection* RackModel::FeedOf(const PatchPoint* input) const {
    Connection* feed = nullptr;
    for (Connection* c = cableHead; c; c = c->next)
        if (c->input == input) feed = c;
    return feed;
}

// Checks neither signal class nor the one-feed rule and opens no recorder scope; Patch adds those
// before calling it.
Connection* RackModel::Connect(PatchPoint* a, PatchPoint* b, int colour) {
    if (!a || !b || a == b || a->kind == b->kind) return nullptr;
    if (a->kind != PatchPoint::kEitherWay && b->kind != PatchPoint::kEitherWay &&
        !((a->kind == PatchPoint::kInput) != (b->kind == PatchPoint::kInput)))
        return nullptr;
    os::ScopedLock model(modelLock);
    auto* c = new Connection;
    c->colour = colour;
    {
        os::ScopedLock audio(AudioLock());
        // The input end's source points at the other end's out value, and an either-way end
        // records the role it takes.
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
        // numCables counts cable ends per jack and per module, so a cable between two jacks of one
        // module adds 2 to that module.
        a->cable = b->cable = c;
        ++a->numCables;
        ++b->numCables;
        LinkCable(c);
        RebuildCableCopies();
        if (recorder) recorder->CableAdded(c);
        for (PatchPoint* j : {a, b}) {
            Module* m = ModuleOf(j);
            if (!m) continue;
            ++m->numCables;
            // A module receiving its first cable starts processing even when alwaysOn is off.
            if (m->processIndex == -1) EnterProcessList(m);
        }
        // CableConnected runs only after both ends and both modules are fully updated.
        for (PatchPoint* j : {a, b})
            if (Module* m = ModuleOf(j)) m->CableConnected(j);
    }
    // MIDI link jacks read 1 while cabled; Disconnect sets them back to 0 when their last cable
    // goes.
    if (a->signalClass == PatchPoint::kMidiLink) {
        a->setValue(1);
        b->setValue(1);
    }
    a->invalid();
    b->invalid();
    if (view) view->CableChanged(c);
    return c;
}

Connection* RackModel::Patch(PatchPoint* origin, PatchPoint* target, int colour) {
    if (!CanConnect(origin, target)) return nullptr;
    os::ScopedLock model(modelLock);
    ChangeScope change(recorder);
    os::ScopedLock audio(AudioLock());
    // An input takes one cable: a new one replaces the old.
    PatchPoint* input = target->kind == PatchPoint::kInput   ? target
                        : origin->kind == PatchPoint::kInput ? origin
                                                             : nullptr;
    // Only a kInput jack is limited; an either-way end keeps its cables. FeedOf is called until it
    // finds nothing, so every feed is removed.
    if (input && input->source)
        while (Connection* old = FeedOf(input)) Disconnect(old);
    return Connect(origin, target, colour);
}

void RackModel::Disconnect(Connection* c) {
    if (!c) return;
    os::ScopedLock model(modelLock);
    // The recorder and the view see the cable while it is still linked and intact.
    if (recorder) recorder->CableRemoving(c);
    if (view) view->CableChanged(c);
    PatchPoint* ends[2] = {c->input, c->output};
    {
        os::ScopedLock audio(AudioLock());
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
            if (Connection* feed = FeedOf(j)) {
                j->source = &feed->output->out;
            } else {
                j->source = nullptr;
                // With no feed left the input reads 0, not the last value it received.
                j->in = 0;
            }
        }
        for (PatchPoint* j : ends) {
            Module* m = ModuleOf(j);
            if (!m) continue;
            if (--m->numCables < 0) m->numCables = 0;
            // A module leaves the process list only with no cables and alwaysOn off, the same rule
            // SetAlwaysOn keeps.
            if (m->numCables == 0 && !m->alwaysOn) LeaveProcessList(m);
        }
        for (PatchPoint* j : ends)
            if (Module* m = ModuleOf(j)) m->CableDisconnected(j);
    }
    for (PatchPoint* j : ends) {
        if (j->signalClass == PatchPoint::kMidiLink && j->numCables == 0) j->setValue(0);
        j->invalid();
    }
    // The Connection is freed last, so callers must not touch c after this call.
    delete c;
}

void RackModel::DisconnectAll(PatchPoint* jack) {
    os::ScopedLock model(modelLock);
    ChangeScope change(recorder);
    os::ScopedLock audio(AudioLock());
    for (Connection* c = cableHead; c;) {
        // next is read first, because Disconnect frees c.
        Connection* next = c->next;
        if (c->input == jack || c->output == jack) Disconnect(c);
        c = next;
    }
}

// ---- control tags -----------------------------------------------------------------------------

int RackModel::AllocateControlTag() {
    // Searches round the table starting after lastTag and wrapping; the double modulo keeps t in 0
    // to kNumControlTags - 1 even for a negative start. With N tags and lastTag at N - 1, the
    // first tag tried is 0. The loop stops before reaching start again, so start itself is never
    // offered, and kNoTag means nothing was free.
    int start = lastTag;
    for (int i = 1; i <= kNumControlTags; ++i) {
        int t = ((start + i) % kNumControlTags + kNumControlTags) % kNumControlTags;
        if (t == start) break;
        if (!tags[t]) return t;
    }
    return kNoTag;
}

bool RackModel::RegisterControl(CControl* c, int tag) {
    // A tag already held is refused, so each tag maps to at most one control; lastTag moves so the
    // next allocation starts after it.
    if (!c || !isParameterTag(tag) || tags[tag]) return false;
    tags[tag] = c;
    lastTag = tag;
    c->setTag(tag);
    return true;
}

bool RackModel::UnregisterControl(CControl* c) {
    if (!c) return false;
    int tag = c->getTag();
    // Only the control holding the tag may release it.
    if (!isParameterTag(tag) || tags[tag] != c) return false;
    // The host's parameter calls reach controls through this table under the audio lock.
    os::ScopedLock audio(AudioLock());
    tags[tag] = nullptr;
    c->setTag(kNoTag);
    // The tag's MIDI learn assignment goes with it.
    midiLearn.Forget(tag);
    return true;
}

bool RackModel::ReleaseOldTag(CControl* c, int oldTag, int newTag) {
    // Clears the old tag's table entry and its MIDI learn; nothing is stored under newTag here.
    if (oldTag == newTag || !isParameterTag(oldTag) || tags[oldTag] != c) return false;
    tags[oldTag] = nullptr;
    midiLearn.Forget(oldTag);
    return true;
}

bool RackModel::HoldsTag(const CControl* c) const {
    const int tag = c->getTag();
    return isParameterTag(tag) && tags[tag] == c;
}

// ---- engine options ---------------------------------------------------------------------------

bool RackModel::SetOversamplingFactor(int f) {
    // An invalid factor changes nothing. With a plug-in, the plug-in applies the factor and may
    // refuse it; without one, the model keeps it and resets module rates itself.
    if (!IsFactor(f)) return false;
    os::ScopedLock model(modelLock);
    const int before = OversamplingFactor();
    if (plugin) {
        if (!plugin->SetOversamplingFactor(f)) return false;
    } else {
        os::ScopedLock audio(AudioLock());
        factor = f;
        ApplyModuleRates(HostRate(), f);
    }
    // The recorder gets the previous factor with the current filter, and only when the factor
    // actually changed.
    if (recorder && f != before) recorder->EngineOptionsChanged(before, OversamplingFilter());
    return true;
}

bool RackModel::SetOversamplingFilter(int choice) {
    if (choice < 0 || choice >= kFilterChoices) return false;
    os::ScopedLock model(modelLock);
    const int before = OversamplingFilter();
    if (plugin) {
        if (!plugin->SetOversamplingFilter(choice)) return false;
    } else {
        filterChoice = choice;
    }
    if (recorder && choice != before) recorder->EngineOptionsChanged(OversamplingFactor(), before);
    return true;
}

int RackModel::OversamplingFactor() const {
    return plugin ? plugin->OversamplingFactor() : factor;
}

int RackModel::OversamplingFilter() const {
    return plugin ? plugin->OversamplingFilterChoice() : filterChoice;
}

void RackModel::ApplyModuleRates(float hostRate, int f) {
    // Oversampled modules run at hostRate * f and the others at hostRate: at 48000 with factor 4,
    // that is 192000 against 48000.
    for (int i = 0; i <= modules.top; ++i) {
        Module* m = modules[i];
        m->SetSampleRate(m->oversampled ? hostRate * (float)f : hostRate);
    }
    ReportMemoryShortages();
}

void RackModel::ReportMemoryShortages() {
    std::string text;
    for (int i = 0; i <= modules.top; ++i) {
        auto* m = dynamic_cast<BuiltInModule*>(modules[i]);
        // Modules that are not built-in, or have no report to claim, are skipped. One line per
        // module, joined by newlines, reaches the view as a single message.
        if (!m || !m->ClaimShortageReport()) continue;
        if (!text.empty()) text += '\n';
        text += std::string(m->GetName()) + " could not get the memory it needs at this rate!";
    }
    if (!text.empty() && view) view->MemoryShortage(text);
}

void RackModel::SetModuleOversampled(Module* m, bool oversampled) {
    if (!m) return;
    os::ScopedLock model(modelLock);
    const bool before = m->oversampled;
    {
        os::ScopedLock audio(AudioLock());
        m->oversampled = oversampled;
        const float rate = HostRate();
        // Same rate rule as ApplyModuleRates, applied to one module.
        m->SetSampleRate(oversampled ? rate * (float)OversamplingFactor() : rate);
        ListsChanged();
    }
    ReportMemoryShortages();
    if (recorder && before != oversampled && m->rackIndex >= 0)
        recorder->ModuleOptionChanged(m, ModuleOption::kOversampled, before);
}

bool RackModel::SetModuleBandlimit(Module* m, int mode) {
    // Modules whose bandlimitMode is -1 are refused, and only modes 0 and 1 are accepted.
    if (!m || m->bandlimitMode == -1 || mode < 0 || mode > 1) return false;
    os::ScopedLock model(modelLock);
    const int before = m->bandlimitMode;
    bool done;
    {
        os::ScopedLock audio(AudioLock());
        done = m->SetBandlimitMode(mode);
    }
    // Compared against the mode the module actually ended with, so a refused change records
    // nothing.
    if (recorder && before != m->bandlimitMode && m->rackIndex >= 0)
        recorder->ModuleOptionChanged(m, ModuleOption::kBandlimit, before);
    return done;
}

bool RackModel::SetModuleClipLevel(Module* m, int entry) {
    // Modules whose clipLevel is -1 or below are refused, as are entries outside 0 to 6.
    if (!m || m->clipLevel <= -1.f || entry < 0 || entry > 6) return false;
    os::ScopedLock model(modelLock);
    const float before = m->clipLevel;
    m->SetClipLevel(kClipLevels[entry]);
    if (recorder && before != m->clipLevel && m->rackIndex >= 0)
        recorder->ModuleOptionChanged(m, ModuleOption::kClipLevel, ClipLevelEntry(before));
    return true;
}

// Each option in the int form SetModuleOption takes: the booleans as 0 or 1, and the clip level as
// its menu entry.
int RackModel::ModuleOptionValue(Module* m, ModuleOption option) {
    switch (option) {
        case ModuleOption::kAlwaysOn:
            return m->alwaysOn;
        case ModuleOption::kOversampled:
            return m->oversampled;
        case ModuleOption::kBandlimit:
            return m->bandlimitMode;
        case ModuleOption::kClipLevel:
            return ClipLevelEntry(m->clipLevel);
    }
    return 0;
}

bool RackModel::SetModuleOption(Module* m, ModuleOption option, int value) {
    if (!m) return false;
    switch (option) {
        case ModuleOption::kAlwaysOn:
            SetAlwaysOn(m, value != 0);
            return true;
        case ModuleOption::kOversampled:
            SetModuleOversampled(m, value != 0);
            return true;
        case ModuleOption::kBandlimit:
            return SetModuleBandlimit(m, value);
        case ModuleOption::kClipLevel:
            return SetModuleClipLevel(m, value);
    }
    return false;
}

float RackModel::ClipLevelOfEntry(int entry) {
    // Out-of-range entries give the highest level, 4.
    return entry >= 0 && entry < 7 ? kClipLevels[entry] : 4.f;
}

// Returns the first entry whose bound is not below level. For 1.f, the bounds 0.26, 0.51 and
// 0.71794578 are passed and 1.01 stops it, giving entry 3. Anything above 2.01 becomes entry 6.
int RackModel::ClipLevelEntry(float level) {
    for (int i = 0; i < 6; ++i)
        if (level <= kClipBounds[i]) return i;
    return 6;
}

void RackModel::SetControlValue(CControl* c, float value) {
    // Sets the value, lets bounceValue adjust it, then calls the control's listener as a user edit
    // would.
    c->setValue(value);
    c->bounceValue();
    if (CControlListener* l = c->getListener()) l->valueChanged(c);
}

// ---- RackAccess -------------------------------------------------------------------------------

int RackModel::JackNumber(Module* m, const PatchPoint* jack) {
    // Jacks are numbered by their order among the module's PatchPoint children; -1 when the view
    // is not one of them.
    if (!m) return -1;
    int n = 0;
    for (CView* child : m->getChildren()) {
        if (!child->isTypeOf("PatchPoint")) continue;
        if (child == jack) return n;
        ++n;
    }
    return -1;
}

PatchPoint* RackModel::JackOf(Module* m, int jack) {
    if (!m || jack < 0) return nullptr;
    int n = 0;
    for (CView* child : m->getChildren())
        if (child->isTypeOf("PatchPoint") && n++ == jack) return static_cast<PatchPoint*>(child);
    return nullptr;
}

// Counts CControl children, skipping non-jack controls tagged kUnsavedTag, while jacks are always
// counted. With children unsaved knob, jack and tagged knob, control 0 is the jack and control 1
// the tagged knob.
CControl* RackModel::SavedControlOf(Module* m, int control) {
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

int RackModel::AddModule(const char* name, const char* vendor, int x, int y) {
    // A null vendor means the catalogue's own vendor; the answer is the new module's rackIndex, or
    // -1 on failure.
    Module* m = NewModule(name, vendor ? vendor : catalogue::kVendor, x, y);
    return m ? m->rackIndex : -1;
}

bool RackModel::DeleteModule(int module) {
    os::ScopedLock model(modelLock);
    Module* m = ModuleAt(module);
    if (!m) return false;
    DeleteModule(m);
    return true;
}

const char* RackModel::ModuleName(int module) {
    Module* m = ModuleAt(module);
    return m ? m->GetName() : nullptr;
}

int RackModel::NumJacks(int module) {
    Module* m = ModuleAt(module);
    if (!m) return -1;
    // A negative numPatchPoints means not yet counted; CountControls fills it on first use.
    if (m->numPatchPoints < 0) m->CountControls();
    return m->numPatchPoints;
}

bool RackModel::ConnectJacks(int moduleA, int jackA, int moduleB, int jackB, int colour) {
    os::ScopedLock model(modelLock);
    // Bad module or jack numbers give null jacks, which CanConnect inside Patch refuses.
    return Patch(JackOf(ModuleAt(moduleA), jackA), JackOf(ModuleAt(moduleB), jackB), colour) !=
           nullptr;
}

bool RackModel::DisconnectJack(int module, int jack) {
    os::ScopedLock model(modelLock);
    PatchPoint* j = JackOf(ModuleAt(module), jack);
    // A jack without cables reports false rather than succeeding with nothing done.
    if (!j || j->numCables == 0) return false;
    DisconnectAll(j);
    return true;
}

bool RackModel::SetAlwaysOn(int module, bool on) {
    os::ScopedLock model(modelLock);
    Module* m = ModuleAt(module);
    if (!m) return false;
    SetAlwaysOn(m, on);
    return true;
}

int RackModel::ProcessIndex(int module) {
    Module* m = ModuleAt(module);
    // -2 for no such module, distinct from -1, which marks a module outside the process list.
    return m ? m->processIndex : -2;
}

int RackModel::NumControls(int module) {
    Module* m = ModuleAt(module);
    if (!m) return -1;
    if (m->numControls < 0) m->CountControls();
    return m->numControls;
}

int RackModel::ControlTag(int module, int control) {
    CControl* c = SavedControlOf(ModuleAt(module), control);
    return c ? c->getTag() : kNoTag;
}

bool RackModel::SetControl(int module, int control, float value) {
    os::ScopedLock model(modelLock);
    Module* m = ModuleAt(module);
    CControl* c = SavedControlOf(m, control);
    // Non-finite values are refused before anything changes; the recorder brackets the edit with
    // the module's state before and after.
    if (!c || !std::isfinite(value)) return false;
    if (recorder) recorder->ModuleStateChanging(m);
    SetControlValue(c, value);
    if (recorder) recorder->ModuleStateChanged(m);
    return true;
}

float RackModel::ControlValue(int module, int control) {
    CControl* c = SavedControlOf(ModuleAt(module), control);
    return c ? c->getValue() : 0.f;
}

float RackModel::JackValue(int module, int jack, bool output) {
    PatchPoint* j = JackOf(ModuleAt(module), jack);
    // Bad module or jack numbers read as 0.
    return j ? (output ? j->out : j->in) : 0.f;
}

bool RackModel::SetOversampling(int f, int filter) {
    // Both checked before either changes.
    if (!IsFactor(f) || filter < 0 || filter >= kFilterChoices) return false;
    os::ScopedLock model(modelLock);
    // The factor is set only if the filter was set first.
    return SetOversamplingFilter(filter) && SetOversamplingFactor(f);
}
