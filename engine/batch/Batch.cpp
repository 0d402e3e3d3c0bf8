#include "engine/batch/Batch.h"

#include <atomic>
#include <typeindex>
#include <typeinfo>

#include "editor/ModuleList.h"
#include "engine/batch/MixerKernel.h"
#include "engine/batch/OscKernel.h"
#include "engine/batch/VcaKernel.h"
#include "framework/PatchPoint.h"
#include "modules/amplifiers/S404VCA.h"
#include "modules/mixers/S101Mixer.h"
#include "modules/sources/S304VCO.h"

namespace batch {

namespace {

// A kernel joins this table with its module class; see CONTRIBUTING.md.
struct Row {
    const std::type_info& type;
    const Kernel& kernel;
};
const Row kKernels[] = {
    {typeid(S101Mixer), kMixerKernel},
    {typeid(S404VCA), kVcaKernel},
    {typeid(S304VCO), kTwoSawKernel},
};

std::atomic<bool> enabled{true};
// -1: not forced; otherwise a Path.
std::atomic<int> forced{-1};

}  // namespace

bool CpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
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
    return enabled.load(std::memory_order_relaxed) &&
           (CpuHasAvx2() || forced.load(std::memory_order_relaxed) >= 0);
}

Group::Group(std::vector<Module*> members)
    : Module(CRect(0, 0, 1, 1), nullptr, nullptr, nullptr), lanes(std::move(members)) {
    oversampled = lanes.front()->oversampled;
}

void Group::BindInput(PatchPoint* jack, float* slot) {
    inputs.push_back({&jack->in, slot});
}

void Group::BindOutput(PatchPoint* jack, float* slot) {
    outputs.push_back({&jack->out, slot});
}

void Group::Gather() {
    for (const Binding& b : inputs) *b.slot = *b.jackValue;
    for (const Binding& b : outputs) *b.slot = *b.jackValue;
}

void Group::Scatter() {
    // Unrouted, the cables have fed the jacks since the last step read them.
    if (routed)
        for (const Binding& b : inputs) *b.jackValue = *b.slot;
    for (const Binding& b : outputs) *b.jackValue = *b.slot;
}

void Group::ProcessSample() {
    if (!routed)
        for (const Binding& b : inputs) *b.slot = *b.jackValue;
    Step();
    if (!routed)
        for (const Binding& b : outputs) *b.jackValue = *b.slot;
}

float* Group::SlotOf(const float* jackValue) const {
    for (const Binding& b : inputs)
        if (b.jackValue == jackValue) return b.slot;
    for (const Binding& b : outputs)
        if (b.jackValue == jackValue) return b.slot;
    return nullptr;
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
    gathered = false;
}

void Planner::Plan(const ModuleList& processList, const Kernel* (*kernelOf)(Module*)) {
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
    for (int i = 0; i < n; ++i) {
        Module* m = processList[i];
        const Kernel* kernel = kernelOf(m);
        if (!kernel) continue;
        const int settings = kernel->settingsClass(m);
        if (settings < 0) continue;
        int found = -1;
        for (int c = 0; c < (int)candidates.size() && found < 0; ++c) {
            const Candidate& k = candidates[c];
            // An ordered kernel's lanes must follow one another in the list.
            if (k.key.kernel == kernel && k.key.settingsClass == settings &&
                k.oversampled == m->oversampled && (!kernel->ordered || k.last == i - 1))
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
        if ((int)candidates[c].lanes.size() < candidates[c].key.kernel->minLanes) continue;
        groupOf[c] = candidates[c].key.kernel->create(candidates[c].lanes);
        groups.push_back(groupOf[c]);
        keys.push_back(candidates[c].key);
    }
    if (groups.empty()) return;
    steps.reserve((size_t)n);
    for (int i = 0; i < n; ++i) {
        const int c = candidateOf[i];
        if (c < 0 || !groupOf[c]) {
            steps.push_back(processList[i]);
        } else if (groupOf[c]->Lanes().front() == processList[i]) {
            steps.push_back(groupOf[c]);
        }
    }
}

bool Planner::Fits() const {
    for (size_t g = 0; g < groups.size(); ++g)
        for (Module* m : groups[g]->Lanes())
            if (m->processIndex == -1 || m->oversampled != groups[g]->oversampled ||
                keys[g].kernel->settingsClass(m) != keys[g].settingsClass)
                return false;
    return true;
}

Module* const* Planner::Begin(const ModuleList& processList, int& count) {
    ran = !groups.empty() && Enabled() && Fits();
    if (!ran) {
        count = processList.Count();
        return processList.items;
    }
    for (Group* g : groups) g->Gather();
    gathered = true;
    count = (int)steps.size();
    return steps.data();
}

void Planner::End() {
    if (!gathered) return;
    for (Group* g : groups) g->Scatter();
    gathered = false;
}

}  // namespace batch
