// The batched S310 oscillators must sound exactly like the modules run one by one: a
// polyphonic rack of them, lanes listening to different waves, with sync, Bend, pulse width,
// pitch CV, FM and trigger octaves put to work and knobs moving, renders with batching on and
// off on every lane path the machine has; the outputs, every oscillator's outputs and phases
// after each block, and the saved patch must be the same to the bit.
#include <cstring>

#include "PolyRender.h"
#include "modules/sources/S310VCO.h"

using polyrender::Case;
using polyrender::LoadPhases;

namespace {

S310VCO* Vco(const std::vector<Module*>& made, int v) {
    return static_cast<S310VCO*>(made[4 * (size_t)v]);
}
PatchPoint* Audio(const std::vector<Module*>& made, int v) {
    return RackModel::JackOf(made[4 * (size_t)v + 1], 0);
}
PatchPoint* LfoOut(const std::vector<Module*>& made, int v) {
    return RackModel::JackOf(made[4 * (size_t)v + 2], 4);
}

// The voice's filter hears another wave of its oscillator instead of the saw.
void Listen(RackModel& model, const std::vector<Module*>& made, int v, PatchPoint* wave) {
    model.DisconnectAll(Vco(made, v)->sawOut);
    model.Connect(wave, Audio(made, v), 1);
}

class BatchOsc310 : public polyrender::Fixture {
protected:
    BatchOsc310()
        : Fixture(polyrack::kBlepSaw, [](const std::vector<Module*>& made, int v,
                                         std::vector<float>& state) {
              const S310VCO* vco = Vco(made, v);
              state.insert(state.end(), {vco->sawOut->out, vco->triangleOut->out, vco->sineOut->out,
                                         vco->pulseOut->out, vco->core.sawPhase,
                                         vco->core.pulsePhase, (float)vco->core.octaveShift});
          }) {}

    void ExpectEveryCaseSame(batch::Path path) {
        // Lanes listen to different waves (the pulse alone, the shapers, the sine with RA),
        // some with their pulse width or sync on the LFO, Hard and Bend side by side; one lane
        // changes wave and one its sync switch while playing.
        ExpectSame({"waves", 16,
                    [](Kovatine*, RackModel& model, const std::vector<Module*>& made, int b) {
                        if (b == 0) {
                            for (int v = 0; v < 16; v += 4)
                                Listen(model, made, v, Vco(made, v)->pulseOut);
                            for (int v = 1; v < 16; v += 4)
                                Listen(model, made, v, Vco(made, v)->triangleOut);
                            for (int v = 2; v < 16; v += 4) {
                                Listen(model, made, v, Vco(made, v)->sineOut);
                                polyrack::Set(Vco(made, v), Vco(made, v)->ra, 0.1f * (float)v);
                            }
                            for (int v = 0; v < 16; v += 3)
                                model.Connect(LfoOut(made, v), Vco(made, v)->pwIn, 2);
                            for (int v = 1; v < 16; v += 3) {
                                model.Connect(LfoOut(made, v), Vco(made, v)->syncIn, 2);
                                if (v % 2)
                                    polyrack::Set(Vco(made, v), Vco(made, v)->bendSwitch, 1.f);
                            }
                        }
                        if (b == 10) Listen(model, made, 3, Vco(made, 3)->sineOut);
                        if (b == 14) polyrack::Set(Vco(made, 4), Vco(made, 4)->bendSwitch, 1.f);
                        if (b == 16) model.Connect(LfoOut(made, 4), Vco(made, 4)->syncIn, 2);
                    }},
                   path);
        // The LFOs sweep some oscillators' pitch, drive others' FM, and step others' octave:
        // the pitch law runs for some lanes every sample.
        ExpectSame({"modulated", 8,
                    [](Kovatine*, RackModel& model, const std::vector<Module*>& made, int b) {
                        if (b != 0) return;
                        for (int v = 0; v < 8; v += 3)
                            model.Connect(LfoOut(made, v), Vco(made, v)->cvIn, 2);
                        for (int v = 1; v < 8; v += 3) {
                            model.Connect(LfoOut(made, v), Vco(made, v)->fmIn, 2);
                            polyrack::Set(Vco(made, v), Vco(made, v)->fm, 0.2f + 0.1f * (float)v);
                        }
                        for (int v = 2; v < 8; v += 3) {
                            polyrack::Set(made[4 * (size_t)v + 2], 9, 1.f);  // low range
                            model.Connect(LfoOut(made, v), Vco(made, v)->trigIn, 2);
                        }
                    }},
                   path);
        // Knobs turned by hand glide across blocks, one is set by the host, the octave steps,
        // a loaded state moves one oscillator's phases.
        ExpectSame(
            {"knobs", 16,
             [](Kovatine* plugin, RackModel& model, const std::vector<Module*>& made, int b) {
                 if (b == 0) model.Connect(LfoOut(made, 6), Vco(made, 6)->fmIn, 2);
                 if (b == 0) Listen(model, made, 5, Vco(made, 5)->pulseOut);
                 if (b == 3) Vco(made, 2)->tune->setValue(0.9f);
                 if (b == 5) Vco(made, 5)->pw->setValue(0.1f);
                 if (b == 7) plugin->setParameter(Vco(made, 6)->fm->getTag(), 0.5f);
                 if (b == 9) {
                     Vco(made, 8)->octave->setValue(0.9f);
                     Vco(made, 8)->ValueChanged(Vco(made, 8)->octave);
                 }
                 if (b == 11) LoadPhases(Vco(made, 5), 0.25f, 0.75f);
                 if (b == 13) Vco(made, 2)->tune->setValue(0.f);
             }},
            path);
        ExpectSame({"voices", 9, nullptr}, path);
    }
};

TEST_F(BatchOsc310, BaselinePathMatchesTheScalarOscillators) {
    ExpectEveryCaseSame(batch::Path::kBaseline);
}

TEST_F(BatchOsc310, Avx2PathMatchesTheScalarOscillators) {
    if (!batch::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this machine";
    ExpectEveryCaseSame(batch::Path::kAvx2);
}

}  // namespace
