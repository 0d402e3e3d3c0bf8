// The filters: what each costs per sample at 48 kHz with every output connected, a saw on its
// audio input and constants on its CV inputs, in its most expensive settings.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchRack.h"
#include "framework/ModuleControls.h"

namespace {

// A 110 Hz saw between -0.5 and 0.5: a signal that keeps every filter busy.
class SawModule : public Module {
public:
    explicit SawModule(SynEditor* editor)
        : Module(CRect(0, 0, 12, 291), editor->getFrame(), nullptr, &editor->Services()) {
        listener = editor;
        output = AddOutput(6, 100, "Out");
    }
    void ProcessSample() override {
        phase += 110.f / 48000.f;
        if (phase >= 0.5f) phase -= 1.f;
        output->out = phase;
    }
    PatchPoint* output;
    float phase = 0;
};

struct FilterCase {
    const char* label;
    const char* name;
    std::vector<float> cvs;  // constants for the inputs after the audio input, in jack order
    std::vector<std::pair<int, float>> controls;
};

const FilterCase kCases[] = {
    {"S202 HP", "S202 HP/Low Shelf VCF", {0.1f, 0.2f, 0.1f}, {{4, 0.8f}}},
    {"S202 LS", "S202 HP/Low Shelf VCF", {0.1f, 0.2f, 0.1f}, {{10, 1.f}, {3, 0.7f}}},
    {"S205", "S205 Low Pass Gate", {0.1f, 0.2f, 0.1f}, {{4, 0.7f}, {3, 0.3f}}},
    {"S206 Cas", "S206 Pole Separation LP VCF", {0.1f, 0.1f}, {{2, 0.3f}, {3, 0.3f}}},
    // 24 dB, all four outputs, the cutoff swept by the triangle every sample.
    {"S212 24db", "S212 VCF", {0.1f, 0.3f, 0.2f, 0.2f}, {{2, 0.5f}, {5, 0.5f}, {15, 1.f}}},
    {"S212 12db", "S212 VCF", {0.1f, 0.3f, 0.2f, 0.2f}, {{2, 0.5f}, {5, 0.5f}}},
    // 36 dB chains, the fold on, a second input.
    {"S213 36db", "S213 Morphing VCF", {0.1f, 0.2f, 0.1f, 0.2f, 0.1f}, {{17, 1.f}, {18, 1.f}}},
    {"S223", "S223 Dual Tap Comb Filter", {0.1f, 0.2f, 0.5f}, {{2, 0.3f}}},
    {"S224 4 lines", "S224 Allpass Diffusion Filter", {0.1f, 0.f}, {}},
    {"S224 12 random", "S224 Allpass Diffusion Filter", {0.1f, 0.f}, {{3, 1.f}, {9, 1.f}}},
    {"S225 Soft", "S225 Allpass Phase Shifter", {0.1f, 0.1f, 0.1f}, {}},
    {"S225 Hard", "S225 Allpass Phase Shifter", {0.1f, 0.1f, 0.1f}, {{10, 1.f}}},
};

void BM_Filter(benchmark::State& state) {
    const FilterCase& c = kCases[state.range(0)];
    state.SetLabel(c.label);
    bench::BenchRack rack;
    SynEditor* e = rack.editor;
    Module* m = e->Model().NewModule(c.name, "Dunmarrow", 0, 0);
    auto* saw = rack.Insert(new SawModule(e));
    auto* sink = rack.Insert(new bench::CopyModule(e, 8));
    size_t fed = 0;
    int sunk = 0;
    bool audio = true;
    for (int j = 0; PatchPoint* jack = bench::Jack(m, j); ++j) {
        if (jack->kind == PatchPoint::kInput) {
            if (audio) {
                // The first input, and S213's second one, take the saw.
                e->Model().Connect(saw->output, jack, 1);
                audio = false;
            } else if (fed < c.cvs.size() && c.cvs[fed] != 0.f) {
                auto* hold = rack.Insert(new bench::CopyModule(e, 0));
                hold->output->out = c.cvs[fed++];
                e->Model().Connect(hold->output, jack, 1);
            } else if (fed < c.cvs.size()) {
                ++fed;
            } else {
                e->Model().Connect(saw->output, jack, 1);
            }
        } else {
            e->Model().Connect(jack, sink->inputs[sunk++], 1);
        }
    }
    for (auto [index, value] : c.controls) bench::SetControl(m, index, value);
    for (auto _ : state) rack.Block();
    state.counters["ns_per_sample"] = bench::PerUnit(state, rack.frames);
}
BENCHMARK(BM_Filter)->DenseRange(0, (int)(sizeof(kCases) / sizeof(kCases[0])) - 1);

// The same setup around a module that only copies: the engine's and the saw's share.
void BM_FilterBaseline(benchmark::State& state) {
    bench::BenchRack rack;
    SynEditor* e = rack.editor;
    auto* saw = rack.Insert(new SawModule(e));
    auto* copy = rack.Insert(new bench::CopyModule(e, 4));
    auto* sink = rack.Insert(new bench::CopyModule(e, 8));
    e->Model().Connect(saw->output, copy->inputs[0], 1);
    for (int i = 1; i < 4; ++i) {
        auto* hold = rack.Insert(new bench::CopyModule(e, 0));
        hold->output->out = 0.1f;
        e->Model().Connect(hold->output, copy->inputs[i], 1);
    }
    for (int i = 0; i < 4; ++i) e->Model().Connect(copy->output, sink->inputs[i], 1);
    for (auto _ : state) rack.Block();
    state.counters["ns_per_sample"] = bench::PerUnit(state, rack.frames);
}
BENCHMARK(BM_FilterBaseline);

}  // namespace
