// Undo and redo of the user's changes to the rack. The history hears every change of the rack
// model as it happens and keeps it as an operation that can apply itself either way; a step is
// the operations of one user action ("Delete S201 VCF", a whole knob drag, a patch load).
// Modules are named by their place in the module list and cables by their place in the cable
// list: undoing and redoing in order brings both lists back exactly, so the rack saves the same
// bytes as before. Only a patch load keeps whole patches (before and after).
//
// Everything runs on the editor's side under the model lock; the audio thread sees only the
// rack model's own changes and never waits for the history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/RackModel.h"
#include "patches/Patch.h"

class History final : public RackModel::Recorder {
public:
    // One change, able to apply itself forward (redo) or backward (undo).
    class Op {
    public:
        virtual ~Op() = default;
        virtual bool Apply(History& h, bool forward) = 0;
        // Memory the operation holds, for the history's bound.
        virtual size_t Bytes() const = 0;
    };

    // At least 100 steps are kept; older ones go first when either bound is reached.
    static constexpr size_t kMaxSteps = 200;
    static constexpr size_t kMaxBytes = (size_t)64 << 20;

    // Hooks of the history's owner. `setControl` changes a control as the user does (for the
    // editor: the host hears begin edit, the value and end edit); `loadPatch` loads patch bytes
    // into the rack (for undoing a load); `changed` follows every change of the history.
    struct Hooks {
        std::function<void(CControl*, float)> setControl;
        std::function<bool(const std::vector<uint8_t>&, const patches::PresetInfo&)> loadPatch;
        std::function<void()> changed;
    };

    explicit History(RackModel& rack);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    void SetHooks(Hooks hooks) { this->hooks = std::move(hooks); }
    RackModel& Rack() { return rack; }

    // A user action: every change until End is one step with this name. Steps nest (the
    // outermost names the step); a step without changes leaves no trace. Changes outside any
    // step become steps of their own.
    void Begin(const std::string& name);
    void End();
    // Ends the open step and throws its record away (its changes cancelled each other).
    void Discard();
    // Changes while suspended are not recorded (loading a patch records itself as one step).
    void Suspend() { ++suspended; }
    void Resume() { --suspended; }

    // A patch load as one step: the rack's patch bytes and the preset before and after it.
    void RecordLoad(std::vector<uint8_t> before, const patches::PresetInfo& presetBefore,
                    std::vector<uint8_t> after, const patches::PresetInfo& presetAfter);
    // Names the open step (a cable drag turns out a removal).
    void Rename(const std::string& name) {
        if (depth > 0) open.name = name;
    }

    bool CanUndo() const { return !undo.empty(); }
    bool CanRedo() const { return !redo.empty(); }
    // The name of the step Undo / Redo would take back or do again; empty when none.
    std::string UndoName() const;
    std::string RedoName() const;
    bool Undo();
    bool Redo();
    void Clear();

    size_t Steps() const { return undo.size() + redo.size(); }
    size_t Bytes() const { return bytes; }

    // ---- RackModel::Recorder ----
    void ModuleInserted(Module* m) override;
    void ModuleDeleting(Module* m) override;
    void ModuleMoved(Module* m, int fromX, int fromY) override;
    void ModuleOptionChanged(Module* m, RackModel::ModuleOption option, int before) override;
    void ModuleStateChanging(Module* m) override;
    void ModuleStateChanged(Module* m) override;
    void CableAdded(Connection* c) override;
    void CableRemoving(Connection* c) override;
    void RowCountChanged(int before) override;
    void EngineOptionsChanged(int factorBefore, int filterBefore) override;
    void ChangeBegins() override;
    void ChangeEnds() override;

    // For the operations.
    void SetControl(CControl* c, float value);
    bool LoadPatch(const std::vector<uint8_t>& bytes, const patches::PresetInfo& preset);

private:
    struct Step {
        std::string name;  // empty: the name of its last operation
        std::vector<std::unique_ptr<Op>> ops;
        size_t bytes = 0;
    };

    bool Recording() const { return suspended == 0 && !applying; }
    void Add(std::unique_ptr<Op> op, const std::string& name);
    void Push(Step step);
    void Trim();
    void Changed();
    bool Apply(Step& step, bool forward);

    RackModel& rack;
    Hooks hooks;
    std::deque<Step> undo;   // oldest first
    std::vector<Step> redo;  // the next to redo last
    Step open;
    std::string openName;  // of the last operation of an unnamed step
    int depth = 0;
    int suspended = 0;
    bool applying = false;
    size_t bytes = 0;
    // Module states around a control change, by module.
    struct Pending {
        Module* module;
        std::vector<uint8_t> state;
        int nesting;
    };
    std::vector<Pending> pending;
};
