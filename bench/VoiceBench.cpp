// The first voice: the real-time factor of one voice at 48 kHz and what each of its modules
// costs per sample.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "BenchRack.h"
#include "engine/Decimator.h"
#include "framework/ModuleControls.h"

namespace {

void NoteOn(bench::BenchRack& rack, int note) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(e);
    e.midiData[0] = (char)0x90;
    e.midiData[1] = (char)note;
    e.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&e);
    rack.plugin->processEvents(&events);
}

// SA03 -> SD02 -> S310 -> S201 -> S404 (S500 on its CV) -> SA02 holding a note, at
// 48 kHz with the oversampling factor of the argument.
void BM_OneVoice(benchmark::State& state) {
    bench::BenchRack rack;
    rack.plugin->SetOversamplingFilter((int)state.range(1));
    rack.plugin->SetOversamplingFactor((int)state.range(0));
    SynEditor* e = rack.editor;
    auto add = [&](const char* name) { return e->Model().NewModule(name, "Dunmarrow", 0, 0); };
    Module* daw = add("SA03 MIDI/Sync From DAW");
    Module* cv = add("SD02 MIDI-CV/Sync");
    Module* vco = add("S310 VCO");
    Module* vcf = add("S201 VCF");
    Module* env = add("S500 ADSR");
    Module* vca = add("S404 VCA");
    Module* out = add("SA02 2 DAW");
    e->Model().Connect(bench::Jack(daw, 0), bench::Jack(cv, 2), 7);
    e->Model().Connect(bench::Jack(cv, 4), bench::Jack(vco, 0), 1);
    e->Model().Connect(bench::Jack(cv, 3), bench::Jack(env, 1), 1);
    e->Model().Connect(bench::Jack(vco, 6), bench::Jack(vcf, 0), 1);
    e->Model().Connect(bench::Jack(vcf, 4), bench::Jack(vca, 0), 1);
    e->Model().Connect(bench::Jack(env, 4), bench::Jack(vca, 2), 1);
    e->Model().Connect(bench::Jack(vca, 5), bench::Jack(out, 1), 1);
    e->Model().Connect(bench::Jack(vca, 5), bench::Jack(out, 0), 1);
    bench::SetControl(env, 3, 1.f);
    bench::SetControl(vca, 2, 1.f);
    NoteOn(rack, 57);
    for (auto _ : state) rack.Block();
    state.counters["realtime_factor"] = bench::RealtimeFactor(state, rack.frames);
    state.counters["ns_per_sample"] = bench::PerUnit(state, rack.frames);
    // What the FIR's own work per host sample (as BM_FirDecimation measures it, with this
    // plug-in's filter) is of the voice's cost, in percent.
    const decimation::Decimator& d = rack.plugin->Decimation();
    if (d.Taps() > 0 && d.Factor() > 1) {
        std::vector<float> frames(2 * decimation::kHistoryFrames, 0.25f);
        const int calls = 20000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) bench::FirWork(d.Split(), d.Kernel(), frames.data());
        const double firNs =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count() /
            calls;
        state.counters["fir_ns"] = firNs;
        // A rate counter divides by the loop's time: fir_ns x samples / time = fir_ns / ns per
        // sample (shown with the rate's "/s").
        state.counters["fir_percent"] =
            benchmark::Counter(100.0 * firNs * 1e-9 * (double)state.iterations() * rack.frames,
                               benchmark::Counter::kIsRate);
    }
}
BENCHMARK(BM_OneVoice)->Apply(bench::FactorsAndFilters);

// One module with every output connected to a sink and every input fed a constant, so the
// figure is the module's own ProcessSample plus one engine call and its cable copies.
struct ModuleCase {
    const char* name;
    std::vector<float> inputs;  // constants for its ordinary inputs, in jack order
    std::vector<std::pair<int, float>> controls;
};

const ModuleCase kCases[] = {
    {"S310 VCO", {0.05f, 0, 0, 0, 0, 0}, {}},          // all four waves
    {"S201 VCF", {0.3f, 0, 0.2f, 0.1f}, {{4, 0.7f}}},  // resonant
    {"S500 ADSR", {0, 1.f, 0}, {{2, 0.5f}, {3, 0.5f}}},
    {"S404 VCA", {0.3f, -0.2f, 0.5f, 0.1f}, {{2, 1.f}}},
    {"S101 Mixer", {0.1f, 0.2f, 0.3f, 0.4f}, {}},
    {"SD02 MIDI-CV/Sync", {}, {}},
    {"SA03 MIDI/Sync From DAW", {}, {}},
};

void BM_Module(benchmark::State& state) {
    const ModuleCase& c = kCases[state.range(0)];
    state.SetLabel(c.name);
    bench::BenchRack rack;
    SynEditor* e = rack.editor;
    Module* m = e->Model().NewModule(c.name, "Dunmarrow", 0, 0);
    auto* sink = rack.Insert(new bench::CopyModule(e, 8));
    size_t fed = 0;
    int sunk = 0;
    for (int j = 0; PatchPoint* jack = bench::Jack(m, j); ++j) {
        if (jack->signalClass != PatchPoint::kSignal) continue;
        if (jack->kind == PatchPoint::kInput) {
            if (fed < c.inputs.size() && c.inputs[fed] != 0.f) {
                auto* hold = rack.Insert(new bench::CopyModule(e, 0));
                hold->output->out = c.inputs[fed];
                e->Model().Connect(hold->output, jack, 1);
            }
            ++fed;
        } else {
            e->Model().Connect(jack, sink->inputs[sunk++], 1);
        }
    }
    for (auto [index, value] : c.controls) bench::SetControl(m, index, value);
    for (auto _ : state) rack.Block();
    state.counters["ns_per_sample"] = bench::PerUnit(state, rack.frames);
}
BENCHMARK(BM_Module)->DenseRange(0, (int)(sizeof(kCases) / sizeof(kCases[0])) - 1);

// The same setup around a module that does nothing: the engine's share of the figures above.
void BM_ModuleBaseline(benchmark::State& state) {
    bench::BenchRack rack;
    SynEditor* e = rack.editor;
    auto* idle = rack.Insert(new bench::CopyModule(e, 1));
    auto* sink = rack.Insert(new bench::CopyModule(e, 8));
    for (int i = 0; i < 4; ++i) e->Model().Connect(idle->output, sink->inputs[i], 1);
    for (auto _ : state) rack.Block();
    state.counters["ns_per_sample"] = bench::PerUnit(state, rack.frames);
}
BENCHMARK(BM_ModuleBaseline);

}  // namespace
