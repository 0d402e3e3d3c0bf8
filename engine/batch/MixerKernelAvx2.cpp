// Built with -mavx2 -ffp-contract=off: a fused multiply-add would round differently from the
// module's separate product and sum.
#include <immintrin.h>

#include "engine/batch/MixerKernel.h"

namespace batch {

void MixAvx2(const MixerLanes& m) {
    for (int l = 0; l < m.padded; l += 4) {
        __m256d sum = _mm256_setzero_pd();
        for (int i = 0; i < 4; ++i) {
            const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(m.inputs[i] + l));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_loadu_pd(m.gains[i] + l), x));
        }
        const __m256d y = _mm256_mul_pd(_mm256_loadu_pd(m.master + l), sum);
        _mm_storeu_ps(m.out + l, _mm256_cvtpd_ps(y));
    }
}

}  // namespace batch
