// The batched S304 oscillators must sound exactly like the modules run one by one: the
// polyphonic rack with its oscillators' pitch, FM, knobs and pulse outputs put to work renders
// with batching on and off, on every lane path the machine has; the outputs, every
// oscillator's jacks and phases after each block, and the saved patch must be the same to the
// bit.
#include <cstring>

#include "PolyRender.h"
#include "modules/sources/S304VCO.h"

using polyrender::Case;
using polyrender::LoadPhases;

namespace {

S304VCO* Vco(const std::vector<Module*>& made, int v) {
    return static_cast<S304VCO*>(made[4 * (size_t)v]);
}
Module* Vcf(const std::vector<Module*>& made, int v) {
    return made[4 * (size_t)v + 1];
}
PatchPoint* LfoOut(const std::vector<Module*>& made, int v) {
    return RackModel::JackOf(made[4 * (size_t)v + 2], 4);
}

// The voice's filter hears its oscillator's square instead of its saw.
void UsePulse(RackModel& model, const std::vector<Module*>& made, int v) {
    model.DisconnectAll(Vco(made, v)->sawOut);
    model.Connect(Vco(made, v)->pulseOut, RackModel::JackOf(Vcf(made, v), 0), 1);
}

class BatchOsc : public polyrender::Fixture {
protected:
    BatchOsc()
        : Fixture(polyrack::kTwoSaws,
                  [](const std::vector<Module*>& made, int v, std::vector<float>& state) {
                      const S304VCO* vco = Vco(made, v);
                      state.insert(state.end(), {vco->sawOut->out, vco->pulseOut->out,
                                                 vco->detuneOut->out, vco->phase1, vco->phase2});
                  }) {}

    void ExpectEveryCaseSame(batch::Path path) {
        // Some voices listen to the square: two settings classes side by side, and one voice
        // changes class while playing.
        ExpectSame({"pulse", 16,
                    [](Kovatine*, RackModel& model, const std::vector<Module*>& made, int b) {
                        if (b == 0)
                            for (int v = 0; v < 16; v += 3) UsePulse(model, made, v);
                        if (b == 12) UsePulse(model, made, 1);
                    }},
                   path);
        // The LFOs sweep some oscillators' pitch and drive others' linear FM through zero:
        // the pitch law and the increments run for some lanes every sample.
        ExpectSame({"modulated", 8,
                    [](Kovatine*, RackModel& model, const std::vector<Module*>& made, int b) {
                        if (b != 0) return;
                        for (int v = 0; v < 8; v += 2)
                            model.Connect(LfoOut(made, v), Vco(made, v)->cvIn, 2);
                        for (int v = 1; v < 8; v += 2) {
                            model.Connect(LfoOut(made, v), Vco(made, v)->linFmIn, 2);
                            polyrack::Set(Vco(made, v), 0, 0.25f + 0.1f * (float)v);
                        }
                        UsePulse(model, made, 3);
                        UsePulse(model, made, 4);
                    }},
                   path);
        // Knobs turned by hand glide across blocks, one is set by the host, one arrives as a
        // loaded patch's; a loaded state moves one oscillator's phases.
        ExpectSame(
            {"knobs", 16,
             [](Kovatine* plugin, RackModel& model, const std::vector<Module*>& made, int b) {
                 if (b == 0) model.Connect(LfoOut(made, 6), Vco(made, 6)->linFmIn, 2);
                 if (b == 3) Vco(made, 2)->tune->setValue(0.9f);
                 if (b == 5) Vco(made, 4)->detune->setValue(0.8f);
                 if (b == 7) plugin->setParameter(Vco(made, 6)->linFm->getTag(), 0.5f);
                 if (b == 9) polyrack::Set(Vco(made, 8), 2, 0.7f);
                 if (b == 11) LoadPhases(Vco(made, 5), 0.25f, 0.75f);
                 if (b == 13) Vco(made, 2)->detune->setValue(0.f);
             }},
            path);
        // One lane past a vector, the rest of it padding.
        ExpectSame({"voices", 9, nullptr}, path);
    }
};

TEST_F(BatchOsc, BaselinePathMatchesTheScalarOscillators) {
    ExpectEveryCaseSame(batch::Path::kBaseline);
}

TEST_F(BatchOsc, Avx2PathMatchesTheScalarOscillators) {
    if (!batch::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this machine";
    ExpectEveryCaseSame(batch::Path::kAvx2);
}

}  // namespace
