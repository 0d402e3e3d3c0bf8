#include "engine/batch/LfoKernel.h"

#include <vector>

#include "modules/common/ClockMeter.h"
#include "modules/common/GateEdge.h"
#include "modules/modulators/S515VCLFO.h"

namespace batch {

void RateBaseline(const LfoLanes& v) {
    for (int l = 0; l < v.padded; l += 8) {
        uint8_t edges = 0, stale = 0;
        for (int k = 0; k < 8; ++k) {
            const int i = l + k;
            const float in = GateValue(v.clockIn[i]);
            const bool edge = RisingEdge(v.clockPrevious[i], in);
            if (!edge) v.counter[i] = ClockMeter::Counted(v.counter[i]);
            v.clockPrevious[i] = in;
            const double u = (double)v.rateCv[i] * v.depth[i] + v.rateCubed[i];
            v.u[i] = u;
            edges |= (uint8_t)(edge << k);
            stale |=
                (uint8_t)((edge || u != v.incrementU[i] || v.low[i] != v.incrementLow[i]) << k);
        }
        v.edges[l / 8] = edges;
        v.stale[l / 8] = stale;
    }
}

void WaveBaseline(const LfoLanes& v) {
    for (int l = 0; l < v.padded; l += 8) {
        uint8_t lit = 0;
        for (int k = 0; k < 8; ++k) {
            const int i = l + k;
            const double d = v.increment[i];
            const float restart = GateValue(v.restartIn[i]);
            if (RisingEdge(v.previousRestart[i], restart)) v.phase[i] = d;
            v.previousRestart[i] = restart;
            double phase = v.phase[i];
            const double w = S515VCLFO::Wave(v.waveform[i], phase, d);
            phase += d;
            if (phase >= 1.0) phase -= 1.0;
            v.phase[i] = phase;
            const float out = S515VCLFO::Quantise(
                w,
                S515VCLFO::StepSize(v.stepCabled[i], v.stepCv[i], v.stepKnob[i], v.stepClamped[i]));
            v.out[i] = out;
            const float shown = S515VCLFO::Shown(out);
            lit |= (uint8_t)((shown != v.shown[i]) << k);
            v.shown[i] = shown;
        }
        v.lit[l / 8] = lit;
    }
}

namespace {

// The knobs' smoothing, the increment's division, the clock's measurement and the LED stay in
// each module: a lane takes them from it again whenever its module says they changed.
class LfoGroup final : public Group {
public:
    enum Jack { kClockIn, kRateCv, kStepCv, kRestartIn, kOut, kJacks };

    explicit LfoGroup(std::vector<Module*> members)
        : Group(std::move(members)),
          n((int)lanes.size()),
          padded((n + 7) & ~7),
          floats((size_t)padded * kFloats, 0.f),
          doubles((size_t)padded * kDoubles, 0.0),
          ints((size_t)padded * kInts, 0),
          counter((size_t)padded, 0),
          bits((size_t)padded / 8 * 3, 0) {
        for (int a = 0; a < kFloats; ++a) f[a] = &floats[(size_t)padded * a];
        for (int a = 0; a < kDoubles; ++a) d[a] = &doubles[(size_t)padded * a];
        for (int a = 0; a < kInts; ++a) i[a] = &ints[(size_t)padded * a];
        for (int l = 0; l < n; ++l) {
            S515VCLFO* m = Lfo(l);
            BindInput(m->clockIn, &f[kClockIn][l]);
            BindInput(m->rateCvIn, &f[kRateCv][l]);
            BindInput(m->stepCvIn, &f[kStepCv][l]);
            BindInput(m->restartIn, &f[kRestartIn][l]);
            BindOutput(m->output, &f[kOut][l]);
        }
        uint8_t* b = bits.data();
        v = {padded,
             f[kClockIn],
             f[kRateCv],
             f[kStepCv],
             f[kRestartIn],
             f[kOut],
             f[kClockPrev],
             counter.data(),
             d[kDepth],
             d[kRateCubed],
             d[kU],
             i[kLow],
             d[kIncU],
             i[kIncLow],
             d[kIncrement],
             d[kPhase],
             f[kRestartPrev],
             i[kWaveform],
             i[kStepCabled],
             d[kStepKnob],
             d[kStepClamped],
             f[kShown],
             b,
             b + padded / 8,
             b + padded / 4};
    }

