// Built with -mavx2 -ffp-contract=off: the saws' products and sums must round as the module's
// do. Each branch of the module becomes a select that computes the same value per lane.
#include <immintrin.h>

#include "engine/batch/OscKernel.h"

namespace batch {

namespace {

inline __m256 Select(__m256 mask, __m256 yes, __m256 no) {
    return _mm256_blendv_ps(no, yes, mask);
}

// dsp::WrapUnit.
inline __m256 Wrap(__m256 p, __m256 one) {
    return Select(_mm256_cmp_ps(p, one, _CMP_GE_OQ), _mm256_sub_ps(p, one), p);
}

// dsp::PolyBlepSaw. Only one of the two divisions is ever used per lane, so one division of
// the selected numerator gives the same quotient; it runs only when a lane is at a wrap.
inline __m256 Saw(__m256 p, __m256 d, __m256 one, __m256 two) {
    const __m256 twoP = _mm256_mul_ps(two, p);
    const __m256 plain = _mm256_sub_ps(twoP, one);
    const __m256 start = _mm256_cmp_ps(p, d, _CMP_LT_OQ);
    const __m256 end = _mm256_and_ps(_mm256_cmp_ps(p, _mm256_sub_ps(one, d), _CMP_GE_OQ),
                                     _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_GT_OQ));
    if (!_mm256_movemask_ps(_mm256_or_ps(start, end))) return plain;
    const __m256 pm1 = _mm256_sub_ps(p, one);
    const __m256 u = _mm256_div_ps(Select(start, p, pm1), d);
    const __m256 twoU = _mm256_mul_ps(two, u);
    const __m256 uu = _mm256_mul_ps(u, u);
    const __m256 rising = _mm256_add_ps(_mm256_sub_ps(twoP, twoU), uu);
    const __m256 ending = _mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(twoP, two), twoU), uu);
    return Select(start, rising, Select(end, ending, plain));
}

}  // namespace

