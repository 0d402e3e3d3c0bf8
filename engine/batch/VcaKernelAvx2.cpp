// Built with -mavx2 -ffp-contract=off: the crossfade's products and sum must round as the
// module's do.
#include <immintrin.h>

#include "engine/batch/VcaKernel.h"

namespace batch {

namespace {

// The limit of S404VCA::Amplify: in range keeps the value, NaN lands on -limit.
inline __m256 Limit(__m256 v, __m256 limit, __m256& outOfRange) {
    const __m256 low = _mm256_xor_ps(limit, _mm256_set1_ps(-0.f));
    const __m256 in =
        _mm256_and_ps(_mm256_cmp_ps(v, limit, _CMP_LE_OQ), _mm256_cmp_ps(v, low, _CMP_GE_OQ));
    outOfRange =
        _mm256_or_ps(outOfRange, _mm256_xor_ps(in, _mm256_castsi256_ps(_mm256_set1_epi32(-1))));
    const __m256 rail = _mm256_blendv_ps(low, limit, _mm256_cmp_ps(v, limit, _CMP_GT_OQ));
    return _mm256_blendv_ps(rail, v, in);
}

}  // namespace

void AmplifyAvx2(const VcaLanes& v) {
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 one = _mm256_set1_ps(1.f);
    for (int l = 0; l < v.padded; l += 8) {
        const __m256 gain = _mm256_loadu_ps(v.gain + l);
        const __m256 limit = _mm256_loadu_ps(v.limit + l);
        // Lanes at or below zero gain are silent (+0) and never clip.
        const __m256 live = _mm256_cmp_ps(gain, _mm256_setzero_ps(), _CMP_NLE_UQ);
        const __m256 v1 = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_loadu_ps(v.in1 + l), _mm256_loadu_ps(v.level1 + l)), gain);
        const __m256 v2 = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_loadu_ps(v.in2 + l), _mm256_loadu_ps(v.level2 + l)), gain);
        __m256 out = _mm256_setzero_ps();
        const __m256 o1 = Limit(v1, limit, out);
        const __m256 o2 = Limit(v2, limit, out);
        const __m256 x = _mm256_sub_ps(half, _mm256_mul_ps(_mm256_loadu_ps(v.crossfade + l), half));
        const __m256 mix =
            _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, x), o2), _mm256_mul_ps(x, o1));
        _mm256_storeu_ps(v.o1 + l, _mm256_and_ps(live, o1));
        _mm256_storeu_ps(v.o2 + l, _mm256_and_ps(live, o2));
        _mm256_storeu_ps(v.mix + l, _mm256_and_ps(live, mix));
        v.clipped[l / 8] = (uint8_t)_mm256_movemask_ps(_mm256_and_ps(live, out));
    }
}

}  // namespace batch
