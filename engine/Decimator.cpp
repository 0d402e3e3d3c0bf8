#include "engine/Decimator.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KOVATINE_X86 1
#define KOVATINE_AVX2 __attribute__((target("avx2,fma"), always_inline)) inline
#endif

namespace decimation {

namespace {
const int kFixedTaps[17] = {51,   101,  151,  201,  301,  401,  601,  801,  1001,
                            1301, 1601, 2001, 2601, 3201, 4801, 6401, 12801};
const char* const kNames[kFilterChoices] = {
    "IIR Chamberlin (>2X)", "FIR Auto taps", "FIR Auto double taps", "FIR 51 taps",
    "FIR 101 taps",         "FIR 151 taps",  "FIR 201 taps",         "FIR 301 taps",
    "FIR 401 taps",         "FIR 601 taps",  "FIR 801 taps",         "FIR 1001 taps",
    "FIR 1301 taps",        "FIR 1601 taps", "FIR 2001 taps",        "FIR 2601 taps",
    "FIR 3201 taps",        "FIR 4801 taps", "FIR 6401 taps",        "FIR 12801 taps"};
}  // namespace

int FirLength(int choice, int factor) {
    if (choice == 1) return factor > 1 ? (factor / 2) * 50 + 1 : 0;
    if (choice == 2) return factor > 1 ? (factor / 2) * 100 + 1 : 0;
    if (choice >= 3 && choice < kFilterChoices) return kFixedTaps[choice - 3];
    return 0;
}

const char* FilterName(int choice) {
    return choice >= 0 && choice < kFilterChoices ? kNames[choice] : "";
}

void DesignKernel(float* kernel, int taps, float cutoff) {
    if (taps < 3 || taps > kMaxTaps) return;
    const float pi = 3.1415927f;
    const int m = (taps - 1) / 2;
    const float span = (float)(taps - 1);
    for (int i = 0; i <= taps / 2 + 1 && i < kKernelSize; ++i) {
        float d = (float)(i - m);
        // Where 2cd is whole the sinc is exactly zero (every F-th tap; every other one at 2X,
        // which the half-band decimation relies on); sin() of the rounded argument is not.
        const float t = 2.f * cutoff * d;
        float s = i == m ? 2.f * cutoff : t == std::floor(t) ? 0.f : std::sin(pi * t) / (pi * d);
        float w = 0.42f - 0.5f * std::cos(2.f * pi * (float)i / span) +
                  0.08f * std::cos(4.f * pi * (float)i / span);
        kernel[i] = s * w;
    }
}

float IirCoefficient(float hostRate, int factor) {
    float f = 60000.f / (hostRate * (float)factor);
    return f >= 0.f ? (f <= kMaxIirCoefficient ? f : kMaxIirCoefficient) : kMaxIirCoefficient;
}

void Convolve2Portable(const float* kernel, int taps, const float* l, const float* r, float* outL,
                       float* outR) {
    const int m = (taps - 1) / 2;
    float accL[4] = {0, 0, 0, 0}, accR[4] = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= m; k += 4)
        for (int j = 0; j < 4; ++j) {
            accL[j] += kernel[k + j] * (l[k + j] + l[taps - 1 - k - j]);
            accR[j] += kernel[k + j] * (r[k + j] + r[taps - 1 - k - j]);
        }
    for (; k < m; ++k) {
        accL[0] += kernel[k] * (l[k] + l[taps - 1 - k]);
        accR[0] += kernel[k] * (r[k] + r[taps - 1 - k]);
    }
    *outL = (accL[0] + accL[1]) + (accL[2] + accL[3]) + kernel[m] * l[m];
    *outR = (accR[0] + accR[1]) + (accR[2] + accR[3]) + kernel[m] * r[m];
}

#ifdef KOVATINE_X86
namespace {

// The lane sums of two vectors, one reduction for both channels.
KOVATINE_AVX2 Pair Reduce2(__m256 a, __m256 b) {
    const __m256 t = _mm256_hadd_ps(a, b);
    __m128 u = _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1));
    u = _mm_hadd_ps(u, u);
    return {_mm_cvtss_f32(u), _mm_cvtss_f32(_mm_shuffle_ps(u, u, 1))};
}