void TwoSawsAvx2(const TwoSawLanes& v) {
    // Locals, so the stores to the lanes cannot make the compiler reload the pointers.
    const float* __restrict cvIn = v.cvIn;
    const float* __restrict fmIn = v.fmIn;
    const float* __restrict fmScale = v.fmScale;
    const float* __restrict tuneFactor = v.tuneFactor;
    const float* __restrict sampleRate = v.sampleRate;
    const float* __restrict detuneRatio = v.detuneRatio;
    float* __restrict frequency = v.frequency;
    float* __restrict signs = v.sign;
    float* __restrict d1s = v.d1;
    float* __restrict d2s = v.d2;
    float* __restrict phase1 = v.phase1;
    float* __restrict phase2 = v.phase2;
    float* __restrict saw = v.saw;
    float* __restrict pulse = v.pulse;
    const __m256 zero = _mm256_setzero_ps();
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 one = _mm256_set1_ps(1.f);
    const __m256 two = _mm256_set1_ps(2.f);
    const __m256 signBit = _mm256_set1_ps(-0.f);
    // S304VCO::ClampCv: a maximum and a minimum, NaN on the lower bound.
    const __m256 lowCv = _mm256_set1_ps(-6.f);
    const __m256 highCv = _mm256_set1_ps(3.f);
    for (int l = 0; l < v.padded; l += 8) {
        const __m256 in = _mm256_loadu_ps(cvIn + l);
        const __m256 above = Select(_mm256_cmp_ps(in, lowCv, _CMP_GT_OQ), in, lowCv);
        const __m256 cv = Select(_mm256_cmp_ps(above, highCv, _CMP_LT_OQ), above, highCv);
        int changed =
            _mm256_movemask_ps(_mm256_cmp_ps(cv, _mm256_loadu_ps(v.pitchCache + l), _CMP_NEQ_UQ));
        if (changed) {
            _mm256_storeu_ps(v.cv + l, cv);
            for (; changed; changed &= changed - 1) v.pitch(v.context, l + __builtin_ctz(changed));
        }
        const __m256 fmHz = _mm256_mul_ps(_mm256_loadu_ps(fmScale + l), _mm256_loadu_ps(fmIn + l));
        const __m256 f = _mm256_add_ps(
            _mm256_mul_ps(_mm256_loadu_ps(v.base + l), _mm256_loadu_ps(tuneFactor + l)), fmHz);
        __m256 sign = _mm256_loadu_ps(signs + l);
        __m256 d1 = _mm256_loadu_ps(d1s + l);
        __m256 d2 = _mm256_loadu_ps(d2s + l);
        // A lane keeps its increments, and the frequency they belong to, while it stands.
        const __m256 kept = _mm256_loadu_ps(frequency + l);
        const __m256 moved = _mm256_cmp_ps(f, kept, _CMP_NEQ_UQ);
        if (_mm256_movemask_ps(moved)) {
            // S304VCO::SetIncrements where the frequency moved.
            const __m256 newSign =
                Select(_mm256_cmp_ps(f, zero, _CMP_GE_OQ), one, _mm256_set1_ps(-1.f));
            const __m256 rate = _mm256_loadu_ps(sampleRate + l);
            const __m256 sr = Select(_mm256_cmp_ps(rate, one, _CMP_GE_OQ), rate, one);
            const __m256 nyquist = _mm256_mul_ps(sr, half);
            const __m256 a = _mm256_andnot_ps(signBit, f);
            const __m256 clamped =
                Select(_mm256_cmp_ps(a, zero, _CMP_GE_OQ),
                       Select(_mm256_cmp_ps(a, nyquist, _CMP_LE_OQ), a, nyquist), zero);
            const __m256 newD1 = _mm256_div_ps(clamped, sr);
            const __m256 t = _mm256_mul_ps(newD1, _mm256_loadu_ps(detuneRatio + l));
            const __m256 newD2 = Select(_mm256_cmp_ps(t, half, _CMP_GT_OQ), half, t);
            sign = Select(moved, newSign, sign);
            d1 = Select(moved, newD1, d1);
            d2 = Select(moved, newD2, d2);
            _mm256_storeu_ps(frequency + l, Select(moved, f, kept));
            _mm256_storeu_ps(signs + l, sign);
            _mm256_storeu_ps(d1s + l, d1);
            _mm256_storeu_ps(d2s + l, d2);
        }
        const __m256 p1 = Wrap(_mm256_add_ps(_mm256_loadu_ps(phase1 + l), d1), one);
        const __m256 p2 = Wrap(_mm256_add_ps(_mm256_loadu_ps(phase2 + l), d2), one);
        _mm256_storeu_ps(phase1 + l, p1);
        _mm256_storeu_ps(phase2 + l, p2);
        const __m256 s1 = _mm256_mul_ps(sign, Saw(p1, d1, one, two));
        const __m256 s2 = _mm256_mul_ps(sign, Saw(p2, d2, one, two));
        _mm256_storeu_ps(saw + l, _mm256_add_ps(s1, s2));
        if (pulse) {
            const __m256 w1 = Wrap(_mm256_add_ps(p1, half), one);
            const __m256 w2 = Wrap(_mm256_add_ps(p2, half), one);
            const __m256 h1 = _mm256_mul_ps(sign, Saw(w1, d1, one, two));
            const __m256 h2 = _mm256_mul_ps(sign, Saw(w2, d2, one, two));
            const __m256 wanted =
                _mm256_castsi256_ps(_mm256_loadu_si256((const __m256i*)(v.pulseWanted + l)));
            const __m256 square = _mm256_add_ps(_mm256_sub_ps(s1, h1), _mm256_sub_ps(s2, h2));
            _mm256_storeu_ps(pulse + l, Select(wanted, square, _mm256_loadu_ps(pulse + l)));
        }
    }
}

}  // namespace batch
