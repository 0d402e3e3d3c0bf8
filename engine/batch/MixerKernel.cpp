#include "engine/batch/MixerKernel.h"

#include "modules/mixers/S101Mixer.h"

namespace batch {

void MixBaseline(const MixerLanes& m) {
    // Locals, so the stores to `out` cannot make the compiler reload the lane pointers.
    const double* __restrict g0 = m.gains[0];
    const double* __restrict g1 = m.gains[1];
    const double* __restrict g2 = m.gains[2];
    const double* __restrict g3 = m.gains[3];
    const float* __restrict x0 = m.inputs[0];
    const float* __restrict x1 = m.inputs[1];
    const float* __restrict x2 = m.inputs[2];
    const float* __restrict x3 = m.inputs[3];
    const double* __restrict master = m.master;
    float* __restrict out = m.out;
    for (int l = 0; l < m.padded; ++l) {
        double sum = 0;
        sum += g0[l] * (double)x0[l];
        sum += g1[l] * (double)x1[l];
        sum += g2[l] * (double)x2[l];
        sum += g3[l] * (double)x3[l];
        out[l] = (float)(master[l] * sum);
    }
}

namespace {

// The mixers' gains live here between steps; the knobs' smoothing stays in each module and a
// lane's gains are taken from it again whenever a knob may have moved or the law changed.
class MixerGroup final : public Group {
public:
    explicit MixerGroup(std::vector<Module*> members)
        : Group(std::move(members)),
          n((int)lanes.size()),
          padded((n + 3) & ~3),
          store((size_t)padded * 5, 0.0),
          values((size_t)padded * 5, 0.f),
          law((size_t)n, -1.f) {
        for (int i = 0; i < 4; ++i) {
            gains[i] = &store[(size_t)padded * i];
            inputs[i] = &values[(size_t)padded * i];
        }
        master = &store[(size_t)padded * 4];
        out = &values[(size_t)padded * 4];
        for (int l = 0; l < n; ++l) {
            for (int i = 0; i < 4; ++i) BindInput(Mixer(l)->inputs[i], &inputs[i][l]);
            BindOutput(Mixer(l)->output, &out[l]);
        }
    }

    // Whatever changed the modules between runs (a loaded patch, a knob set by the host) is
    // taken as the scalar module would see it.
    void Gather() override {
        Group::Gather();
        for (int l = 0; l < n; ++l) Refresh(l, ValueOf(Mixer(l)->law));
    }

    void Step() override {
        for (int l = 0; l < n; ++l) {
            S101Mixer* m = Mixer(l);
            const bool moved = m->StepKnobs();
            const float lawNow = ValueOf(m->law);
            if (moved || lawNow != law[l]) Refresh(l, lawNow);
        }
        const MixerLanes arrays = {padded,
                                   {gains[0], gains[1], gains[2], gains[3]},
                                   master,
                                   {inputs[0], inputs[1], inputs[2], inputs[3]},
                                   out};
        if (ActivePath() == Path::kAvx2)
            MixAvx2(arrays);
        else
            MixBaseline(arrays);
    }

private:
    S101Mixer* Mixer(int l) const { return static_cast<S101Mixer*>(lanes[l]); }

    void Refresh(int l, float lawNow) {
        double g[4];
        Mixer(l)->Gains(lawNow, g);
        for (int i = 0; i < 4; ++i) gains[i][l] = g[i];
        master[l] = Mixer(l)->Master();
        law[l] = lawNow;
    }

    const int n;
    const int padded;
    // The gains, then the master levels; the inputs' values, then the outputs'.
    std::vector<double> store;
    std::vector<float> values;
    std::vector<float> law;
    double* gains[4];
    double* master;
    float* inputs[4];
    float* out;
};

}  // namespace

const Kernel kMixerKernel = {
    // The law is a per-lane gain, not a code path: every mixer runs the same code.
    .settingsClass = [](Module*) { return 0; },
    .create = [](std::vector<Module*> lanes) -> Group* { return new MixerGroup(std::move(lanes)); },
    .ordered = false,
};

}  // namespace batch
