/*
 * Turns each change the rack model reports into an operation that can redo or undo itself, and
 * groups those operations into named steps kept on an undo list and a redo list. Begin and End, or
 * the rack's ChangeBegins and ChangeEnds, gather operations into one open step; changes outside a
 * step become steps of their own. Modules are found again by their rackIndex and cables by their
 * place in the cable list, so steps have to be applied strictly in the order they were recorded.
 * While a step is applied, recording is off and the model lock is held, so the operations' own
 * changes to the rack are not recorded again.
 */
#include "editor/History.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/Module.h"
#include "patches/Patch.h"

namespace {

using Option = RackModel::ModuleOption;

// A size of zero or less gives an empty state and SavePreset is not called.
std::vector<uint8_t> StateOf(Module* m) {
    std::vector<uint8_t> state((size_t)std::max(m->GetPresetSize(), 0));
    if (!state.empty()) m->SavePreset(state.data(), (int)state.size());
    return state;
}

std::string NameOf(Module* m) {
    return m && m->GetName() ? m->GetName() : "Module";
}

// A module came into the rack or left it. Its record rebuilds it exactly, stand-ins included;
// its cables are operations of their own (they went before it, and come back after it).
class ModuleOp final : public History::Op {
public:
    // The record is taken from the live module, so it has to be built before a deletion and after
    // an insertion.
    ModuleOp(RackModel& rack, Module* m, bool deleted) : deleted(deleted), index(m->rackIndex) {
        record = patches::RecordOf(rack, m);
        // A missing module's jacks are remembered in child order as (kind, signalClass), so the
        // rebuilt module gets the same kinds of jacks and its cables can connect again.
        if (patches::IsMissingModule(m))
            for (CView* child : m->getChildren())
                if (child->isTypeOf("PatchPoint")) {
                    auto* j = static_cast<PatchPoint*>(child);
                    standInJacks.push_back({j->kind, j->signalClass});
                }
    }

    bool Apply(History& h, bool forward) override {
        RackModel& rack = h.Rack();
        // Undoing an insertion or redoing a deletion removes the module now at the recorded index;
        // the other two cases rebuild it.
        if (deleted == forward) {
            Module* m = rack.ModuleAt(index);
            if (!m) return false;
            rack.DeleteModule(m);
            return true;
        }
        // An index equal to the module count is allowed: the module goes back at the end of the
        // list.
        if (index > rack.modules.Count()) return false;
        const float rate = rack.HostRate();
        bool standIn = false;
        // Oversampled modules are built at the oversampled rate, e.g. a host rate of 48000 with a
        // factor of 4 gives 192000.
        Module* m = patches::Build(
            rack, record, record.oversampled ? rate * (float)rack.OversamplingFactor() : rate,
            standIn);
        if (standIn) {
            size_t k = 0;
            for (CView* child : m->getChildren())
                if (child->isTypeOf("PatchPoint") && k < standInJacks.size()) {
                    auto* j = static_cast<PatchPoint*>(child);
                    j->kind = standInJacks[k].first;
                    j->signalClass = standInJacks[k].second;
                    ++k;
                }
        }
        patches::RestoreControlTags(rack, {m}, {record.tags});
        // A module that cannot be inserted is deleted again, so a failed rebuild leaves nothing
        // behind.
        if (!rack.InsertModule(m, record.x, record.y, false)) {
            rack.DeleteModule(m);
            return false;
        }
        // Moves the module back to its old place in the module list, which later operations rely
        // on to find modules by index.
        return rack.RestoreModuleIndex(m, index);
    }

    size_t Bytes() const override {
        return sizeof(*this) + record.state.size() + record.tags.size() + record.name.size() +
               record.vendor.size() + standInJacks.size() * sizeof(standInJacks[0]);
    }

private:
    bool deleted;
    int index;
    patches::ModuleRecord record;
    std::vector<std::pair<int, int>> standInJacks;
};

class MoveOp final : public History::Op {
public:
    MoveOp(int index, CPoint from, CPoint to) : index(index), from(from), to(to) {}

    // A drag that ended where it began.
    bool Idle() const { return from == to; }

