/*
 * Groups modules of the same kernel and settings class into Group objects that step every lane at
 * once, and plans the block around them. Plan builds candidate groups from the process list, keeps
 * those with enough lanes and makes a step list in which each group stands where its first lane
 * stood. Route then points cables at group slots and merges adjacent copies into spans. Each part
 * of a block brackets the steps with Begin, which checks each group still fits and gathers jack
 * values into it, and End, which scatters them back. The AVX2 or baseline path comes from the CPU
 * unless a path is forced.
 */
#include "engine/batch/Batch.h"

#include <algorithm>
#include <atomic>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "editor/ModuleList.h"
#include "editor/RackModel.h"
#include "engine/batch/EnvelopeKernel.h"
#include "engine/batch/FilterKernel.h"
#include "engine/batch/LfoKernel.h"
#include "engine/batch/MixerKernel.h"
#include "engine/batch/Osc310Kernel.h"
#include "engine/batch/OscKernel.h"
#include "engine/batch/VcaKernel.h"
#include "framework/PatchPoint.h"
#include "modules/amplifiers/S404VCA.h"
#include "modules/filters/S201VCF.h"
#include "modules/midi/SD02MCVS.h"
#include "modules/midi/SD05MPC.h"
#include "modules/mixers/S101Mixer.h"
#include "modules/modulators/S500ADSR.h"
#include "modules/modulators/S515VCLFO.h"
#include "modules/sources/S304VCO.h"
#include "modules/sources/S310VCO.h"

