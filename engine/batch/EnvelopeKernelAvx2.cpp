// Built with -mavx2 -ffp-contract=off: the segments' products and sums must round as the
// module's do. Four lanes at a time, in double as the module works.
#include "engine/batch/Avx2Lanes.h"
#include "engine/batch/EnvelopeKernel.h"

namespace batch {

namespace {

using namespace avx2;

// std::isfinite: x - x is 0 only for finite x.
inline __m256d Finite(__m256d x) {
    return _mm256_cmp_pd(_mm256_sub_pd(x, x), _mm256_setzero_pd(), _CMP_EQ_OQ);
}

}  // namespace

void EnvelopeAvx2(const EnvelopeLanes& v) {
    const __m128 threshold = _mm_set1_ps(0.25f);
    const __m256d one = Set(1);
    for (int l = 0; l < v.padded; l += 4) {
        const __m128 gate = Gate(_mm_loadu_ps(v.gate + l));
        const __m128 retrig = Gate(_mm_loadu_ps(v.retrig + l));
        const __m128 previousGate = _mm_loadu_ps(v.previousGate + l);
        const __m128 previousRetrig = _mm_loadu_ps(v.previousRetrig + l);
        const __m128 high = _mm_cmpge_ps(gate, threshold);
        const __m128 wasHigh = _mm_cmpge_ps(previousGate, threshold);
        const __m128 rising = Rising(previousRetrig, retrig);
        // (Re)start: high after low or at a retrigger; release start: low after high.
        const __m128 restart =
            _mm_and_ps(high, _mm_or_ps(_mm_cmplt_ps(previousGate, threshold), rising));
        const __m128 releaseStart = _mm_andnot_ps(high, wasHigh);
        const __m128 rare = _mm_or_ps(restart, releaseStart);
        v.rare[l / 4] = (uint8_t)_mm_movemask_ps(rare);

        // A broken Time CV runs the segments at their own speed rather than freezing them.
        __m256d speed = _mm256_add_pd(
            Mul(_mm256_cvtps_pd(_mm_loadu_ps(v.timeCv + l)), _mm256_loadu_pd(v.t + l)), one);
        speed = Select(Finite(speed), speed, one);
        __m256d counter = _mm256_loadu_pd(v.counter + l);
        counter = Select(Finite(counter), counter, _mm256_setzero_pd());
        const __m256d tau = Mul(speed, counter);
        const __m256d curved = Wide(_mm_castsi128_ps(
            _mm_cmpgt_epi32(_mm_loadu_si128((const __m128i*)(v.curved + l)), _mm_setzero_si128())));
        const __m256d s = _mm256_loadu_pd(v.s + l);

        // Gate high: attack, decay, sustain.
        const __m256d attackT = _mm256_cvtps_pd(_mm_loadu_ps(v.attackT + l));
        const __m256d decayT = _mm256_cvtps_pd(_mm_loadu_ps(v.decayT + l));
        const __m256d inAttack = _mm256_cmp_pd(tau, attackT, _CMP_LE_OQ);
        const __m256d ua = _mm256_div_pd(tau, attackT);
        const __m256d restA = Sub(one, ua);
        const __m256d attack = Select(curved, Sub(one, Mul(restA, restA)), ua);
        const __m256d intoDecay = Sub(tau, attackT);
        const __m256d inDecay = _mm256_cmp_pd(intoDecay, decayT, _CMP_LE_OQ);
        const __m256d ud = _mm256_div_pd(intoDecay, decayT);
        const __m256d restD = Sub(one, ud);
        const __m256d decay = Select(curved, _mm256_add_pd(Mul(Mul(restD, restD), Sub(one, s)), s),
                                     Sub(one, Mul(Sub(one, s), ud)));
        const __m256d moving = _mm256_or_pd(inAttack, inDecay);
        const __m256d highOut = Select(inAttack, attack, Select(inDecay, decay, s));

        // Gate low: release, then silence.
        const __m256d releaseT = _mm256_cvtps_pd(_mm_loadu_ps(v.releaseT + l));
        const __m256d done = _mm256_cmp_pd(tau, releaseT, _CMP_GT_OQ);
        const __m256d ur = Sub(one, _mm256_div_pd(tau, releaseT));
        const __m256d release =
            Mul(Select(curved, Mul(ur, ur), ur), _mm256_cvtps_pd(_mm_loadu_ps(v.releaseLevel + l)));
        const __m256d lowOut = Select(done, _mm256_setzero_pd(), release);

        // Rare lanes keep everything for the module's step.
        const __m256d h = Wide(high);
        const __m256d keep = Wide(rare);
        const __m256d counted =
            Select(Select(h, moving, Not(done)), _mm256_add_pd(counter, one), counter);
        _mm256_storeu_pd(v.counter + l, Select(keep, _mm256_loadu_pd(v.counter + l), counted));
        const __m128 out = _mm256_cvtpd_ps(Select(h, highOut, lowOut));
        _mm_storeu_ps(v.out + l, _mm_blendv_ps(out, _mm_loadu_ps(v.out + l), rare));
        const __m128 eod = _mm_and_ps(_mm_andnot_ps(Narrow(moving), high), _mm_set1_ps(1.f));
        _mm_storeu_ps(v.eod + l, _mm_blendv_ps(eod, _mm_loadu_ps(v.eod + l), rare));
        _mm_storeu_ps(v.previousRetrig + l,
                      _mm_blendv_ps(previousRetrig, retrig, _mm_andnot_ps(rare, high)));
    }
}

}  // namespace batch