// Sum over i < n of kernel[i] x l[i] (and r[i]) in whole vectors. The kernel is readable to the
// next multiple of 8; the last vector loads only the lanes below n (the values past a window
// may be anything, and zero times infinity is not zero).
KOVATINE_AVX2 Pair Dot2(const float* kernel, int n, const float* l, const float* r) {
    alignas(32) static const int32_t kMasks[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                   0,  0,  0,  0,  0,  0,  0,  0};
    __m256 aL0 = _mm256_setzero_ps(), aL1 = _mm256_setzero_ps();
    __m256 aR0 = _mm256_setzero_ps(), aR1 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256 k0 = _mm256_loadu_ps(kernel + i);
        const __m256 k1 = _mm256_loadu_ps(kernel + i + 8);
        aL0 = _mm256_fmadd_ps(k0, _mm256_loadu_ps(l + i), aL0);
        aR0 = _mm256_fmadd_ps(k0, _mm256_loadu_ps(r + i), aR0);
        aL1 = _mm256_fmadd_ps(k1, _mm256_loadu_ps(l + i + 8), aL1);
        aR1 = _mm256_fmadd_ps(k1, _mm256_loadu_ps(r + i + 8), aR1);
    }
    if (i + 8 <= n) {
        const __m256 k0 = _mm256_loadu_ps(kernel + i);
        aL0 = _mm256_fmadd_ps(k0, _mm256_loadu_ps(l + i), aL0);
        aR0 = _mm256_fmadd_ps(k0, _mm256_loadu_ps(r + i), aR0);
        i += 8;
    }
    if (i < n) {
        const __m256i mask =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMasks + 8 - (n - i)));
        const __m256 k0 = _mm256_loadu_ps(kernel + i);
        aL1 = _mm256_fmadd_ps(k0, _mm256_maskload_ps(l + i, mask), aL1);
        aR1 = _mm256_fmadd_ps(k0, _mm256_maskload_ps(r + i, mask), aR1);
    }
    return Reduce2(_mm256_add_ps(aL0, aL1), _mm256_add_ps(aR0, aR1));
}

__attribute__((target("avx2,fma"))) void Convolve2Avx2(const float* kernel, int taps,
                                                       const float* l, const float* r, float* outL,
                                                       float* outR) {
    const int m = (taps - 1) / 2;
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    __m256 aL0 = _mm256_setzero_ps(), aL1 = _mm256_setzero_ps();
    __m256 aR0 = _mm256_setzero_ps(), aR1 = _mm256_setzero_ps();
    int k = 0;
    // Pairs k and N-1-k: the back half is read as 8 values ending at N-1-k, then reversed.
    for (; k + 16 <= m; k += 16) {
        __m256 k0 = _mm256_loadu_ps(kernel + k);
        __m256 k1 = _mm256_loadu_ps(kernel + k + 8);
        __m256 bL0 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(l + taps - 8 - k), reverse);
        __m256 bL1 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(l + taps - 16 - k), reverse);
        __m256 bR0 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(r + taps - 8 - k), reverse);
        __m256 bR1 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(r + taps - 16 - k), reverse);
        aL0 = _mm256_fmadd_ps(k0, _mm256_add_ps(_mm256_loadu_ps(l + k), bL0), aL0);
        aL1 = _mm256_fmadd_ps(k1, _mm256_add_ps(_mm256_loadu_ps(l + k + 8), bL1), aL1);
        aR0 = _mm256_fmadd_ps(k0, _mm256_add_ps(_mm256_loadu_ps(r + k), bR0), aR0);
        aR1 = _mm256_fmadd_ps(k1, _mm256_add_ps(_mm256_loadu_ps(r + k + 8), bR1), aR1);
    }
    if (k + 8 <= m) {
        __m256 k0 = _mm256_loadu_ps(kernel + k);
        __m256 bL0 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(l + taps - 8 - k), reverse);
        __m256 bR0 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(r + taps - 8 - k), reverse);
        aL0 = _mm256_fmadd_ps(k0, _mm256_add_ps(_mm256_loadu_ps(l + k), bL0), aL0);
        aR0 = _mm256_fmadd_ps(k0, _mm256_add_ps(_mm256_loadu_ps(r + k), bR0), aR0);
        k += 8;
    }
    const Pair sums = Reduce2(_mm256_add_ps(aL0, aL1), _mm256_add_ps(aR0, aR1));
    float sL = sums.left, sR = sums.right;
    for (; k < m; ++k) {
        sL += kernel[k] * (l[k] + l[taps - 1 - k]);
        sR += kernel[k] * (r[k] + r[taps - 1 - k]);
    }
    *outL = sL + kernel[m] * l[m];
    *outR = sR + kernel[m] * r[m];
}

}  // namespace
#endif

#ifdef KOVATINE_X86
namespace {
// Decided once when the library loads, so the per-sample call carries no guard.
const bool kFast = [] {
    __builtin_cpu_init();  // this may run before the runtime's own start-up code
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}();
}  // namespace
#endif

bool HasFastPath() {
#ifdef KOVATINE_X86
    return kFast;
#else
    return false;
#endif
}

void Convolve2(const float* kernel, int taps, const float* l, const float* r, float* outL,
               float* outR) {
#ifdef KOVATINE_X86
    if (HasFastPath()) return Convolve2Avx2(kernel, taps, l, r, outL, outR);
#endif
    Convolve2Portable(kernel, taps, l, r, outL, outR);
}

