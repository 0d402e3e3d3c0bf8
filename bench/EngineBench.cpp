// The bare engine: what one active module and one cable cost per sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "BenchRack.h"

namespace {

// N always-on modules that compute nothing and have no cables: the engine's own cost of one
// active module, a virtual ProcessSample per sample.
void BM_EngineModules(benchmark::State& state) {
    bench::BenchRack rack;
    const int n = (int)state.range(0);
    for (int i = 0; i < n; ++i)
        rack.editor->Model().SetAlwaysOn(rack.Insert(new bench::IdleModule(rack.editor)), true);
    for (auto _ : state) rack.Block();
    state.SetItemsProcessed(state.iterations() * rack.frames * n);
    state.counters["ns_per_module_sample"] = bench::PerUnit(state, rack.frames * n);
}
BENCHMARK(BM_EngineModules)->Arg(10)->Arg(100)->Arg(300)->Arg(1000);

// A chain of N modules joined by N - 1 cables: modules and cables together.
void BM_EngineChain(benchmark::State& state) {
    bench::BenchRack rack;
    const int n = (int)state.range(0);
    bench::CopyModule* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        auto* m = rack.Insert(new bench::CopyModule(rack.editor, 1));
        if (prev) rack.editor->Model().Connect(prev->output, m->first, 1);
        prev = m;
    }
    for (auto _ : state) rack.Block();
    state.SetItemsProcessed(state.iterations() * rack.frames * n);
    state.counters["ns_per_module_sample"] = bench::PerUnit(state, rack.frames * n);
}
BENCHMARK(BM_EngineChain)->Arg(10)->Arg(100)->Arg(300)->Arg(1000);

// C cables fanned out from one output over modules with 100 inputs each: the cable copies
// dominate; the per-cable figure includes the few module calls.
void BM_EngineCables(benchmark::State& state) {
    bench::BenchRack rack;
    const int cables = (int)state.range(0);
    auto* source = rack.Insert(new bench::CopyModule(rack.editor, 0));
    int made = 0;
    while (made < cables) {
        auto* sink = rack.Insert(new bench::CopyModule(rack.editor, 100));
        for (int i = 0; i < 100 && made < cables; ++i, ++made)
            rack.editor->Model().Connect(source->output, sink->inputs[i], 1);
    }
    for (auto _ : state) rack.Block();
    state.counters["modules"] = rack.editor->Model().processList.Count();
    state.counters["ns_per_cable_sample"] = bench::PerUnit(state, rack.frames * cables);
}
BENCHMARK(BM_EngineCables)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000);

// C cables as a patched rack has them: 100 modules of 10 inputs each, every input fed from
// another module's output, the cables made in a shuffled order, so consecutive copies touch
// jacks far apart in memory.
void BM_EngineCablesShuffled(benchmark::State& state) {
    bench::BenchRack rack;
    const int cables = (int)state.range(0);
    std::vector<bench::CopyModule*> modules;
    for (int i = 0; i < (cables + 9) / 10; ++i)
        modules.push_back(rack.Insert(new bench::CopyModule(rack.editor, 10)));
    std::vector<int> order((size_t)cables);
    for (int i = 0; i < cables; ++i) order[(size_t)i] = i;
    uint32_t seed = 12345;
    for (int i = cables - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(order[(size_t)i], order[(size_t)(seed % (uint32_t)(i + 1))]);
    }
    const int n = (int)modules.size();
    for (int c : order)
        rack.editor->Model().Connect(modules[(size_t)((c / 10 + 1) % n)]->output,
                                     modules[(size_t)(c / 10)]->inputs[(size_t)(c % 10)], 1);
    for (auto _ : state) rack.Block();
    state.counters["ns_per_cable_sample"] = bench::PerUnit(state, rack.frames * cables);
}
BENCHMARK(BM_EngineCablesShuffled)->Arg(100)->Arg(1000);

// An empty rack: the fixed cost of a block (lock, denormal mode, clearing the outputs).
void BM_EngineEmptyBlock(benchmark::State& state) {
    bench::BenchRack rack;
    for (auto _ : state) rack.Block();
    state.SetItemsProcessed(state.iterations() * rack.frames);
}
BENCHMARK(BM_EngineEmptyBlock);

// The host audio modules as users patch them: SA01 -> SA02 and SA04 -> SA05.
void BM_DawRack(benchmark::State& state) {
    bench::BenchRack rack;
    SynEditor* e = rack.editor;
    Module* in = e->Model().NewModule("SA01 2 From DAW", "Dunmarrow", 0, 0);
    Module* out = e->Model().NewModule("SA02 2 DAW", "Dunmarrow", 48, 0);
    Module* clock = e->Model().NewModule("SA04 Tempo From DAW", "Dunmarrow", 96, 0);
    Module* amp = e->Model().NewModule("SA05 2 DAW 12db Amplifier", "Dunmarrow", 144, 0);
    e->Model().Connect(RackModel::JackOf(in, 0), RackModel::JackOf(out, 0), 1);
    e->Model().Connect(RackModel::JackOf(in, 1), RackModel::JackOf(out, 1), 1);
    e->Model().Connect(RackModel::JackOf(clock, 1), RackModel::JackOf(amp, 1), 1);
    for (auto _ : state) rack.Block();
    state.SetItemsProcessed(state.iterations() * rack.frames);
    state.counters["realtime_factor"] = bench::RealtimeFactor(state, rack.frames);
}
BENCHMARK(BM_DawRack);

// The same rack with both level knobs bound to CCs and N controller moves spread over every
// block: what splitting the block at the moves costs.
void BM_DawRackLearnedMoves(benchmark::State& state) {
    bench::BenchRack rack;
    Module* out = bench::ThroughRack(rack.editor);
    MidiLearn& learn = rack.editor->Model().Learn();
    learn.Bind({RackModel::SavedControlOf(out, 0)->getTag(), 0, 7});
    learn.Bind({RackModel::SavedControlOf(out, 2)->getTag(), 0, 8});
    const int moves = (int)state.range(0);
    std::vector<VstMidiEvent> events((size_t)moves);
    std::vector<VstEvent*> pointers(2 + (size_t)moves);
    auto* block = reinterpret_cast<VstEvents*>(pointers.data());
    block->numEvents = moves;
    for (int i = 0; i < moves; ++i) {
        VstMidiEvent& m = events[(size_t)i];
        m.type = kVstMidiType;
        m.byteSize = sizeof(m);
        m.deltaFrames = i * rack.frames / std::max(moves, 1);
        m.midiData[0] = (char)0xb0;
        m.midiData[1] = (char)(7 + i % 2);
        m.midiData[2] = (char)(i % 128);
        block->events[i] = reinterpret_cast<VstEvent*>(&m);
    }
    for (auto _ : state) {
        if (moves) rack.plugin->processEvents(block);
        rack.Block();
    }
    state.SetItemsProcessed(state.iterations() * rack.frames);
    state.counters["realtime_factor"] = bench::RealtimeFactor(state, rack.frames);
}
BENCHMARK(BM_DawRackLearnedMoves)->Arg(0)->Arg(8)->Arg(64);

}  // namespace