    // Only the end points are kept; the positions between them are not replayed.
    bool Apply(History& h, bool forward) override {
        Module* m = h.Rack().ModuleAt(index);
        if (!m) return false;
        const CPoint& p = forward ? to : from;
        h.Rack().MoveModule(m, (int)p.x, (int)p.y);
        return true;
    }
    size_t Bytes() const override { return sizeof(*this); }

    // A drag moves the module many times: one operation from the first place to the last.
    bool Extend(int module, CPoint next) {
        // Only a move of the same module can be merged, so dragging a second module starts a new
        // operation.
        if (module != index) return false;
        to = next;
        return true;
    }

private:
    int index;
    CPoint from, to;
};

class OptionOp final : public History::Op {
public:
    OptionOp(int index, Option option, int before, int after)
        : index(index), option(option), before(before), after(after) {}

    bool Apply(History& h, bool forward) override {
        return h.Rack().SetModuleOption(h.Rack().ModuleAt(index), option, forward ? after : before);
    }
    size_t Bytes() const override { return sizeof(*this); }

private:
    int index;
    Option option;
    int before, after;
};

// Controls and the state they drive: the module's saved state before and after.
class StateOp final : public History::Op {
public:
    StateOp(int index, std::vector<uint8_t> before, std::vector<uint8_t> after)
        : index(index), before(std::move(before)), after(std::move(after)) {}

    bool Apply(History& h, bool forward) override {
        Module* m = h.Rack().ModuleAt(index);
        if (!m) return false;
        const std::vector<uint8_t>& target = forward ? after : before;
        // The controls as the user would set them, so the host hears of every parameter.
        if (m->numControls < 0) m->CountControls();
        // The first four bytes of the saved state for each control hold its value as a float; a
        // state of 32 bytes with 10 controls restores only the first 8.
        const int n = std::min(m->numControls, (int)(target.size() / 4));
        for (int k = 0; k < n; ++k) {
            CControl* c = RackModel::SavedControlOf(m, k);
            if (!c || c->isTypeOf("PatchPoint")) continue;
            float v;
            std::memcpy(&v, target.data() + 4 * (size_t)k, 4);
            // Only values that differ go through SetControl, which uses the owner's hook when
            // there is one, so the host hears only the parameters that actually change.
            if (v != c->getValue()) h.SetControl(c, v);
        }
        // What the controls did not bring back (state of the module's own) comes from the
        // saved state itself.
        if (StateOf(m) != target) {
            std::vector<uint8_t> state(target);
            // The buffer is padded to at least four bytes, while the length passed to LoadPreset
            // is still the target's own size.
            state.resize(std::max(state.size(), (size_t)4));
            // The audio lock is held while the module's state is replaced.
            os::ScopedLock audio(h.Rack().AudioLock());
            m->LoadPreset(state.data(), (int)target.size(), m->GetVersion());
        }
        return true;
    }
    size_t Bytes() const override { return sizeof(*this) + before.size() + after.size(); }

private:
    int index;
    std::vector<uint8_t> before, after;
};

class CableOp final : public History::Op {
public:
    CableOp(RackModel& rack, Connection* c, bool added)
        : added(added), position(rack.CablePosition(c)), colour(c->colour) {
        // A jack without a parent module is stored as module -1, which ModuleAt is then given when
        // the cable is reconnected.
        auto* in = static_cast<Module*>(c->input->getParentView());
        auto* out = static_cast<Module*>(c->output->getParentView());
        inModule = in ? in->rackIndex : -1;
        outModule = out ? out->rackIndex : -1;
        inJack = RackModel::JackNumber(in, c->input);
        outJack = RackModel::JackNumber(out, c->output);
    }

