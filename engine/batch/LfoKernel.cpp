/*
 * Runs a group of S515VCLFO modules as lanes of shared arrays. Gather copies each module's clock,
 * restart, phase, increment and LED state into the lanes and reads its knobs. Step first calls
 * StepKnobs on every module, then runs the rate pass, rebuilds the stale increments module by
 * module, and then runs the wave pass. Scatter writes the advancing state back. Each step picks
 * the AVX2 or baseline passes from ActivePath; both read and write the same LfoLanes arrays, and
 * the clock counter, edge bits and stale bits carry the work from the first pass to the second.
 */
#include "engine/batch/LfoKernel.h"

#include <cstring>
#include <vector>

#include "modules/common/ClockMeter.h"
#include "modules/common/GateEdge.h"
#include "modules/modulators/S515VCLFO.h"

namespace batch {

// Per lane, the gated clock is compared with its last value for a rising edge. The counter
// advances only on samples without an edge, because an edge's count is read and reset in Step. u
// is formed in double as a product and then a sum. Lane i's bits land at bit i % 4 of byte i / 4.
void RateBaseline(const LfoLanes& v) {
    for (int l = 0; l < v.padded; l += 4) {
        uint8_t edges = 0, stale = 0;
        for (int k = 0; k < 4; ++k) {
            const int i = l + k;
            const float in = GateValue(v.clockIn[i]);
            const bool edge = RisingEdge(v.clockPrevious[i], in);
            if (!edge) v.counter[i] = ClockMeter::Counted(v.counter[i]);
            v.clockPrevious[i] = in;
            const double u = (double)v.rateCv[i] * v.depth[i] + v.rateCubed[i];
            v.u[i] = u;
            edges |= (uint8_t)(edge << k);
            // A lane is stale at an edge, or when u or low differ from the values its increment
            // was made for; a NaN u never compares equal, so such a lane stays stale.
            stale |=
                (uint8_t)((edge || u != v.incrementU[i] || v.low[i] != v.incrementLow[i]) << k);
        }
        v.edges[l / 4] = edges;
        v.stale[l / 4] = stale;
    }
}

// A rising restart puts the phase at one increment d rather than at 0. The wave is taken at the
// phase before it advances. The phase wraps by a single subtraction, so a d of 1 or more would
// leave it at or above 1.
void WaveBaseline(const LfoLanes& v) {
    for (int i = 0; i < v.padded; ++i) {
        {
            const double d = v.increment[i];
            const float restart = GateValue(v.restartIn[i]);
            if (RisingEdge(v.previousRestart[i], restart)) v.phase[i] = d;
            v.previousRestart[i] = restart;
            double phase = v.phase[i];
            const double w = S515VCLFO::Wave(v.waveform[i], phase, d);
            phase += d;
            if (phase >= 1.0) phase -= 1.0;
            v.phase[i] = phase;
            // Where the step jack is cabled, the step comes from its CV and the knob; otherwise
            // the clamped knob value is used.
            const float out = S515VCLFO::Quantise(
                w, v.stepCabled[i] ? S515VCLFO::CabledStep(v.stepCv[i], v.stepKnob[i])
                                   : v.stepClamped[i]);
            v.out[i] = out;
            const float shown = S515VCLFO::Shown(out);
            if (shown != v.shown[i]) v.shown[i] = shown;
        }
    }
}

namespace {

// The knobs' smoothing, the increment's division and the clock's measurement stay in each
// module: a lane takes them from it again whenever its module says they changed. The LED is
// kept in the lanes and set once after the run, to the value the module would have left.
class LfoGroup final : public Group {
public:
    enum Jack { kClockIn, kRateCv, kStepCv, kRestartIn, kOut, kJacks };

    // The float, double and int blocks each hold one padded-long array per enum entry; padding
    // lanes stay zero and are never bound to a jack. bits holds padded / 4 edge bytes followed by
    // as many stale bytes. Example: 5 voices give padded 8, so 2 bytes of each.
    explicit LfoGroup(std::vector<Module*> members)
        : Group(std::move(members)),
          n((int)lanes.size()),
          padded((n + 3) & ~3),
          floats((size_t)padded * kFloats, 0.f),
          doubles((size_t)padded * kDoubles, 0.0),
          ints((size_t)padded * kInts, 0),
          counter((size_t)padded, 0),
          bits((size_t)padded / 4 * 2, 0) {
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
        // kind -1 and quantised true select the general paths until Classify narrows them.
        v = {.padded = padded,
             .clockIn = f[kClockIn],
             .rateCv = f[kRateCv],
             .stepCv = f[kStepCv],
             .restartIn = f[kRestartIn],
             .out = f[kOut],
             .clockPrevious = f[kClockPrev],
             .counter = counter.data(),
             .depth = d[kDepth],
             .rateCubed = d[kRateCubed],
             .u = d[kU],
             .low = i[kLow],
             .incrementU = d[kIncU],
             .incrementLow = i[kIncLow],
             .increment = d[kIncrement],
             .phase = d[kPhase],
             .previousRestart = f[kRestartPrev],
             .waveform = i[kWaveform],
             .kind = -1,
             .quantised = true,
             .stepCabled = i[kStepCabled],
             .stepKnob = d[kStepKnob],
             .stepClamped = d[kStepClamped],
             .shown = f[kShown],
             .edges = bits.data(),
             .stale = bits.data() + padded / 4};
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
            // Classify reads stepCabled, so it runs only after every lane has copied it.
            Take(l);
        }
        Classify();
    }

