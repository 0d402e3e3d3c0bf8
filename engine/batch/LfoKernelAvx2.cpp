// Built with -mavx2 -ffp-contract=off: the waves' products and sums must round as the
// module's do. Four lanes at a time, in double as the module works.
#include "engine/batch/Avx2Lanes.h"
#include "engine/batch/LfoKernel.h"

namespace batch {

namespace {

using namespace avx2;

// The ramp that replaces a jump: 2 * x / d.
inline __m256d Ramp(__m256d x, __m256d d) {
    // The product comes first and the division second, the same order as 2 * x / d in C, so the
    // rounding matches.
    return _mm256_div_pd(Mul(Set(2), x), d);
}

// S515VCLFO::Wave for one waveform, term for term.
template <int K>
[[gnu::always_inline]] inline __m256d WaveOf(__m256d p, __m256d d) {
    const __m256d one = Set(1), half = Set(0.5);
    if constexpr (K == 0) {
        // Both arms are evaluated in every lane and Select keeps one, so the ramp's division by d
        // also runs where p >= d, and its result is dropped. The plain term applies once the phase
        // has passed the first increment.
        return Select(Ge(p, d), Sub(Mul(Set(2), p), one), Sub(one, Ramp(p, d)));
    } else if constexpr (K == 1) {
        return Select(Ge(p, d), Sub(one, Mul(Set(2), p)), Sub(Ramp(p, d), one));
    } else if constexpr (K == 2) {
        // first tells which half of the cycle the lane is in. The square of the shifted phase is
        // formed once and then subtracted one way or the other.
        const __m256d first = Le(p, half);
        const __m256d a = Select(first, Sub(Mul(Set(4), p), one), Sub(Mul(Set(4), p), Set(3)));
        const __m256d a2 = Mul(a, a);
        return Select(first, Sub(one, a2), Sub(a2, one));
    } else if constexpr (K == 3) {
        const __m256d q = Sub(p, half);
        const __m256d high = Select(Ge(p, d), one, Sub(Ramp(p, d), one));
        const __m256d low = Select(Ge(q, d), Set(-1), Sub(one, Ramp(q, d)));
        // This split is a strict p < 0.5, where the other waveforms split at p <= 0.5.
        return Select(_mm256_cmp_pd(p, half, _CMP_LT_OQ), high, low);
    } else if constexpr (K == 4) {
        return Select(Le(p, half), Sub(Mul(Set(4), p), one), Sub(one, Mul(Set(4), Sub(p, half))));
    } else if constexpr (K == 5) {
        const __m256d rise = Sub(Mul(Set(4), p), one);
        const __m256d fall1 = Sub(one, Mul(Set(12), Sub(p, half)));
        const __m256d rise2 = Sub(Mul(Set(12), Sub(p, Set(2.0 / 3.0))), one);
        const __m256d fall2 = Sub(one, Mul(Set(12), Sub(p, Set(5.0 / 6.0))));
        // The nested selects test the boundaries in ascending order, so the first true test wins,
        // as in an if/else chain.
        return Select(
            Le(p, half), rise,
            Select(Le(p, Set(2.0 / 3.0)), fall1, Select(Le(p, Set(5.0 / 6.0)), rise2, fall2)));
    } else {
        const __m256d q1 = Sub(p, Set(1.0 / 3.0));
        const __m256d q2 = Sub(p, Set(2.0 / 3.0));
        const __m256d a = Select(Ge(p, d), Sub(Mul(Set(6), p), one), Sub(one, Ramp(p, d)));
        const __m256d b = Select(Ge(q1, d), Set(-1), Sub(one, Ramp(q1, d)));
        const __m256d c = Select(Ge(q2, d), one, Sub(Ramp(q2, d), one));
        return Select(Le(p, Set(1.0 / 3.0)), a, Select(Le(p, Set(2.0 / 3.0)), b, c));
    }
}

// This is the runtime choice used by the blended loop; 6 and any other value take the last
// waveform.
__m256d Wave(int waveform, __m256d p, __m256d d) {
    switch (waveform) {
        case 0:
            return WaveOf<0>(p, d);
        case 1:
            return WaveOf<1>(p, d);
        case 2:
            return WaveOf<2>(p, d);
        case 3:
            return WaveOf<3>(p, d);
        case 4:
            return WaveOf<4>(p, d);
        case 5:
            return WaveOf<5>(p, d);
        default:
            return WaveOf<6>(p, d);
    }
}

}  // namespace

void RateAvx2(const LfoLanes& v) {
    const __m128i all = _mm_set1_epi32(-1);
    for (int l = 0; l < v.padded; l += 4) {
        const __m128 in = Gate(_mm_loadu_ps(v.clockIn + l));
        const __m128 edge = Rising(_mm_loadu_ps(v.clockPrevious + l), in);
        _mm_storeu_ps(v.clockPrevious + l, in);
        // ClockMeter::Counted where no edge: minus -1 unless saturated.
        const __m128i c = _mm_loadu_si128((const __m128i*)(v.counter + l));
        // step is all ones (-1) in unsaturated lanes and 0 where the counter is already
        // 0xFFFFFFFF, so subtracting it where there is no edge adds one. Example: 5 becomes 6,
        // 0xFFFFFFFF stays, and an edge lane is left for Step to read.
        const __m128i step = _mm_andnot_si128(_mm_cmpeq_epi32(c, all), all);
        _mm_storeu_si128((__m128i*)(v.counter + l),
                         _mm_sub_epi32(c, _mm_andnot_si128(_mm_castps_si128(edge), step)));
        // The multiply and the add round separately, as the baseline's double expression does,
        // because contraction is off.
        const __m256d u =
            Add(Mul(_mm256_cvtps_pd(_mm_loadu_ps(v.rateCv + l)), _mm256_loadu_pd(v.depth + l)),
                _mm256_loadu_pd(v.rateCubed + l));
        _mm256_storeu_pd(v.u + l, u);
        const __m128i sameLow =
            _mm_cmpeq_epi32(_mm_loadu_si128((const __m128i*)(v.low + l)),
                            _mm_loadu_si128((const __m128i*)(v.incrementLow + l)));
        // movemask puts lane k at bit k, the layout RateBaseline writes. The low term inverts the
        // equal lanes: lanes 0, 1 and 3 equal gives 0b1011, and 0b1011 ^ 15 = 0b0100 marks lane 2.
        // NEQ_UQ counts a NaN u as stale, as != does.
        const int edges = _mm_movemask_ps(edge);
        const int stale =
            edges |
            _mm256_movemask_pd(_mm256_cmp_pd(u, _mm256_loadu_pd(v.incrementU + l), _CMP_NEQ_UQ)) |
            (_mm_movemask_ps(_mm_castsi128_ps(sameLow)) ^ 15);
        v.edges[l / 4] = (uint8_t)edges;
        v.stale[l / 4] = (uint8_t)stale;
    }
}

namespace {

// K: the waveform of every lane, or -1 when they differ.
template <int K>
void WaveLoop(const LfoLanes& v) {
    const __m256d one = Set(1);
    for (int l = 0; l < v.padded; l += 4) {
        const __m256d d = _mm256_loadu_pd(v.increment + l);
        const __m128 restart = Gate(_mm_loadu_ps(v.restartIn + l));
        __m256d phase = _mm256_loadu_pd(v.phase + l);
        // The restart edge is a mask of four floats; Wide stretches it to four doubles so it can
        // select the phase.
        phase = Select(Wide(Rising(_mm_loadu_ps(v.previousRestart + l), restart)), d, phase);
        _mm_storeu_ps(v.previousRestart + l, restart);

        __m256d w;
        if constexpr (K >= 0) {
            w = WaveOf<K>(phase, d);
        } else {
            // Each waveform the lanes use, blended by lane.
            const __m128i kind = _mm_loadu_si128((const __m128i*)(v.waveform + l));
            unsigned used = 0;
            // used holds the waveforms among these four lanes, padding lanes included with their
            // waveform of 0. Each one is computed for all four lanes and kept where the lane's
            // index matches, so every lane is written.
            for (int k = 0; k < 4; ++k) used |= 1u << v.waveform[l + k];
            w = _mm256_setzero_pd();
            for (unsigned x = used; x; x &= x - 1) {
                const int k = __builtin_ctz(x);
                const __m128 lanes = _mm_castsi128_ps(_mm_cmpeq_epi32(kind, _mm_set1_epi32(k)));
                w = Select(Wide(lanes), Wave(k, phase, d), w);
            }
        }

        phase = Add(phase, d);
        // The phase wraps once, as in the baseline.
        phase = Select(Ge(phase, one), Sub(phase, one), phase);
        _mm256_storeu_pd(v.phase + l, phase);

        if (v.quantised) {
            // CabledStep where the step CV is cabled.
            const __m256d cabled = Wide(_mm_castsi128_ps(_mm_cmpgt_epi32(
                _mm_loadu_si128((const __m128i*)(v.stepCabled + l)), _mm_setzero_si128())));
            const __m256d scaled =
                Mul(_mm256_cvtps_pd(_mm_loadu_ps(v.stepCv + l)), _mm256_loadu_pd(v.stepKnob + l));
            const __m256d lo = Set(-0.999), hi = Set(0.999);
            // The step is clamped to ±0.999 by compares; a NaN fails the first test and becomes
            // -0.999.
            const __m256d clamped = Select(Ge(scaled, lo), Select(Le(scaled, hi), scaled, hi), lo);
            const __m256d s = Select(cabled, clamped, _mm256_loadu_pd(v.stepClamped + l));
            // Quantise: a division only where some lane has a step.
            const __m256d unquantised = _mm256_cmp_pd(s, _mm256_setzero_pd(), _CMP_EQ_OQ);
            // The division is skipped when all four lanes have a zero step. Otherwise every lane
            // divides, and the zero-step lanes keep w and drop their quotient. Example: w 0.7 and
            // s 0.25 give 2.8, which truncates to 2, so the output is 0.5.
            if (_mm256_movemask_pd(unquantised) != 15) {
                const __m256d q = Mul(
                    _mm256_round_pd(_mm256_div_pd(w, s), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
                    s);
                w = Select(unquantised, w, q);
            }
        }
        const __m128 out = _mm256_cvtpd_ps(w);
        _mm_storeu_ps(v.out + l, out);

        // Shown: 0..1, the lower test a compare; kept only when it differs, as the module does.
        const __m128 below =
            _mm_blendv_ps(_mm_set1_ps(1.f), out, _mm_cmplt_ps(out, _mm_set1_ps(1.f)));
        // A NaN output fails both compares and shows 0. Example: 1.3 shows 1, and -0.2 shows 0.
        const __m128 shown =
            _mm_blendv_ps(_mm_setzero_ps(), below, _mm_cmpge_ps(out, _mm_setzero_ps()));
        const __m128 last = _mm_loadu_ps(v.shown + l);
        _mm_storeu_ps(v.shown + l, _mm_blendv_ps(last, shown, _mm_cmpneq_ps(shown, last)));
    }
}

}  // namespace

// Each kind from 0 to 6 is the waveform every lane shares and gets its own compiled loop; -1 or
// any other value takes the blended loop.
void WaveAvx2(const LfoLanes& v) {
    switch (v.kind) {
        case 0:
            return WaveLoop<0>(v);
        case 1:
            return WaveLoop<1>(v);
        case 2:
            return WaveLoop<2>(v);
        case 3:
            return WaveLoop<3>(v);
        case 4:
            return WaveLoop<4>(v);
        case 5:
            return WaveLoop<5>(v);
        case 6:
            return WaveLoop<6>(v);
        default:
            return WaveLoop<-1>(v);
    }
}

}  // namespace batch