    bool Apply(History& h, bool forward) override {
        RackModel& rack = h.Rack();
        // Undoing an addition or redoing a removal disconnects the cable at the recorded position
        // in the cable list.
        if (added != forward) {
            Connection* c = rack.CableAt(position);
            if (!c) return false;
            rack.Disconnect(c);
            return true;
        }
        PatchPoint* input = RackModel::JackOf(rack.ModuleAt(inModule), inJack);
        PatchPoint* output = RackModel::JackOf(rack.ModuleAt(outModule), outJack);
        Connection* c = rack.Connect(input, output, colour);
        if (!c) return false;
        // Reconnecting appends the cable, so it is moved back to its old position to keep the
        // cable list in the recorded order.
        rack.PlaceCable(c, position);
        return true;
    }
    size_t Bytes() const override { return sizeof(*this); }

private:
    bool added;
    int position, colour;
    int inModule = -1, inJack = -1, outModule = -1, outJack = -1;
};

class RowsOp final : public History::Op {
public:
    RowsOp(int before, int after) : before(before), after(after) {}
    bool Apply(History& h, bool forward) override {
        return h.Rack().SetRowCount(forward ? after : before);
    }
    size_t Bytes() const override { return sizeof(*this); }

private:
    int before, after;
};

class EngineOp final : public History::Op {
public:
    EngineOp(int factorBefore, int filterBefore, int factorAfter, int filterAfter)
        : factor{factorBefore, factorAfter}, filter{filterBefore, filterAfter} {}
    // Index 0 holds the value before the change and 1 the value after, so `forward` picks one
    // directly; if setting the factor fails, the filter is not set.
    bool Apply(History& h, bool forward) override {
        return h.Rack().SetOversamplingFactor(factor[forward]) &&
               h.Rack().SetOversamplingFilter(filter[forward]);
    }
    size_t Bytes() const override { return sizeof(*this); }

private:
    int factor[2], filter[2];
};

class LoadOp final : public History::Op {
public:
    LoadOp(std::vector<uint8_t> before, const patches::PresetInfo& presetBefore,
           std::vector<uint8_t> after, const patches::PresetInfo& presetAfter)
        : before(std::move(before)),
          after(std::move(after)),
          presetBefore(Bare(presetBefore)),
          presetAfter(Bare(presetAfter)) {}
    bool Apply(History& h, bool forward) override {
        // Goes through the owner's loadPatch hook; without a hook this returns false, and the
        // history is then cleared.
        return forward ? h.LoadPatch(after, presetAfter) : h.LoadPatch(before, presetBefore);
    }
    size_t Bytes() const override {
        return sizeof(*this) + before.size() + after.size() + presetBefore.description.size() +
               presetAfter.description.size();
    }

private:
    // What the preset is, without the last chunk handed to the host.
    static patches::PresetInfo Bare(const patches::PresetInfo& p) {
        // Dropping the chunk keeps every load step smaller; Bytes counts only the description
        // among the preset's strings.
        patches::PresetInfo bare = p;
        bare.chunk.clear();
        return bare;
    }

    std::vector<uint8_t> before, after;
    patches::PresetInfo presetBefore, presetAfter;
};

}  // namespace

History::History(RackModel& rack) : rack(rack) {
    // Registers with the rack so that every change the rack reports arrives here; the destructor
    // unregisters.
    rack.SetRecorder(this);
}

History::~History() {
    rack.SetRecorder(nullptr);
}

void History::Begin(const std::string& name) {
    // Only the outermost Begin opens a step and names it; nested calls only deepen it.
    if (depth++ == 0) {
        open = Step{name, {}, 0};
        openName.clear();
    }
}

void History::End() {
    // An End without a matching Begin is ignored, and inner Ends only reduce the depth.
    if (depth == 0 || --depth > 0) return;
    Step step = std::move(open);
    open = Step{};
    // An unnamed step, such as one opened by ChangeBegins, takes the name of its last recorded
    // operation.
    if (step.name.empty()) step.name = openName;
    // Drags that came back to where they began change nothing.
    step.ops.erase(std::remove_if(step.ops.begin(), step.ops.end(),
                                  [](const std::unique_ptr<Op>& op) {
                                      auto* move = dynamic_cast<MoveOp*>(op.get());
                                      return move && move->Idle();
                                  }),
                   step.ops.end());
    // The size is summed again because idle moves may have been removed; a step left with no
    // operations is not kept.
    step.bytes = 0;
    for (const auto& op : step.ops) step.bytes += op->Bytes();
    if (!step.ops.empty()) Push(std::move(step));
}