    // Whatever changed the modules between runs (a loaded patch, a cable) is taken as they
    // hold it.
    void Gather() override {
        Group::Gather();
        for (int l = 0; l < n; ++l) {
            S515VCLFO* m = Lfo(l);
            f[kClockPrev][l] = m->clock.previous;
            counter[l] = m->clock.counter;
            f[kRestartPrev][l] = m->previousRestart;
            f[kShown][l] = m->shownLight;
            d[kPhase][l] = m->phase;
            d[kIncU][l] = m->increment.u;
            d[kIncrement][l] = m->increment.d;
            i[kIncLow][l] = m->increment.low;
            i[kStepCabled][l] = m->stepCabled;
            TakeKnobs(l);
        }
    }

    void Scatter() override {
        Group::Scatter();
        for (int l = 0; l < n; ++l) {
            S515VCLFO* m = Lfo(l);
            m->clock.previous = f[kClockPrev][l];
            m->clock.counter = counter[l];
            m->previousRestart = f[kRestartPrev][l];
            m->phase = d[kPhase][l];
        }
    }

    void Step() override {
        // Locals, so the stores to the lanes cannot make the compiler reload the pointers.
        Module* const* __restrict lfos = lanes.data();
        int32_t* __restrict waveform = i[kWaveform];
        int32_t* __restrict low = i[kLow];
        for (int l = 0; l < n; ++l) {
            S515VCLFO* m = static_cast<S515VCLFO*>(lfos[l]);
            if (m->StepKnobs()) TakeKnobs(l);
            // The editor sets these without waiting for the block.
            waveform[l] = m->waveform;
            low[l] = m->low;
        }
        const bool avx2 = ActivePath() == Path::kAvx2;
        if (avx2)
            RateAvx2(v);
        else
            RateBaseline(v);
        ForEach(v.stale, [&](int l) {
            S515VCLFO* m = Lfo(l);
            if ((v.edges[l / 8] >> (l % 8)) & 1) {
                m->clock.frequency = ClockMeter::Measured(counter[l]);
                counter[l] = 1;
            }
            const double u = d[kU][l];
            m->increment = {u, m->IncrementFor(u, low[l]), (bool)low[l]};
            d[kIncU][l] = u;
            i[kIncLow][l] = low[l];
            d[kIncrement][l] = m->increment.d;
        });
        if (avx2)
            WaveAvx2(v);
        else
            WaveBaseline(v);
        ForEach(v.lit, [&](int l) { Lfo(l)->Show(f[kShown][l]); });
    }

private:
    enum { kClockPrev = kJacks, kRestartPrev, kShown, kFloats };
    enum { kDepth, kRateCubed, kU, kIncU, kIncrement, kPhase, kStepKnob, kStepClamped, kDoubles };
    enum { kLow, kIncLow, kWaveform, kStepCabled, kInts };

    S515VCLFO* Lfo(int l) const { return static_cast<S515VCLFO*>(lanes[l]); }

    void TakeKnobs(int l) {
        S515VCLFO* m = Lfo(l);
        d[kDepth][l] = m->Depth();
        d[kRateCubed][l] = m->RateCubed();
        d[kStepKnob][l] = m->StepKnob();
        d[kStepClamped][l] = m->StepClamped();
    }

    // Calls `f` for each real lane whose bit is set.
    template <class F>
    void ForEach(const uint8_t* set, F&& fn) {
        for (int b = 0; b < padded / 8; ++b)
            for (unsigned x = set[b]; x; x &= x - 1) {
                const int l = b * 8 + __builtin_ctz(x);
                if (l < n) fn(l);
            }
    }

    const int n;
    const int padded;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<int32_t> ints;
    std::vector<uint32_t> counter;
    std::vector<uint8_t> bits;
    float* f[kFloats];
    double* d[kDoubles];
    int32_t* i[kInts];
    LfoLanes v;
};

}  // namespace

const Kernel kLfoKernel = {
    // Waveform, range and cables are selected per lane: every LFO runs the same lane code.
    .settingsClass = [](Module*) { return 0; },
    .create = [](std::vector<Module*> lanes) -> Group* { return new LfoGroup(std::move(lanes)); },
    // It draws no random numbers and writes nothing shared.
    .ordered = false,
};

}  // namespace batch