void PlanSplit(FirSplit& split, const float* kernel, int taps, int factor) {
    split.taps = split.factor = split.keep = 0;
    split.lines = 1;
    split.capacity = kHistorySize;
    split.folded = split.plain = split.plainAt = split.centreAt = 0;
    split.centreWeight = 0.f;
    std::memset(split.plainKernel, 0, sizeof(split.plainKernel));
    std::memset(split.stepWeights, 0, sizeof(split.stepWeights));
    if (taps < 5 || taps > kMaxTaps || (taps & 1) == 0 || factor < 1 || factor > kMaxFactor)
        return;
    split.taps = taps;
    split.factor = factor;
    const int m = (taps - 1) / 2;
    // K(j) from the stored first half.
    auto full = [&](int j) { return kernel[j <= taps - 1 - j ? j : taps - 1 - j]; };
    for (int k = 0; k < factor; ++k)
        if (factor - 1 - k < taps) split.stepWeights[k] = full(factor - 1 - k);

    bool halfBand = factor == 2;
    for (int j = 0; halfBand && j < taps; ++j)
        if (j != m && ((j - m) & 1) == 0 && full(j) != 0.f) halfBand = false;
    if (halfBand) {
        // Line 1 holds sub-step 1 (w[j], j even, at age j/2), line 0 sub-step 0 (odd j, age
        // (j-1)/2); a stored value of age a sits at index a - 1 when the host sample starts.
        split.lines = 2;
        split.capacity = kHistorySize / 2;
        split.keep = m + 2;
        const int line = (m & 1) ? 1 : 0;  // the line whose taps are not zero
        split.plainAt = line * split.capacity;
        for (int j = 2 + (1 - line); j < taps; j += 2) split.plainKernel[split.plain++] = full(j);
        split.centreAt = (m & 1 ? 0 : split.capacity) + m / 2 - 1;
        split.centreWeight = full(m);
        return;
    }
    // One line: w[j] for j >= F is the stored value j - F. Values j and N-1-j pair up while
    // both are at least F.
    split.keep = taps;
    const int past = taps - factor;
    split.folded = taps - 2 * factor >= kFoldFrom ? taps - 2 * factor : 0;
    split.plain = past > split.folded ? past - split.folded : 0;
    split.plainAt = split.folded;
    for (int i = 0; i < split.plain; ++i) split.plainKernel[i] = full(split.folded + i + factor);
}

int Rewind(const FirSplit& split, float* channel) {
    const int n = split.keep - 1;
    for (int p = 0; p < split.lines; ++p) {
        float* line = channel + p * split.capacity;
        std::memmove(line + split.capacity - n, line, sizeof(float) * (size_t)n);
    }
    return split.capacity - n;
}

namespace {

// Sum over i < n of kernel[i] x l[i] (and r[i]).
Pair Dot2Portable(const float* kernel, int n, const float* l, const float* r) {
    float aL[4] = {0, 0, 0, 0}, aR[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        aL[i & 3] += kernel[i] * l[i];
        aR[i & 3] += kernel[i] * r[i];
    }
    return {(aL[0] + aL[1]) + (aL[2] + aL[3]), (aR[0] + aR[1]) + (aR[2] + aR[3])};
}

// The parts the plan has beyond the folded one (which the caller has summed into p).
template <class Dot>
Pair PlainAndCentre(const FirSplit& split, const float* l, const float* r, Pair p, Dot dot) {
    if (split.plain > 0) {
        const Pair q = dot(split.plainKernel, split.plain, l + split.plainAt, r + split.plainAt);
        p.left += q.left;
        p.right += q.right;
    }
    if (split.centreWeight != 0.f) {
        p.left += split.centreWeight * l[split.centreAt];
        p.right += split.centreWeight * r[split.centreAt];
    }
    return p;
}

#ifdef KOVATINE_X86
// Long filters: the folded part, then the rest.
__attribute__((target("avx2,fma"), noinline)) Pair PastSumFolded(const FirSplit& split,
                                                                 const float* kernel,
                                                                 const float* l, const float* r) {
    Pair p;
    Convolve2Avx2(kernel + split.factor, split.folded, l, r, &p.left, &p.right);
    const Pair q = Dot2(split.plainKernel, split.plain, l + split.plainAt, r + split.plainAt);
    return {p.left + q.left, p.right + q.right};
}

// Short filters and the half-band line are one dot product (and the centre tap), kept lean:
// this runs once per host sample.
__attribute__((target("avx2,fma"))) Pair PastSum2Avx2(const FirSplit& split, const float* kernel,
                                                      const float* l, const float* r) {
    if (split.folded > 0) return PastSumFolded(split, kernel, l, r);
    Pair p = Dot2(split.plainKernel, split.plain, l + split.plainAt, r + split.plainAt);
    if (split.centreWeight != 0.f) {
        p.left += split.centreWeight * l[split.centreAt];
        p.right += split.centreWeight * r[split.centreAt];
    }
    return p;
}
#endif

}  // namespace

Pair PastSum2Portable(const FirSplit& split, const float* kernel, const float* l, const float* r) {
    Pair p = {0.f, 0.f};
    if (split.folded > 0)
        Convolve2Portable(kernel + split.factor, split.folded, l, r, &p.left, &p.right);
    return PlainAndCentre(split, l, r, p, Dot2Portable);
}

#ifdef KOVATINE_X86
const PastSumFunction PastSum2 = kFast ? PastSum2Avx2 : PastSum2Portable;
#else
const PastSumFunction PastSum2 = PastSum2Portable;
#endif

}  // namespace decimation