void History::ChangeBegins() {
    if (Recording()) Begin("");
}

void History::ChangeEnds() {
    if (Recording()) End();
}

// Drops every nesting level at once; the open operations are forgotten, not undone.
void History::Discard() {
    if (depth == 0) return;
    depth = 0;
    open = Step{};
}

void History::Add(std::unique_ptr<Op> op, const std::string& name) {
    if (depth > 0) {
        // Each new operation replaces the name, so an unnamed step ends up with the name of its
        // last operation.
        openName = name;
        open.bytes += op->Bytes();
        open.ops.push_back(std::move(op));
        return;
    }
    Step step{name, {}, op->Bytes()};
    step.ops.push_back(std::move(op));
    Push(std::move(step));
}

void History::Push(Step step) {
    // A new change makes the redo list meaningless, so it is emptied before the step is pushed.
    redo.clear();
    undo.push_back(std::move(step));
    Trim();
    Changed();
}

void History::Trim() {
    auto total = [this] {
        size_t sum = 0;
        for (const Step& s : undo) sum += s.bytes;
        for (const Step& s : redo) sum += s.bytes;
        return sum;
    };
    // The total counts redo steps as well, but only the oldest undo steps are dropped.
    bytes = total();
    // At least one undo step always stays, even if it alone is over kMaxBytes; e.g. a 201st step
    // drops the oldest.
    while (undo.size() > 1 && (undo.size() > kMaxSteps || bytes > kMaxBytes)) {
        bytes -= undo.front().bytes;
        undo.pop_front();
    }
}

void History::Changed() {
    if (hooks.changed) hooks.changed();
}

void History::RecordLoad(std::vector<uint8_t> before, const patches::PresetInfo& presetBefore,
                         std::vector<uint8_t> after, const patches::PresetInfo& presetAfter) {
    // Nothing is recorded while suspended or while a step is applied, so loads done by LoadOp
    // itself are not recorded again.
    if (!Recording()) return;
    Add(std::make_unique<LoadOp>(std::move(before), presetBefore, std::move(after), presetAfter),
        "Load Preset");
}

std::string History::UndoName() const {
    return undo.empty() ? std::string() : undo.back().name;
}

std::string History::RedoName() const {
    return redo.empty() ? std::string() : redo.back().name;
}

bool History::Apply(Step& step, bool forward) {
    // The model lock covers the whole step, and `applying` keeps the rack's reports of these
    // changes from being recorded.
    os::ScopedLock model(rack.ModelLock());
    applying = true;
    bool ok = true;
    if (forward) {
        // After the first failure the remaining operations are skipped, because `ok && ...` stops
        // evaluating.
        for (auto& op : step.ops) ok = ok && op->Apply(*this, true);
    } else {
        // Undo applies the operations in reverse order, so, for example, a module comes back
        // before the cables that were removed with it.
        for (auto it = step.ops.rbegin(); it != step.ops.rend(); ++it)
            ok = ok && (*it)->Apply(*this, false);
    }
    applying = false;
    return ok;
}

bool History::Undo() {
    // Refused while a step is open, since its operations are based on the current state of the
    // lists.
    if (undo.empty() || depth > 0) return false;
    Step step = std::move(undo.back());
    undo.pop_back();
    // A step that cannot be taken back leaves the rack as it is now: the rest of the history
    // no longer matches it.
    if (!Apply(step, false)) {
        Clear();
        return false;
    }
    // Moving the step between the lists leaves the total size as it was, so no trim is needed
    // here; Redo trims because the undo list grows.
    redo.push_back(std::move(step));
    Changed();
    return true;
}

bool History::Redo() {
    if (redo.empty() || depth > 0) return false;
    Step step = std::move(redo.back());
    redo.pop_back();
    if (!Apply(step, true)) {
        Clear();
        return false;
    }
    undo.push_back(std::move(step));
    Trim();
    Changed();
    return true;
}

