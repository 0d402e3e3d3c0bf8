// The polyphonic rack that the per-sample benchmarks measure and a render test pins: per voice
// an S304 (two saws) into an S201 whose cutoff an S515 sweeps at audio rate through S404's
// second channel, the filter through S404's first channel; the voices summed by a tree of
// S101 mixers into SA02. Each voice has its own pitch and sweep rate.
#pragma once

#include <vector>

#include "editor/RackModel.h"
#include "framework/Catalogue.h"
#include "framework/ModuleControls.h"
#include "modules/modulators/S500ADSR.h"
#include "modules/sources/S310VCO.h"

namespace polyrack {

// Sets a saved control as a loaded patch would: value, no glide, the module told.
inline void Set(Module* m, CControl* c, float v);
inline void Set(Module* m, int savedIndex, float v) {
    if (CControl* c = RackModel::SavedControlOf(m, savedIndex)) Set(m, c, v);
}

// Any control, the same way.
inline void Set(Module* m, CControl* c, float v) {
    c->setValue(v);
    if (c->isTypeOf("ModuleKnob")) static_cast<ModuleKnob*>(c)->Settle();
    m->ValueChanged(c);
}

// A voice's oscillator: its name, how to set its tune, and its saw output.
struct Oscillator {
    const char* name;
    void (*tune)(Module* vco, float v);
    PatchPoint* (*saw)(Module* vco);
};
inline const Oscillator kTwoSaws = {"S304 VCO", [](Module* m, float v) { Set(m, 1, v); },
                                    [](Module* m) { return RackModel::JackOf(m, 3); }};
// The band-limited oscillator of the one-voice rack.
inline const Oscillator kBlepSaw = {
    "S310 VCO", [](Module* m, float v) { Set(m, static_cast<S310VCO*>(m)->tune, v); },
    [](Module* m) { return static_cast<S310VCO*>(m)->sawOut; }};

// Builds `voices` voices and their mixer tree; returns the modules made (null on failure).
inline std::vector<Module*> Build(RackModel& model, int voices,
                                  const Oscillator& oscillator = kTwoSaws) {
    std::vector<Module*> made;
    auto add = [&](const char* name) {
        Module* m = model.NewModule(name, catalogue::kVendor, 0, 0);
        made.push_back(m);
        return m;
    };
    auto jack = [](Module* m, int n) { return RackModel::JackOf(m, n); };
    std::vector<PatchPoint*> sums;
    for (int v = 0; v < voices; ++v) {
        Module* vco = add(oscillator.name);
        Module* vcf = add("S201 VCF");
        Module* lfo = add("S515 VCLFO");
        Module* vca = add("S404 VCA");
        if (!vco || !vcf || !lfo || !vca) return {};
        oscillator.tune(vco, 0.3f + 0.02f * (float)v);
        Set(vcf, 1, 0.35f);                                   // cutoff
        Set(vcf, 4, 0.6f);                                    // resonance
        Set(lfo, 0, 0.35f + 0.03f * (float)v);                // rate
        Set(lfo, 3, 2.f / 6.f);                               // sine
        Set(lfo, 9, 0.f);                                     // high range: audio rate
        Set(vca, 0, 0.8f);                                    // input 1 level
        Set(vca, 1, 0.4f);                                    // input 2 level
        Set(vca, 3, 0.3f);                                    // base gain
        model.Connect(oscillator.saw(vco), jack(vcf, 0), 1);  // saw -> audio
        model.Connect(jack(vcf, 4), jack(vca, 0), 1);         // filter -> input 1
        model.Connect(jack(lfo, 4), jack(vca, 1), 2);         // LFO -> input 2
        model.Connect(jack(vca, 6), jack(vcf, 1), 2);         // out 2 -> cutoff CV
        sums.push_back(jack(vca, 5));
    }
    // Four into one until one sum is left.
    do {
        std::vector<PatchPoint*> next;
        for (size_t i = 0; i < sums.size(); i += 4) {
            Module* mixer = add("S101 Mixer");
            if (!mixer) return {};
            for (size_t k = 0; k < 4 && i + k < sums.size(); ++k)
                model.Connect(sums[i + k], jack(mixer, (int)k), 3);
            next.push_back(jack(mixer, 4));
        }
        sums = next;
    } while (sums.size() > 1);
    Module* out = add("SA02 2 DAW");
    if (!out) return {};
    model.Connect(sums[0], jack(out, 0), 3);
    model.Connect(sums[0], jack(out, 1), 3);
    return made;
}

// Turns a built rack's voices into notes: an S500 per voice on its VCA's gain CV, gated by
// the voice's LFO as a square of a few Hz. Returns the envelopes (empty on failure).
inline std::vector<S500ADSR*> AddEnvelopes(RackModel& model, const std::vector<Module*>& made,
                                           int voices) {
    std::vector<S500ADSR*> envs;
    for (int v = 0; v < voices; ++v) {
        Module* lfo = made[4 * (size_t)v + 2];
        Module* vca = made[4 * (size_t)v + 3];
        Set(lfo, 9, 1.f);                      // low range
        Set(lfo, 3, 3.f / 6.f);                // square: gates
        Set(lfo, 0, 0.6f + 0.02f * (float)v);  // a few per second
        Set(vca, 2, 0.7f);                     // CV depth
        auto* env = static_cast<S500ADSR*>(model.NewModule("S500 ADSR", catalogue::kVendor, 0, 0));
        if (!env) return {};
        Set(env, env->attack, 0.1f);
        Set(env, env->decay, 0.15f);
        Set(env, env->sustain, 0.05f * (float)(v % 16));
        Set(env, env->release, 0.12f);
        model.Connect(RackModel::JackOf(lfo, 4), RackModel::JackOf(env, 1), 1);  // gate
        model.Connect(RackModel::JackOf(env, 4), RackModel::JackOf(vca, 2), 2);  // gain CV
        envs.push_back(env);
    }
    return envs;
}

}  // namespace polyrack
