// Decimation: the FIR kernel's throughput, and what oversampling costs a rack.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchRack.h"
#include "engine/Decimator.h"

namespace {

// One host sample's FIR over both channels at a factor: the part over earlier frames and the one
// over the host sample's own frames (the newest one's product aside). Counted as the N-tap filter's
// 2N multiply-adds (the plan does fewer: the folded kernel halves them, the half-band line at 2X
// skips the zero taps).
void BM_FirDecimation(benchmark::State& state) {
    const int taps = (int)state.range(0), factor = (int)state.range(1);
    auto split = std::make_unique<decimation::FirSplit>();
    std::vector<float> kernel(decimation::kKernelSize);
    std::vector<float> frames(2 * decimation::kHistoryFrames, 0.25f);
    decimation::DesignKernel(kernel.data(), taps, 1.f / (2.f * (float)factor));
    decimation::PlanSplit(*split, kernel.data(), taps, factor);
    for (auto _ : state) bench::FirWork(*split, kernel.data(), frames.data());
    state.counters["mul_adds_per_ns"] = benchmark::Counter(
        (double)state.iterations() * 2.0 * taps * 1e-9, benchmark::Counter::kIsRate);
    state.counters["avx2"] = decimation::HasFastPath() ? 1 : 0;
}
BENCHMARK(BM_FirDecimation)
    ->ArgNames({"taps", "factor"})
    ->Args({51, 2})
    ->Args({101, 4})
    ->Args({401, 16})
    ->Args({1001, 2})
    ->Args({1001, 16})
    ->Args({3201, 128})
    ->Args({6401, 256})
    ->Args({12801, 2})
    ->Args({12801, 256});

// The host modules' rack (input through, clock out) at a factor with the automatic FIR, or the
// IIR: real-time factor at 48 kHz.
void BM_DawRackOversampled(benchmark::State& state) {
    bench::BenchRack rack;
    SynEditor* e = rack.editor;
    bench::ThroughRack(e);
    e->Model().SetOversamplingFilter((int)state.range(1));
    e->Model().SetOversamplingFactor((int)state.range(0));
    for (auto _ : state) rack.Block();
    state.counters["realtime_factor"] = bench::RealtimeFactor(state, rack.frames);
}
BENCHMARK(BM_DawRackOversampled)
    ->ArgNames({"factor", "filter"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({4, 1})
    ->Args({16, 1})
    ->Args({256, 1})
    ->Args({4, 0})
    ->Args({256, 0});

// An empty rack at a factor: the sub-step loop and the decimation alone, the part oversampling
// adds on top of what the modules cost.
void BM_DecimationOnly(benchmark::State& state) {
    bench::BenchRack rack;
    rack.editor->Model().SetOversamplingFilter((int)state.range(1));
    rack.editor->Model().SetOversamplingFactor((int)state.range(0));
    for (auto _ : state) rack.Block();
    state.counters["ns_per_host_sample"] = bench::PerUnit(state, rack.frames);
}
BENCHMARK(BM_DecimationOnly)->Apply(bench::FactorsAndFilters);

}  // namespace
