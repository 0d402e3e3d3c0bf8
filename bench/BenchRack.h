// An in-process plug-in for benchmarks, with the smallest modules the engine can run, so the
// figures show what the engine itself costs.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "PolyRack.h"
#include "editor/SynEditor.h"
#include "engine/Decimator.h"
#include "engine/Kovatine.h"
#include "framework/ModuleControls.h"
#include "framework/SharedResources.h"

namespace bench {

VstIntPtr VSTCALL HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float);

// A module with `inputs` input jacks and one output; ProcessSample copies input 0.
class CopyModule : public Module {
public:
    CopyModule(SynEditor* editor, int inputs);
    void ProcessSample() override { output->out = first->in; }
    PatchPoint* first = nullptr;
    PatchPoint* output = nullptr;
    std::vector<PatchPoint*> inputs;
};

// A module that does nothing per sample.
class IdleModule : public Module {
public:
    explicit IdleModule(SynEditor* editor)
        : Module(CRect(0, 0, 12, 291), editor->getFrame(), nullptr, &editor->Services()) {}
    void ProcessSample() override {}
};

// Counters every benchmark reports: cost per unit (sample, module-sample, cable-sample) and
// how many times faster than real time a block runs.
inline benchmark::Counter PerUnit(const benchmark::State& state, double unitsPerIteration) {
    return benchmark::Counter((double)state.iterations() * unitsPerIteration,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
inline benchmark::Counter RealtimeFactor(const benchmark::State& state, int frames,
                                         double rate = 48000.0) {
    return benchmark::Counter((double)state.iterations() * frames / rate,
                              benchmark::Counter::kIsRate);
}
// Oversampling factors with the automatic FIR, and two with the IIR.
inline void FactorsAndFilters(benchmark::internal::Benchmark* b) {
    b->ArgNames({"factor", "filter"});
    for (int factor : {1, 2, 4, 16, 256}) b->Args({factor, 1});
    b->Args({2, 0});
    b->Args({16, 0});
}

// One host sample's FIR work over `frames`, its stores aside: the part over earlier frames and,
// with one line, the host sample's own frames (the newest one's product aside).
inline void FirWork(const decimation::FirSplit& split, const float* kernel, const float* frames) {
    decimation::Pair p = decimation::PastSum2(split, kernel, frames);
    benchmark::DoNotOptimize(p);
    if (split.earlierSteps > 0) {
        decimation::Pair q = decimation::AddEarlierSteps(split, frames, {});
        benchmark::DoNotOptimize(q);
    }
}

// The n-th jack of a module, in panel order.
inline PatchPoint* Jack(Module* m, int n) {
    return RackModel::JackOf(m, n);
}

// Sets a saved control as a loaded patch would: value, no glide, the module told.
inline void SetControl(Module* m, int savedIndex, float v) {
    polyrack::Set(m, savedIndex, v);
}

// SA01 -> SA02 on both channels: the host's input straight to its output. Returns the SA02.
inline Module* ThroughRack(SynEditor* e) {
    Module* in = e->Model().NewModule("SA01 2 From DAW", "Dunmarrow", 0, 0);
    Module* out = e->Model().NewModule("SA02 2 DAW", "Dunmarrow", 48, 0);
    e->Model().Connect(RackModel::JackOf(in, 0), RackModel::JackOf(out, 0), 1);
    e->Model().Connect(RackModel::JackOf(in, 1), RackModel::JackOf(out, 1), 1);
    return out;
}

class BenchRack {
public:
    BenchRack(float rate = 48000, int block = 512);
    ~BenchRack();
    template <class M>
    M* Insert(M* m) {
        editor->Model().InsertModule(m, 0, 0, false);
        return m;
    }
    void Block() { plugin->processReplacing(in, out, frames); }

    Kovatine* plugin;
    SynEditor* editor;
    int frames;
    std::vector<float> l, r, oL, oR;
    float* in[2];
    float* out[2];
};

}  // namespace bench
