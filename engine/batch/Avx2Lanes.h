// Lane helpers for the AVX2 kernels: four double lanes, with the float lanes beside them as
// four-wide SSE values. Include only from files built with -mavx2, never from a header.
#pragma once

#include <immintrin.h>

namespace batch::avx2 {
namespace {

inline __m256d Set(double x) {
    return _mm256_set1_pd(x);
}
// c ? a : b per lane.
inline __m256d Select(__m256d c, __m256d a, __m256d b) {
    return _mm256_blendv_pd(b, a, c);
}
inline __m256d Ge(__m256d a, __m256d b) {
    return _mm256_cmp_pd(a, b, _CMP_GE_OQ);
}
inline __m256d Le(__m256d a, __m256d b) {
    return _mm256_cmp_pd(a, b, _CMP_LE_OQ);
}
inline __m256d Add(__m256d a, __m256d b) {
    return _mm256_add_pd(a, b);
}
inline __m256d Sub(__m256d a, __m256d b) {
    return _mm256_sub_pd(a, b);
}
inline __m256d Mul(__m256d a, __m256d b) {
    return _mm256_mul_pd(a, b);
}
// Four float lane masks widened to double lane masks.
inline __m256d Wide(__m128 mask) {
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(mask)));
}
// Four double lane masks narrowed to float lane masks.
inline __m128 Narrow(__m256d mask) {
    return _mm256_castps256_ps128(_mm256_permutevar8x32_ps(
        _mm256_castpd_ps(mask), _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
}
inline __m256d Not(__m256d mask) {
    return _mm256_xor_pd(mask, _mm256_castsi256_pd(_mm256_set1_epi32(-1)));
}
// GateValue: NaN counts as low.
inline __m128 Gate(__m128 v) {
    return _mm_and_ps(_mm_cmpord_ps(v, v), v);
}
// RisingEdge: below 0.25 before, 0.25 or more now.
inline __m128 Rising(__m128 previous, __m128 now) {
    const __m128 threshold = _mm_set1_ps(0.25f);
    return _mm_and_ps(_mm_cmplt_ps(previous, threshold), _mm_cmpge_ps(now, threshold));
}

}  // namespace
}  // namespace batch::avx2