namespace batch {

namespace {

// A kernel joins this table with its module class; see CONTRIBUTING.md.
struct Row {
    const std::type_info& type;
    const Kernel& kernel;
};
// Matched by exact dynamic type with ==, so a subclass of a listed module gets no kernel.
const Row kKernels[] = {
    {typeid(S101Mixer), kMixerKernel},
    {typeid(S404VCA), kVcaKernel},
    {typeid(S201VCF), kFilterKernel},
    {typeid(S304VCO), kTwoSawKernel},
    {typeid(S310VCO), kBlepOscKernel},
    // The voices' modulators.
    {typeid(S515VCLFO), kLfoKernel},
    {typeid(S500ADSR), kEnvelopeKernel},
};

// Types that touch no order-sensitive shared state in their sample path: lanes of an ordered
// kernel may overtake them. (Types of unordered kernels are quiet anyway.)
const std::type_info* const kQuiet[] = {&typeid(SD02MCVS), &typeid(SD05MPC),  &typeid(S304VCO),
                                        &typeid(S310VCO),  &typeid(S500ADSR), &typeid(S515VCLFO)};

// Relaxed atomics: the switches may be set from any thread and are read again at each Begin.
std::atomic<bool> enabled{true};
// -1: not forced; otherwise a Path.
std::atomic<int> forced{-1};

}  // namespace

bool CpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    // A function-local static, so the CPU is queried once per process.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

Path ActivePath() {
    const int f = forced.load(std::memory_order_relaxed);
    if (f >= 0) return (Path)f;
    return CpuHasAvx2() ? Path::kAvx2 : Path::kBaseline;
}

bool ForcePath(Path path) {
    // AVX2 is never forced on a CPU without it, so a forced value is always one the CPU can run.
    if (path == Path::kAvx2 && !CpuHasAvx2()) return false;
    forced.store((int)path, std::memory_order_relaxed);
    return true;
}

void ClearForcedPath() {
    forced.store(-1, std::memory_order_relaxed);
}

void SetEnabled(bool on) {
    enabled.store(on, std::memory_order_relaxed);
}

bool Enabled() {
    // Without AVX2, batching runs only while some path is forced, for example the baseline in
    // tests.
    return enabled.load(std::memory_order_relaxed) &&
           (CpuHasAvx2() || forced.load(std::memory_order_relaxed) >= 0);
}

Group::Group(std::vector<Module*> members)
    : Module(CRect(0, 0, 1, 1), nullptr, nullptr, nullptr), lanes(std::move(members)) {
    // The members must not be empty: the first lane's oversampled flag becomes the group's.
    oversampled = lanes.front()->oversampled;
}

void Group::BindInput(PatchPoint* jack, float* slot) {
    inputs.push_back({&jack->in, slot});
}

void Group::BindOutput(PatchPoint* jack, float* slot) {
    outputs.push_back({&jack->out, slot});
}

void Group::GatherSlots() {
    // Used when the group runs scalar: slots mirror the jacks so routed cables still read and
    // write current values.
    for (const Binding& b : inputs) *b.slot = *b.jackValue;
    for (const Binding& b : outputs) *b.slot = *b.jackValue;
}

void Group::ScatterSlots() {
    // Unrouted, the cables have fed the jacks since the last step read them.
    if (routed)
        for (const Binding& b : inputs) *b.jackValue = *b.slot;
    for (const Binding& b : outputs) *b.jackValue = *b.slot;
}

void Group::ProcessSample() {
    // A scalar group lets each member still in the process list run on its own jacks, with slots
    // copied around it when cables use them.
    if (scalar) {
        if (routed)
            for (const Binding& b : inputs) *b.jackValue = *b.slot;
        for (Module* m : lanes)
            if (m->processIndex != -1) m->ProcessSample();
        if (routed)
            for (const Binding& b : outputs) *b.slot = *b.jackValue;
        return;
    }
    // Unrouted, cables feed the jacks directly, so inputs are copied in before Step and outputs
    // out after it.
    if (!routed)
        for (const Binding& b : inputs) *b.slot = *b.jackValue;
    Step();
    if (!routed)
        for (const Binding& b : outputs) *b.jackValue = *b.slot;
}

float* Group::SlotOf(const float* jackValue) const {
    // A linear search: nullptr when the jack is bound to no slot of this group.
    for (const Binding& b : inputs)
        if (b.jackValue == jackValue) return b.slot;
    for (const Binding& b : outputs)
        if (b.jackValue == jackValue) return b.slot;
    return nullptr;
}

bool Quiet(Module* m) {
    // typeid of the dereferenced pointer gives the module's dynamic type.
    const std::type_info& type = typeid(*m);
    for (const std::type_info* quiet : kQuiet)
        if (*quiet == type) return true;
    return false;
}

const Kernel* KernelOf(Module* m) {
    const std::type_info& type = typeid(*m);
    for (const Row& row : kKernels)
        if (row.type == type) return &row.kernel;
    return nullptr;
}

Planner::~Planner() {
    Drop();
}

void Planner::Drop() {
    for (Group* g : groups) g->forget();
    groups.clear();
    keys.clear();
    steps.clear();
    routed.clear();
    spans.clear();
    gathered = false;
    // Not stale after a fresh plan: only Begin marks it stale when a group no longer fits.
    stale.store(false, std::memory_order_relaxed);
}

void Planner::Plan(const ModuleList& processList, const CableCopy* cables, int numCables,
                   const Kernel* (*kernelOf)(Module*)) {
    Drop();
    const int n = processList.Count();
    // Candidate groups in order of their first member; per entry, its candidate or -1.
    struct Candidate {
        Member key;
        bool oversampled;
        int last;
        std::vector<Module*> lanes;
    };
    std::vector<Candidate> candidates;
    std::vector<int> candidateOf((size_t)n, -1);
    // Per entry, how many modules before it may touch order-sensitive shared state: the lanes
    // of an ordered kernel must not overtake one.
    std::vector<int> touching((size_t)n + 1, 0);
    for (int i = 0; i < n; ++i) {
        const Kernel* kernel = kernelOf(processList[i]);
        // A module with a kernel is quiet when its kernel is unordered; one without is checked
        // against the quiet table.
        const bool quiet = kernel ? !kernel->ordered : Quiet(processList[i]);
        touching[(size_t)i + 1] = touching[(size_t)i] + (quiet ? 0 : 1);
    }
    for (int i = 0; i < n; ++i) {
        Module* m = processList[i];
        const Kernel* kernel = kernelOf(m);
        if (!kernel) continue;
        const int settings = kernel->settingsClass(m);
        // A negative settings class keeps this module out of every group.
        if (settings < 0) continue;
        int found = -1;
        // The earliest candidate that matches wins.
        for (int c = 0; c < (int)candidates.size() && found < 0; ++c) {
            const Candidate& k = candidates[c];
            // Between an ordered kernel's lanes only quiet modules.
            if (k.key.kernel == kernel && k.key.settingsClass == settings &&
                k.oversampled == m->oversampled &&
                (!kernel->ordered || touching[(size_t)i] == touching[(size_t)k.last + 1]))
                found = c;
        }
        if (found < 0) {
            found = (int)candidates.size();
            candidates.push_back({{kernel, settings}, m->oversampled, i, {}});
        }
        candidates[found].lanes.push_back(m);
        candidates[found].last = i;
        candidateOf[i] = found;
    }
    std::vector<Group*> groupOf(candidates.size(), nullptr);
    for (size_t c = 0; c < candidates.size(); ++c) {
        // Candidates with fewer lanes than the kernel's minimum stay unbatched and their members
        // run alone.
        if ((int)candidates[c].lanes.size() < candidates[c].key.kernel->minLanes) continue;
        groupOf[c] = candidates[c].key.kernel->create(candidates[c].lanes);
        groups.push_back(groupOf[c]);
        keys.push_back(candidates[c].key);
    }
    // With no groups, Begin hands back the process list itself, so no steps or routing are built.
    if (groups.empty()) return;
    steps.reserve((size_t)n);
    for (int i = 0; i < n; ++i) {
        const int c = candidateOf[i];
        // A group takes its first lane's place and its other lanes are dropped: entries A1, X, A2
        // of one group become steps G, X.
        if (c < 0 || !groupOf[c]) {
            steps.push_back(processList[i]);
        } else if (groupOf[c]->Lanes().front() == processList[i]) {
            steps.push_back(groupOf[c]);
        }
    }
    Route(cables, numCables);
}

// Cables between groups are the voices' own (oscillator to filter, filter to amplifier): lane
// after lane they read and write consecutive slots, and one loop moves them all.
void Planner::Route(const CableCopy* cables, int numCables) {
    // Maps each bound jack value's address to its group slot.
    std::unordered_map<const float*, float*> slots;
    for (Group* g : groups) {
        g->ForEachSlot([&](const float* jack, float* slot) { slots.emplace(jack, slot); });
        g->SetRouted(true);
    }
    auto slotOr = [&](const float* jack) {
        const auto found = slots.find(jack);
        // Jacks outside every group keep their own address.
        return found == slots.end() ? const_cast<float*>(jack) : found->second;
    };
    // Copies run one after another, so of several cables into one input the last one counts;
    // targets are inputs and sources outputs, so with one copy per target their order is free.
    std::unordered_map<const float*, int> last;
    for (int i = 0; i < numCables; ++i) last[cables[i].in] = i;
    std::vector<CableCopy> copies;
    copies.reserve(last.size());
    for (int i = 0; i < numCables; ++i)
        if (last[cables[i].in] == i)
            copies.push_back({slotOr(cables[i].in), slotOr(cables[i].source)});
    // Sorted by target so copies into consecutive slots sit next to each other.
    std::sort(copies.begin(), copies.end(),
              [](const CableCopy& a, const CableCopy& b) { return a.in < b.in; });
    // Runs shorter than this cost more as a loop than as single copies.
    constexpr size_t kMinSpan = 4;
    for (size_t i = 0; i < copies.size();) {
        size_t j = i + 1;
        // A run grows while both target and source advance by one float: four such copies make one
        // span, three stay single copies.
        while (j < copies.size() && copies[j].in == copies[j - 1].in + 1 &&
               copies[j].source == copies[j - 1].source + 1)
            ++j;
        if (j - i >= kMinSpan)
            spans.push_back({copies[i].in, copies[i].source, (int)(j - i)});
        else
            routed.insert(routed.end(), copies.begin() + (long)i, copies.begin() + (long)j);
        i = j;
    }
}

bool Planner::Fits(int g) const {
    // A group still fits only if every lane is in the process list with the oversampled flag and
    // settings class it was planned with.
    for (Module* m : groups[g]->Lanes())
        if (m->processIndex == -1 || m->oversampled != groups[g]->oversampled ||
            keys[g].kernel->settingsClass(m) != keys[g].settingsClass)
            return false;
    return true;
}

Planner::Run Planner::Begin(const ModuleList& processList, const CableCopy* cables, int numCables) {
    ran = false;
    if (groups.empty() || !Enabled())
        return {processList.items, processList.Count(), cables, numCables, nullptr, 0};
    for (int g = 0; g < (int)groups.size(); ++g) {
        const bool fits = Fits(g);
        // A group that no longer fits runs its members one by one and the plan is marked stale, so
        // the engine hook plans again.
        groups[g]->SetScalar(!fits);
        if (fits)
            groups[g]->Gather();
        else
            groups[g]->GatherSlots();
        // ran records whether any group ran batched in this part.
        ran |= fits;
        if (!fits) stale.store(true, std::memory_order_relaxed);
    }
    gathered = true;
    return {steps.data(),       (int)steps.size(), routed.data(),
            (int)routed.size(), spans.data(),      (int)spans.size()};
}

void Planner::End() {
    // Skips groups that were never gathered, so an unbatched part writes no jacks back.
    if (!gathered) return;
    for (Group* g : groups) {
        if (g->Scalar())
            g->ScatterSlots();
        else
            g->Scatter();
    }
    gathered = false;
}

}  // namespace batch
