#include "engine/Decimator.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KOVATINE_X86 1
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
        float s = i == m ? 2.f * cutoff : std::sin(2.f * pi * cutoff * d) / (pi * d);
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


__attribute__((target("avx2,fma"))) void Convolve2Avx2(const float* kernel, int taps,
                                                       const float* l, const float* r, float* outL,
                                                       float* outR) {
    const int m = (taps - 1) / 2;
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    __m256 aL0 = _mm256_setzero_ps(), aL1 = _mm256_setzero_ps();
    __m256 aR0 = _mm256_setzero_ps(), aR1 = _mm256_setzero_ps();
    int k = 0;
    if (m >= 8) {
        // The newest values were stored a moment ago one by one; gathering them with scalar
        // loads lets the processor forward those stores instead of stalling a wide load.
        const __m256 fL = _mm256_setr_ps(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]);
        const __m256 fR = _mm256_setr_ps(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
        const __m256 k0 = _mm256_loadu_ps(kernel);
        __m256 bL = _mm256_permutevar8x32_ps(_mm256_loadu_ps(l + taps - 8), reverse);
        __m256 bR = _mm256_permutevar8x32_ps(_mm256_loadu_ps(r + taps - 8), reverse);
        aL1 = _mm256_mul_ps(k0, _mm256_add_ps(fL, bL));
        aR1 = _mm256_mul_ps(k0, _mm256_add_ps(fR, bR));
        k = 8;
    }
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
    // One reduction for both channels.
    const __m256 t = _mm256_hadd_ps(_mm256_add_ps(aL0, aL1), _mm256_add_ps(aR0, aR1));
    __m128 u = _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1));
    u = _mm_hadd_ps(u, u);
    float sL = _mm_cvtss_f32(u);
    float sR = _mm_cvtss_f32(_mm_shuffle_ps(u, u, 1));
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
const bool kFast = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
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

}  // namespace decimation
