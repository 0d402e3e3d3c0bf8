// Per-sample cost as patches have it: the polyphonic rack with its cutoffs swept at audio rate,
// and every built module twice, its inputs held still and its inputs all moving at audio rate.
// Coefficient caches hide the cost of a module in the first case, not in the second.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchRack.h"
#include "PolyRack.h"
#include "engine/batch/Batch.h"

namespace {

// Args: voices; batching 0 off, 1 on with the baseline lane path, 2 on with AVX2 (skipped on
// machines without it). Side by side, so one run compares them.
// `notes`: an envelope per voice on its VCA's gain (polyrack::AddEnvelopes).
void PolyRack(benchmark::State& state, bool notes,
              const polyrack::Oscillator& oscillator = polyrack::kTwoSaws) {
    const int voices = (int)state.range(0);
    const int batching = (int)state.range(1);
    if (batching == 2 && !batch::CpuHasAvx2()) {
        state.SkipWithError("no AVX2 on this machine");
        return;
    }
    batch::SetEnabled(batching != 0);
    batch::ForcePath(batching == 2 ? batch::Path::kAvx2 : batch::Path::kBaseline);
    bench::BenchRack rack;
    RackModel& model = rack.editor->Model();
    const std::vector<Module*> made = polyrack::Build(model, voices, oscillator);
    if (made.empty() || (notes && polyrack::AddEnvelopes(model, made, voices).empty())) {
        state.SkipWithError("cannot build the rack");
    } else {
        for (auto _ : state) rack.Block();
        state.counters["ns_per_voice_sample"] = bench::PerUnit(state, (double)rack.frames * voices);
        state.counters["realtime_factor"] = bench::RealtimeFactor(state, rack.frames);
    }
    batch::SetEnabled(true);
    batch::ClearForcedPath();
}
void BM_PolyRack(benchmark::State& state) {
    PolyRack(state, false);
}
BENCHMARK(BM_PolyRack)
    ->ArgNames({"voices", "batching"})
    ->ArgsProduct({{1, 2, 4, 8, 16}, {0, 1, 2}});
void BM_PolyRackNotes(benchmark::State& state) {
    PolyRack(state, true);
}
BENCHMARK(BM_PolyRackNotes)
    ->ArgNames({"voices", "batching"})
    ->ArgsProduct({{1, 2, 4, 8, 16}, {0, 1, 2}});
// The same rack on the band-limited oscillator.
void BM_BlepPolyRack(benchmark::State& state) {
    PolyRack(state, false, polyrack::kBlepSaw);
}
BENCHMARK(BM_BlepPolyRack)
    ->ArgNames({"voices", "batching"})
    ->ArgsProduct({{1, 2, 4, 8, 16}, {0, 1, 2}});

// A 48-sample triangle between -1 and 1 and a still copy of its first value, so a module sees
// the same range either way.
class CvSource : public Module {
public:
    CvSource(SynEditor* editor, bool moving)
        : Module(CRect(0, 0, 12, 291), editor->getFrame(), nullptr, &editor->Services()),
          moving(moving) {
        listener = editor;
        output = AddOutput(6, 100, "Out");
    }
    void ProcessSample() override {
        if (!moving) return;
        n = n + 1 < 48 ? n + 1 : 0;
        output->out = n < 24 ? n / 12.f - 1.f : 3.f - n / 12.f;
    }
    PatchPoint* output;
    bool moving;
    int n = 0;
};

// One copy of the catalogue's module `index`, every signal input cabled to the source, every
// output to a sink.
void BM_ModuleCv(benchmark::State& state, int index, bool moving) {
    const catalogue::Entry& entry = catalogue::At(index);
    bench::BenchRack rack;
    SynEditor* e = rack.editor;
    Module* m = e->Model().NewModule(entry.name, catalogue::kVendor, 0, 0);
    if (!m) {
        state.SkipWithError("cannot build the module");
        return;
    }
    auto* source = rack.Insert(new CvSource(e, moving));
    source->output->out = moving ? -1.f : 0.3f;
    int outputs = 0;
    for (int j = 0; PatchPoint* jack = bench::Jack(m, j); ++j)
        outputs += jack->kind == PatchPoint::kOutput;
    auto* sink = rack.Insert(new bench::CopyModule(e, outputs > 0 ? outputs : 1));
    int sunk = 0;
    for (int j = 0; PatchPoint* jack = bench::Jack(m, j); ++j) {
        if (jack->kind == PatchPoint::kOutput)
            e->Model().Connect(jack, sink->inputs[sunk++], 1);
        else if (jack->signalClass == PatchPoint::kSignal)
            e->Model().Connect(source->output, jack, 1);
    }
    for (auto _ : state) rack.Block();
    state.counters["ns_per_sample"] = bench::PerUnit(state, rack.frames);
}

// Every built module, still and moving next to each other.
const bool kRegistered = [] {
    for (int i = 0; i < catalogue::Count(); ++i) {
        const catalogue::Entry& entry = catalogue::At(i);
        if (!entry.create) continue;
        for (bool moving : {false, true}) {
            const std::string name =
                std::string("BM_ModuleCv/") + entry.className + (moving ? "/moving" : "/still");
            benchmark::RegisterBenchmark(name.c_str(), BM_ModuleCv, i, moving);
        }
    }
    return true;
}();

}  // namespace
