// Voice batching: identical built-in modules of a rack (the voices of a polyphonic patch) run
// as one group, one batched call per step instead of one call per module, with outputs
// identical to the bit to running them one by one.
//
// Why running a group together is exact. In a step every module runs before any cable moves a
// value, so a module reads only what the previous step left at its inputs and its own state,
// and what it writes to its outputs is read only by the cable copies after the step. Running
// the members of a group at the place of the first member instead of their own therefore
// changes nothing, as long as they share no order-sensitive state with the modules they now
// overtake. Such state is: the shared random generator (its draws reach modules in process-list
// order), the host's outputs and the engine bus (where the last writer wins), and MIDI sent
// through the engine. A kernel that touches any of them declares itself `ordered`: its lanes
// must not overtake another module that touches such state, so its groups are formed only from
// lanes with none of those between them in the process list (modules whose type is known to
// touch none, `Quiet`, may lie between), and it must serve its lanes in process-list order
// (jump-ahead for random draws). Modules of module libraries and modules without a kernel
// always run on their own.
//
// Members of a group also share the "No Oversampling" option and their kernel's settings
// class, since those pick the code they run.
#pragma once

#include <atomic>
#include <vector>

#include "framework/Module.h"
#include "framework/PatchPoint.h"

class ModuleList;

namespace batch {

// The code a kernel's lane arithmetic runs: plain x86-64 (SSE2) or AVX2.
enum class Path { kBaseline, kAvx2 };

// Whether this machine can run the AVX2 path (CPUID).
bool CpuHasAvx2();
// The path kernels use: the best the machine has unless forced. Forcing AVX2 on a machine
// without it is refused. For tests and the benchmark.
Path ActivePath();
bool ForcePath(Path path);
void ClearForcedPath();
// Batching on or off for every engine of the process (on by default); takes effect at the next
// block. For tests and the benchmark. Without AVX2 groups run only while a path is forced: on
// the baseline path lanes cost more than the module calls they replace.
void SetEnabled(bool on);
bool Enabled();

// Groups smaller than this (or than their kernel's minLanes) run one by one: below it the
// batched call costs more than the module calls it replaces.
constexpr int kMinLanes = 3;

// One group: its lanes are the member modules in process-list order. The engine calls it in
// place of the first member, as a module; the members' own state stays the truth: a group
// gathers what it needs before a run and scatters what it changed after it, so between runs
// (when anything else may read or save the modules) they hold what the scalar engine would.
//
// The lanes' jack values live in the group's own arrays during a run: a kernel binds each
// lane's jacks to slots there (BindInput / BindOutput, at construction), reads its inputs from
// the input slots and writes its outputs to the output slots in Step, and never touches the
// jacks themselves. The base class moves the bound values between jacks and slots.
class Group : public Module {
public:
    explicit Group(std::vector<Module*> lanes);
    const std::vector<Module*>& Lanes() const { return lanes; }
    // Around each run of steps, under the plug-in's lock; no allocation. The base gathers and
    // scatters the bound jacks' values; a kernel that overrides calls it.
    virtual void Gather() { GatherSlots(); }
    virtual void Scatter() { ScatterSlots(); }
    void GatherSlots();
    void ScatterSlots();
    // One step of every lane.
    void ProcessSample() final;
    // Where a bound jack value lives during a run, or null: the engine's cables read and write
    // the slot instead of the jack.
    float* SlotOf(const float* jackValue) const;
    // Set by the planner when the engine's cables read and write the slots themselves;
    // otherwise every step moves the bound values through the jacks.
    void SetRouted(bool on) { routed = on; }
    // While its lanes no longer share a settings class, a group runs them one by one in its
    // place, their jacks fed from and read back into the slots.
    void SetScalar(bool on) { scalar = on; }
    bool Scalar() const { return scalar; }
    // Calls f(jackValue, slot) for every binding.
    template <class F>
    void ForEachSlot(F&& f) const {
        for (const Binding& b : inputs) f(b.jackValue, b.slot);
        for (const Binding& b : outputs) f(b.jackValue, b.slot);
    }

protected:
    // The lanes' work for one step: inputs from the input slots, outputs to the output slots.
    virtual void Step() {}
    // `slot` lives as long as the group; `jack` is a jack of one of the lanes.
    void BindInput(PatchPoint* jack, float* slot);
    void BindOutput(PatchPoint* jack, float* slot);

