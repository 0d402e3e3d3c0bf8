// Built with -mavx2 -ffp-contract=off: the filter's products and sums must round as the
// module's do. The arithmetic is S201Dsp's own, instantiated with four lanes of doubles; only
// the module's branches are written here, as selects.
#include <immintrin.h>

#include "engine/batch/FilterKernel.h"
#include "modules/common/LoopOffset.h"
#include "modules/filters/S201Dsp.h"

namespace batch {

namespace {

// Four doubles with the operators S201Dsp's formulas use; a double broadcasts. Local to this
// file, so nothing compiled for AVX2 can stand in for the baseline's code.
struct V4 {
    __m256d v;
    [[gnu::always_inline]] V4(__m256d x) : v(x) {}
    [[gnu::always_inline]] V4(double x) : v(_mm256_set1_pd(x)) {}
};
[[gnu::always_inline]] inline V4 operator+(V4 a, V4 b) {
    return _mm256_add_pd(a.v, b.v);
}
[[gnu::always_inline]] inline V4 operator-(V4 a, V4 b) {
    return _mm256_sub_pd(a.v, b.v);
}
[[gnu::always_inline]] inline V4 operator*(V4 a, V4 b) {
    return _mm256_mul_pd(a.v, b.v);
}
[[gnu::always_inline]] inline V4 operator/(V4 a, V4 b) {
    return _mm256_div_pd(a.v, b.v);
}

// S201Dsp::UnitLimit: `v > 0 ? v : 0` is the maximum's definition (NaN and -0 land on +0),
// `v < 1 ? v : 1` the minimum's.
[[gnu::always_inline]] inline __m256d UnitLimit(__m256d v) {
    return _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(1.0));
}

[[gnu::always_inline]] inline __m256d Widen(const float* p) {
    return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

// The offsets of four lanes' draws, (state * powers) mod 2^31; the draws fit an int32.
[[gnu::always_inline]] inline V4 Offsets(__m256i state, const uint32_t* powers) {
    const __m256i p = _mm256_cvtepu32_epi64(_mm_loadu_si128((const __m128i*)powers));
    const __m256i draws =
        _mm256_and_si256(_mm256_mul_epu32(p, state), _mm256_set1_epi64x(kDrawMask));
    const __m128i low = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(draws, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
    return dsp::OffsetOfDraw<V4>(_mm256_cvtepi32_pd(low));
}

}  // namespace

void FilterAvx2(const FilterLanes& f) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d infinity = _mm256_set1_pd(__builtin_inf());
    const __m256i state = _mm256_set1_epi64x(f.state);
    for (int l = 0; l < f.padded; l += 4) {
        const V4 x = S201Dsp::Drive<V4>(Widen(f.audio + l), _mm256_loadu_pd(f.level + l),
                                        Offsets(state, f.powers + l));
        const __m256d m =
            UnitLimit(S201Dsp::CutoffControl<V4>(
                          Widen(f.cutoffCv + l), _mm256_loadu_pd(f.cutoff + l),
                          Widen(f.frequencyCv + l), _mm256_loadu_pd(f.frequencyDepth + l))
                          .v);
        const __m256d r =
            UnitLimit(S201Dsp::ResonanceControl<V4>(Widen(f.resonanceCv + l),
                                                    _mm256_loadu_pd(f.resonanceDepth + l),
                                                    _mm256_loadu_pd(f.resonance + l))
                          .v);

        __m256d feedback = _mm256_loadu_pd(f.feedback + l);
        __m256d gain = _mm256_loadu_pd(f.gain + l);
        __m256d inverseG = _mm256_loadu_pd(f.inverseG + l);
        __m256d loopScale = _mm256_loadu_pd(f.loopScale + l);
        // S201Dsp::UpdateCoefficients for the lanes whose controls moved.
        const __m256d cachedResonance = _mm256_loadu_pd(f.cachedResonance + l);
        const __m256d newResonance = _mm256_cmp_pd(r, cachedResonance, _CMP_NEQ_UQ);
        const __m256d moved = _mm256_or_pd(
            _mm256_cmp_pd(m, _mm256_loadu_pd(f.cachedCutoff + l), _CMP_NEQ_UQ), newResonance);
        if (!_mm256_testz_pd(moved, moved)) {
            feedback = _mm256_blendv_pd(feedback, S201Dsp::FeedbackOf<V4>(r).v, newResonance);
            const V4 g = S201Dsp::GainOf<V4>(_mm256_loadu_pd(f.prefactor + l), m);
            gain = _mm256_blendv_pd(gain, g.v, moved);
            inverseG = _mm256_blendv_pd(inverseG, dsp::ZdfOnePoleT<V4>::InverseG(g).v, moved);
            loopScale = _mm256_blendv_pd(loopScale, S201Dsp::LoopScaleOf<V4>(g, feedback).v, moved);
            _mm256_storeu_pd(f.cachedCutoff + l,
                             _mm256_blendv_pd(_mm256_loadu_pd(f.cachedCutoff + l), m, moved));
            _mm256_storeu_pd(f.cachedResonance + l,
                             _mm256_blendv_pd(cachedResonance, r, newResonance));
            _mm256_storeu_pd(f.feedback + l, feedback);
            _mm256_storeu_pd(f.gain + l, gain);
            _mm256_storeu_pd(f.inverseG + l, inverseG);
            _mm256_storeu_pd(f.loopScale + l, loopScale);
        }

        dsp::ZdfOnePoleT<V4> outputStage, inputStage;
        outputStage.s = _mm256_loadu_pd(f.s1 + l);
        inputStage.s = _mm256_loadu_pd(f.s2 + l);
        __m256d v =
            S201Dsp::LoopInput<V4>(x, outputStage.s, inputStage.s, gain, feedback, loopScale).v;
        // The limit: `v >= -level ? (v < level ? v : level) : -level`, NaN on -level.
        {
            const __m256d level = Widen(f.clipLevel + l);
            const __m256d low = _mm256_xor_pd(level, sign);
            v = _mm256_blendv_pd(low, _mm256_min_pd(v, level), _mm256_cmp_pd(v, low, _CMP_GE_OQ));
        }
        const V4 y = outputStage.Peek(v, gain, inverseG);
        outputStage.Commit(y);
        inputStage.Commit(V4(v) - V4(feedback) * y);

        // A lane whose state is no longer finite restarts from rest, as dsp::AllFinite finds.
        const __m256d sum = _mm256_add_pd(outputStage.s.v, inputStage.s.v);
        const __m256d finite = _mm256_cmp_pd(_mm256_andnot_pd(sign, sum), infinity, _CMP_LT_OQ);
        _mm256_storeu_pd(f.s1 + l, _mm256_and_pd(finite, outputStage.s.v));
        _mm256_storeu_pd(f.s2 + l, _mm256_and_pd(finite, inputStage.s.v));
        _mm_storeu_ps(f.out + l, _mm256_cvtpd_ps(y.v));
    }
}

}  // namespace batch
