// What each sound source costs per sample at 48 kHz, every output connected.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchRack.h"
#include "framework/ModuleControls.h"

namespace {

struct SourceCase {
    const char* name;
    std::vector<std::pair<int, float>> inputs;  // (jack number, constant)
    std::vector<std::pair<int, float>> controls;
};

// S321: every operator runs and modulates (amount knobs on the matrix diagonal and beside it,
// two cells through their CV inputs), operators 5 and 6 with linear FM.
const SourceCase kSources[] = {
    {"S304 VCO", {{0, 0.1f}, {1, 0.2f}}, {{0, 0.3f}}},
    {"S303 Noise", {}, {{0, 0.8f}}},
    {"S302 Dual Sub/Sin VCO", {{0, -0.1f}}, {{0, 0.4f}}},
    {"S321 FM/PM VCO",
     {{0, 0.05f}, {1, 0.1f}, {2, 0.2f}, {3, -0.3f}, {11, 0.5f}, {20, 0.5f}},
     {{2, 0.3f},
      {3, 0.3f},
      {16, 0.2f},
      {21, 0.1f},
      {26, 0.2f},
      {31, 0.1f},
      {36, 0.05f},
      {37, 0.05f},
      {40, 0.5f},
      {49, 0.5f},
      {65, 0.5f},
      {66, 0.5f},
      {67, 0.5f},
      {68, 0.5f},
      {69, 0.5f}}},
};

void BM_Source(benchmark::State& state) {
    const SourceCase& c = kSources[state.range(0)];
    state.SetLabel(c.name);
    bench::BenchRack rack;
    SynEditor* e = rack.editor;
    Module* m = e->Model().NewModule(c.name, "Dunmarrow", 0, 0);
    auto* sink = rack.Insert(new bench::CopyModule(e, 8));
    int sunk = 0;
    for (int j = 0; PatchPoint* jack = bench::Jack(m, j); ++j)
        if (jack->kind == PatchPoint::kOutput) e->Model().Connect(jack, sink->inputs[sunk++], 1);
    for (auto [jack, value] : c.inputs) {
        auto* hold = rack.Insert(new bench::CopyModule(e, 0));
        hold->output->out = value;
        e->Model().Connect(hold->output, bench::Jack(m, jack), 1);
    }
    for (auto [index, value] : c.controls) bench::SetControl(m, index, value);
    for (auto _ : state) rack.Block();
    state.counters["ns_per_sample"] = bench::PerUnit(state, rack.frames);
}
BENCHMARK(BM_Source)->DenseRange(0, (int)(sizeof(kSources) / sizeof(kSources[0])) - 1);

}  // namespace