    std::vector<Module*> lanes;

private:
    struct Binding {
        float* jackValue;
        float* slot;
    };
    std::vector<Binding> inputs;
    std::vector<Binding> outputs;
    bool routed = false;
    bool scalar = false;
};

// What the engine knows of a module type that can run batched.
struct Kernel {
    // Modules of one settings class run the same code; -1: the module cannot run batched now.
    int (*settingsClass)(Module* m);
    // Builds the group of these lanes (off the audio path: it allocates).
    Group* (*create)(std::vector<Module*> lanes);
    // Touches order-sensitive shared state (see above).
    bool ordered;
    // A kernel whose lane arithmetic is small next to moving its jacks' values in and out
    // pays only from more lanes than kMinLanes.
    int minLanes = kMinLanes;
};

// The kernel of a module's type, or null. Kernels are listed by type in Batch.cpp.
const Kernel* KernelOf(Module* m);
// Whether a module's type is known to touch none of the order-sensitive shared state while it
// runs (the voice modules of a polyphonic rack).
bool Quiet(Module* m);

// Cables whose ends both lie in group slots, lane after lane at consecutive addresses on both
// sides, copied as one run of `count` values.
struct SpanCopy {
    float* in;
    const float* source;
    int count;
};

// The step list the engine walks: groups in place of their members, and the cables rerouted to
// the groups' slots. Planned whenever the rack's lists change (under the plug-in's lock, on the
// thread that changes them); the audio thread only checks that the plan still fits and gathers
// and scatters.
class Planner {
public:
    Planner() = default;
    ~Planner();
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;

    // `cables` are the rack's copies in the order the engine runs them; `kernelOf` finds a
    // module's kernel (tests pass their own).
    void Plan(const ModuleList& processList, const CableCopy* cables, int numCables,
              const Kernel* (*kernelOf)(Module*) = KernelOf);

    // What the engine runs for one part.
    struct Run {
        Module* const* modules;
        int count;
        const CableCopy* cables;
        int numCables;
        const SpanCopy* spans;
        int numSpans;
    };
    // The run for the coming part: the planned steps and routed cables when batching is on,
    // otherwise the process list and the rack's own cables. A group whose lanes no longer fit
    // it (a switch moved a lane to other code) runs them one by one until the plan is made
    // again. Gathers the groups when it picks the plan; End scatters them.
    Run Begin(const ModuleList& processList, const CableCopy* cables, int numCables);
    void End();

    int NumGroups() const { return (int)groups.size(); }
    // Whether the last Begin ran at least one group batched.
    bool Ran() const { return ran; }
    // Whether a group ran its lanes one by one since the plan was made: planning again would
    // batch its lanes anew.
    bool Stale() const { return stale.load(std::memory_order_relaxed); }
    const Group* GroupAt(int i) const { return groups[i]; }
    // The planned cables: single copies and runs.
    int NumRoutedCables() const { return (int)routed.size(); }
    int NumSpans() const { return (int)spans.size(); }

private:
    struct Member {
        const Kernel* kernel;
        int settingsClass;
    };
    bool Fits(int group) const;
    void Drop();
    void Route(const CableCopy* cables, int numCables);

    std::vector<Module*> steps;
    std::vector<Group*> groups;
    // Per group, the kernel and settings class its lanes were planned with.
    std::vector<Member> keys;
    std::vector<CableCopy> routed;
    std::vector<SpanCopy> spans;
    bool gathered = false;
    bool ran = false;
    // Read by the editor's thread without the lock.
    std::atomic<bool> stale{false};
};

}  // namespace batch