    void Scatter() override {
        Group::Scatter();
        for (int l = 0; l < n; ++l) {
            S515VCLFO* m = Lfo(l);
            m->clock.previous = f[kClockPrev][l];
            m->clock.counter = counter[l];
            m->previousRestart = f[kRestartPrev][l];
            m->phase = d[kPhase][l];
            // The comparison is bitwise, so Show runs whenever the LED bits differ, including 0
            // against -0, which a float compare would call equal.
            if (std::memcmp(&f[kShown][l], &m->shownLight, 4) != 0) m->Show(f[kShown][l]);
        }
    }

    void Step() override {
        // Locals, so the stores to the lanes cannot make the compiler reload the pointers.
        Module* const* __restrict lfos = lanes.data();
        // Any lane whose module reports a knob or switch change is re-read, and kind and quantised
        // are recomputed once for the whole group.
        bool moved = false;
        for (int l = 0; l < n; ++l)
            if (static_cast<S515VCLFO*>(lfos[l])->StepKnobs()) {
                Take(l);
                moved = true;
            }
        if (moved) Classify();
        const bool avx2 = ActivePath() == Path::kAvx2;
        if (avx2)
            RateAvx2(v);
        else
            RateBaseline(v);
        // Only stale lanes reach their module. At an edge the clock frequency is measured from the
        // counter, and the counter restarts at 1. The increment is then rebuilt for the new u and
        // low, and the lane's incU, incLow and increment take it, so the next rate pass finds the
        // lane current until they change again.
        ForEach(v.stale, [&](int l) {
            S515VCLFO* m = Lfo(l);
            if ((v.edges[l / 4] >> (l % 4)) & 1) {
                m->clock.frequency = ClockMeter::Measured(counter[l]);
                counter[l] = 1;
            }
            const double u = d[kU][l];
            const int32_t low = i[kLow][l];
            m->increment = {u, m->IncrementFor(u, low), (bool)low};
            d[kIncU][l] = u;
            i[kIncLow][l] = low;
            d[kIncrement][l] = m->increment.d;
        });
        // The wave pass runs after the increments are rebuilt, so a new increment applies on this
        // same sample.
        if (avx2)
            WaveAvx2(v);
        else
            WaveBaseline(v);
    }

private:
    // The float arrays continue the Jack numbering, so f holds the jacks first and the kept floats
    // after them.
    enum { kClockPrev = kJacks, kRestartPrev, kShown, kFloats };
    enum { kDepth, kRateCubed, kU, kIncU, kIncrement, kPhase, kStepKnob, kStepClamped, kDoubles };
    enum { kLow, kIncLow, kWaveform, kStepCabled, kInts };

    S515VCLFO* Lfo(int l) const { return static_cast<S515VCLFO*>(lanes[l]); }

    // What a lane keeps from its module's knobs and switches; the editor changes the
    // switches without waiting for the block, and StepKnobs tells.
    void Take(int l) {
        S515VCLFO* m = Lfo(l);
        d[kDepth][l] = m->Depth();
        d[kRateCubed][l] = m->RateCubed();
        d[kStepKnob][l] = m->StepKnob();
        d[kStepClamped][l] = m->StepClamped();
        const unsigned w = (unsigned)m->waveform;
        // The unsigned cast turns a negative waveform into a large value, so any out-of-range
        // waveform is stored as 0; this keeps the shifts by it in Classify and in the AVX2 pass in
        // range.
        i[kWaveform][l] = w < S515VCLFO::kNumWaveforms ? (int32_t)w : 0;
        i[kLow][l] = m->low;
    }

    // The waveform all lanes share, if they do, and whether any lane quantises.
    void Classify() {
        unsigned kinds = 0;
        bool steps = false;
        for (int l = 0; l < n; ++l) {
            kinds |= 1u << i[kWaveform][l];
            steps |= i[kStepCabled][l] != 0 || d[kStepClamped][l] != 0.0;
        }
        // kinds holds one bit per waveform in use, and kinds & (kinds - 1) is zero only when a
        // single bit is set. Example: lanes on 2, 2 and 2 give 0b100 and kind 2; lanes on 0 and 3
        // give 0b1001 and kind -1.
        v.kind = (kinds & (kinds - 1)) == 0 ? __builtin_ctz(kinds) : -1;
        v.quantised = steps;
    }

    // Calls `f` for each real lane whose bit is set.
    template <class F>
    void ForEach(const uint8_t* set, F&& fn) {
        for (int b = 0; b < padded / 4; ++b)
            for (unsigned x = set[b]; x; x &= x - 1) {
                const int l = b * 4 + __builtin_ctz(x);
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