void History::Clear() {
    undo.clear();
    redo.clear();
    // Snapshots waiting for a state change are dropped too, so a later ModuleStateChanged for them
    // records nothing.
    pending.clear();
    open = Step{};
    depth = 0;
    bytes = 0;
    Changed();
}

void History::SetControl(CControl* c, float value) {
    if (hooks.setControl)
        hooks.setControl(c, value);
    else
        RackModel::SetControlValue(c, value);
}

bool History::LoadPatch(const std::vector<uint8_t>& bytes, const patches::PresetInfo& preset) {
    return hooks.loadPatch && hooks.loadPatch(bytes, preset);
}

// ---- what the rack reports ----------------------------------------------------------------------

void History::ModuleInserted(Module* m) {
    if (Recording()) Add(std::make_unique<ModuleOp>(rack, m, false), "Add " + NameOf(m));
}

void History::ModuleDeleting(Module* m) {
    if (!Recording()) return;
    // A module whose controls are being changed goes with its change unrecorded.
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [m](const Pending& p) { return p.module == m; }),
                  pending.end());
    Add(std::make_unique<ModuleOp>(rack, m, true), "Delete " + NameOf(m));
}

void History::ModuleMoved(Module* m, int fromX, int fromY) {
    if (!Recording()) return;
    // The target is the module's current top-left corner, because the rack reports the move after
    // it has happened.
    const CPoint to(m->getViewSize().left, m->getViewSize().top);
    // Inside an open step, a move of the same module right after its last move extends that
    // operation: a drag through (10,0) to (20,0) from (0,0) becomes a single move from (0,0) to
    // (20,0).
    if (depth > 0 && !open.ops.empty())
        if (auto* last = dynamic_cast<MoveOp*>(open.ops.back().get()))
            if (last->Extend(m->rackIndex, to)) return;
    Add(std::make_unique<MoveOp>(m->rackIndex, CPoint(fromX, fromY), to), "Move " + NameOf(m));
}

void History::ModuleOptionChanged(Module* m, RackModel::ModuleOption option, int before) {
    if (!Recording()) return;
    // The label is picked by the option's value, e.g. "Bandlimit" followed by the module's name.
    static const char* const kNames[] = {"Always ON", "No Oversampling", "Bandlimit", "Clip Level"};
    Add(std::make_unique<OptionOp>(m->rackIndex, option, before,
                                   RackModel::ModuleOptionValue(m, option)),
        std::string(kNames[(int)option]) + " " + NameOf(m));
}

void History::ModuleStateChanging(Module* m) {
    if (!Recording() || !m) return;
    // Nested changes to one module keep the first snapshot and only count how deep they are.
    for (Pending& p : pending)
        if (p.module == m) {
            ++p.nesting;
            return;
        }
    pending.push_back({m, StateOf(m), 1});
}

void History::ModuleStateChanged(Module* m) {
    if (!Recording() || !m) return;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        // The nesting count only goes down for the matching module; the step is recorded when the
        // outermost change ends.
        if (it->module != m || --it->nesting > 0) continue;
        std::vector<uint8_t> before = std::move(it->state);
        pending.erase(it);
        std::vector<uint8_t> after = StateOf(m);
        // A change that left the saved state byte for byte the same is not recorded.
        if (after != before)
            Add(std::make_unique<StateOp>(m->rackIndex, std::move(before), std::move(after)),
                "Change " + NameOf(m));
        return;
    }
}

void History::CableAdded(Connection* c) {
    if (Recording()) Add(std::make_unique<CableOp>(rack, c, true), "Connect Cable");
}

void History::CableRemoving(Connection* c) {
    if (Recording()) Add(std::make_unique<CableOp>(rack, c, false), "Remove Cable");
}

void History::RowCountChanged(int before) {
    if (Recording())
        Add(std::make_unique<RowsOp>(before, rack.Rows()),
            rack.Rows() > before ? "Add Row" : "Remove Row");
}

void History::EngineOptionsChanged(int factorBefore, int filterBefore) {
    if (Recording())
        Add(std::make_unique<EngineOp>(factorBefore, filterBefore, rack.OversamplingFactor(),
                                       rack.OversamplingFilter()),
            "Oversampling");
}
