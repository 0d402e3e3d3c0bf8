#include "engine/Decimator.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KOVATINE_X86 1
#define KOVATINE_AVX2 __attribute__((target("avx2,fma"), always_inline)) inline
#define KOVATINE_AVX2_LAMBDA __attribute__((target("avx2,fma"), always_inline))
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
        // The window is zero at both ends (0.42 - 0.5 + 0.08), which rounding would miss.
        float w = i == 0 ? 0.f
                         : 0.42f - 0.5f * std::cos(2.f * pi * (float)i / span) +
                               0.08f * std::cos(4.f * pi * (float)i / span);
        kernel[i] = s * w;
    }
}

float IirCoefficient(float hostRate, int factor) {
    float f = 60000.f / (hostRate * (float)factor);
    return f >= 0.f ? (f <= kMaxIirCoefficient ? f : kMaxIirCoefficient) : kMaxIirCoefficient;
}

// Frames hold (left, right): a newest-first window of N frames is 2N floats.
Pair Convolve2Portable(const float* kernel, int taps, const float* w) {
    const int m = (taps - 1) / 2;
    float aL[2] = {0, 0}, aR[2] = {0, 0};
    for (int k = 0; k < m; ++k) {
        const float* front = w + 2 * k;
        const float* back = w + 2 * (taps - 1 - k);
        aL[k & 1] += kernel[k] * (front[0] + back[0]);
        aR[k & 1] += kernel[k] * (front[1] + back[1]);
    }
    return {aL[0] + aL[1] + kernel[m] * w[2 * m], aR[0] + aR[1] + kernel[m] * w[2 * m + 1]};
}

#ifdef KOVATINE_X86
namespace {

// Lanes hold (left, right) pairs: their sums per channel.
KOVATINE_AVX2 Pair ReducePairs(__m256 a) {
    __m128 u = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    u = _mm_add_ps(u, _mm_movehl_ps(u, u));
    return {_mm_cvtss_f32(u), _mm_cvtss_f32(_mm_shuffle_ps(u, u, 1))};
}

// Sum over i < 2n of kernel[i] x w[i]: n frames against a kernel holding each weight twice.
// The last vector loads only the lanes below 2n (the values past a window may be anything,
// and zero times infinity is not zero).
KOVATINE_AVX2 __m256 DotFrames(const float* kernel, int n, const float* w) {
    alignas(32) static const int32_t kMasks[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                   0,  0,  0,  0,  0,  0,  0,  0};
    const int end = 2 * n;
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    __m256 a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
    auto fma = [kernel, w](__m256& a, int at) KOVATINE_AVX2_LAMBDA {
        a = _mm256_fmadd_ps(_mm256_loadu_ps(kernel + at), _mm256_loadu_ps(w + at), a);
    };
    const int whole = end >> 3;
    if (whole <= 8) {
        // Short sums (the common filters at low factors): straight through, no loop.
        switch (whole) {
            case 8:
                fma(a3, 56);
                [[fallthrough]];
            case 7:
                fma(a2, 48);
                [[fallthrough]];
            case 6:
                fma(a1, 40);
                [[fallthrough]];
            case 5:
                fma(a0, 32);
                [[fallthrough]];
            case 4:
                fma(a3, 24);
                [[fallthrough]];
            case 3:
                fma(a2, 16);
                [[fallthrough]];
            case 2:
                fma(a1, 8);
                [[fallthrough]];
            case 1:
                fma(a0, 0);
                [[fallthrough]];
            default:
                break;
        }
    } else {
        int i = 0;
        for (; i + 32 <= end; i += 32) {
            fma(a0, i);
            fma(a1, i + 8);
            fma(a2, i + 16);
            fma(a3, i + 24);
        }
        // Up to three whole vectors left.
        switch ((end - i) >> 3) {
            case 3:
                fma(a2, i + 16);
                [[fallthrough]];
            case 2:
                fma(a1, i + 8);
                [[fallthrough]];
            case 1:
                fma(a0, i);
                [[fallthrough]];
            default:
                break;
        }
    }
    // Then a part of one.
    const int i = end & ~7;
    if (i < end) {
        const __m256i mask =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMasks + 8 - (end - i)));
        a3 = _mm256_fmadd_ps(_mm256_loadu_ps(kernel + i), _mm256_maskload_ps(w + i, mask), a3);
    }
    return _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
}

__attribute__((target("avx2,fma"))) Pair Convolve2Avx2(const float* kernel, int taps,
                                                       const float* w) {
    const int m = (taps - 1) / 2;
    // Four frames per vector: each weight is spread over its frame's two lanes, and the back
    // frames (read as four frames ending at N-1-k) are put in reverse order, pairs intact.
    const __m256i low = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i high = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const __m256i reverse = _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 0, 1);
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    int k = 0;
    for (; k + 8 <= m; k += 8) {
        const __m256 k8 = _mm256_loadu_ps(kernel + k);
        const __m256 b0 =
            _mm256_permutevar8x32_ps(_mm256_loadu_ps(w + 2 * (taps - 4 - k)), reverse);
        const __m256 b1 =
            _mm256_permutevar8x32_ps(_mm256_loadu_ps(w + 2 * (taps - 8 - k)), reverse);
        a0 = _mm256_fmadd_ps(_mm256_permutevar8x32_ps(k8, low),
                             _mm256_add_ps(_mm256_loadu_ps(w + 2 * k), b0), a0);
        a1 = _mm256_fmadd_ps(_mm256_permutevar8x32_ps(k8, high),
                             _mm256_add_ps(_mm256_loadu_ps(w + 2 * k + 8), b1), a1);
    }
    if (k + 4 <= m) {
        const __m256 k4 = _mm256_castps128_ps256(_mm_loadu_ps(kernel + k));
        const __m256 b0 =
            _mm256_permutevar8x32_ps(_mm256_loadu_ps(w + 2 * (taps - 4 - k)), reverse);
        a0 = _mm256_fmadd_ps(_mm256_permutevar8x32_ps(k4, low),
                             _mm256_add_ps(_mm256_loadu_ps(w + 2 * k), b0), a0);
        k += 4;
    }
    Pair p = ReducePairs(_mm256_add_ps(a0, a1));
    for (; k < m; ++k) {
        const float* front = w + 2 * k;
        const float* back = w + 2 * (taps - 1 - k);
        p.left += kernel[k] * (front[0] + back[0]);
        p.right += kernel[k] * (front[1] + back[1]);
    }
    p.left += kernel[m] * w[2 * m];
    p.right += kernel[m] * w[2 * m + 1];
    return p;
}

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

Pair Convolve2(const float* kernel, int taps, const float* w) {
#ifdef KOVATINE_X86
    if (HasFastPath()) return Convolve2Avx2(kernel, taps, w);
#endif
    return Convolve2Portable(kernel, taps, w);
}

namespace {
// The shape of the split: lines, runs, weights.
void PlanShape(FirSplit& split, const float* kernel, int taps, int factor) {
    split.pastSum = PastSum2Portable;
    split.taps = split.factor = split.lineWindow = 0;
    split.lines = 1;
    split.lineCapacity = kHistoryFrames;
    split.foldedFrames = split.runCount = split.centreAt = 0;
    split.centreWeight = 0.f;
    std::memset(split.plainKernel, 0, sizeof(split.plainKernel));
    std::memset(split.stepWeights, 0, sizeof(split.stepWeights));
    std::memset(split.earlierKernel, 0, sizeof(split.earlierKernel));
    split.newestWeight = 0.f;
    split.earlierSteps = split.stepTaps = 0;
    if (taps < 5 || taps > kMaxTaps || (taps & 1) == 0 || factor < 1 || factor > kMaxFactor) return;
    split.taps = taps;
    split.factor = factor;
    const int m = (taps - 1) / 2;
    // K(j) from the stored first half.
    auto full = [&](int j) { return kernel[j <= taps - 1 - j ? j : taps - 1 - j]; };
    for (int k = 0; k < factor; ++k)
        if (factor - 1 - k < taps) split.stepWeights[k] = full(factor - 1 - k);
    split.newestWeight = split.stepWeights[factor - 1];
    // Runs of plainly summed frames; the oldest taps are the window's zeros and are left out.
    int used = 0;
    auto addRun = [&](int at) { split.run[split.runCount++] = {at, 0, used}; };
    auto addWeight = [&](float weight) {
        FirSplit::Run& r = split.run[split.runCount - 1];
        split.plainKernel[r.kernel + 2 * r.frames] = weight;
        split.plainKernel[r.kernel + 2 * r.frames + 1] = weight;
        ++r.frames;
    };
    auto closeRun = [&] {
        FirSplit::Run& r = split.run[split.runCount - 1];
        while (r.frames > 0 && split.plainKernel[r.kernel + 2 * r.frames - 2] == 0.f) --r.frames;
        used = r.kernel + ((2 * r.frames + 7) & ~7);
        if (r.frames == 0) --split.runCount;
    };

    bool polyphase = factor == 2 || factor == 4;
    for (int j = 0; polyphase && j < taps; ++j)
        if (j != m && (j - m) % factor == 0 && full(j) != 0.f) polyphase = false;
    if (polyphase) {
        // Line k holds sub-step k: w[j] is in line F-1-(j mod F) at age j/F, and a stored frame
        // of age a sits at index a - 1 when the host sample starts. The centre's line is zero
        // everywhere else.
        split.lines = factor;
        split.lineCapacity = kHistoryFrames / factor;
        split.lineWindow = taps / factor + 2;
        auto lineOf = [&](int j) { return factor - 1 - j % factor; };
        const int centreLine = lineOf(m);
        for (int line = 0; line < factor; ++line) {
            if (line == centreLine) continue;
            addRun(line * split.lineCapacity);
            for (int j = factor + (factor - 1 - line); j < taps; j += factor) addWeight(full(j));
            closeRun();
        }
        split.centreAt = centreLine * split.lineCapacity + m / factor - 1;
        split.centreWeight = full(m);
        for (int k = 0; k + 1 < factor; ++k)
            if (split.stepWeights[k] != 0.f) {
                split.stepTapAt[split.stepTaps] = k * split.lineCapacity;
                split.stepTapWeight[split.stepTaps++] = split.stepWeights[k];
            }
        return;
    }
    // One line: w[j] for j >= F is the stored frame j - F. Frames j and N-1-j pair up while both
    // are at least F. The line keeps at least the host sample's own frames.
    split.lineWindow = taps > factor ? taps : factor + 1;
    const int past = taps - factor;
    split.foldedFrames = taps - 2 * factor >= kFoldFrom ? taps - 2 * factor : 0;
    addRun(split.foldedFrames);
    for (int i = split.foldedFrames; i < past; ++i) addWeight(full(i + factor));
    closeRun();
    // The host sample's own frames before the newest: sub-step F-2, F-3, ... 0; with fewer taps
    // than sub-steps the oldest of them do not count.
    for (int i = 1; i < factor; ++i)
        split.earlierKernel[2 * (i - 1)] = split.earlierKernel[2 * (i - 1) + 1] =
            split.stepWeights[factor - 1 - i];
    split.earlierSteps = factor - 1;
    while (split.earlierSteps > 0 && split.earlierKernel[2 * split.earlierSteps - 2] == 0.f)
        --split.earlierSteps;
}

}  // namespace

int Rewind(const FirSplit& split, float* history) {
    const int n = split.lineWindow - 1;
    for (int p = 0; p < split.lines; ++p) {
        float* line = history + 2 * p * split.lineCapacity;
        std::memmove(line + 2 * (split.lineCapacity - n), line, sizeof(float) * 2 * (size_t)n);
    }
    return split.lineCapacity - n;
}

Pair Dot2Portable(const float* kernel, int frames, const float* w) {
    Pair p = {0.f, 0.f};
    for (int i = 0; i < frames; ++i) {
        p.left += kernel[2 * i] * w[2 * i];
        p.right += kernel[2 * i + 1] * w[2 * i + 1];
    }
    return p;
}

Pair PastSum2Portable(const FirSplit& split, const float* kernel, const float* w) {
    Pair p = {0.f, 0.f};
    if (split.foldedFrames > 0) p = Convolve2Portable(kernel + split.factor, split.foldedFrames, w);
    for (int i = 0; i < split.runCount; ++i) {
        const FirSplit::Run& r = split.run[i];
        const Pair q = Dot2Portable(split.plainKernel + r.kernel, r.frames, w + 2 * r.at);
        p.left += q.left;
        p.right += q.right;
    }
    if (split.centreWeight != 0.f) {
        p.left += split.centreWeight * w[2 * split.centreAt];
        p.right += split.centreWeight * w[2 * split.centreAt + 1];
    }
    return p;
}

#ifdef KOVATINE_X86
namespace {

// The runs of plainly summed frames, in one vector.
KOVATINE_AVX2 __m256 SumRuns(const FirSplit& split, const float* w) {
    auto dot = [&split, w](int i) KOVATINE_AVX2_LAMBDA {
        const FirSplit::Run& r = split.run[i];
        return DotFrames(split.plainKernel + r.kernel, r.frames, w + 2 * r.at);
    };
    switch (split.runCount) {
        case 1:
            return dot(0);
        case 2:
            return _mm256_add_ps(dot(0), dot(1));
        case 3:
            return _mm256_add_ps(_mm256_add_ps(dot(0), dot(1)), dot(2));
        default:
            return _mm256_setzero_ps();
    }
}

// Long filters: the folded part, then the rest.
__attribute__((target("avx2,fma"), noinline)) Pair PastSumFolded(const FirSplit& split,
                                                                 const float* kernel,
                                                                 const float* w) {
    const Pair p = Convolve2Avx2(kernel + split.factor, split.foldedFrames, w);
    const Pair q = ReducePairs(SumRuns(split, w));
    return {p.left + q.left, p.right + q.right};
}

// Short filters and the lines at 2X and 4X are a few dot products (and the centre tap), kept
// lean: this runs once per host sample.
__attribute__((target("avx2,fma"))) Pair PastSum2Avx2(const FirSplit& split, const float* kernel,
                                                      const float* w) {
    if (split.foldedFrames > 0) return PastSumFolded(split, kernel, w);
    Pair p = ReducePairs(SumRuns(split, w));
    if (split.centreWeight != 0.f) {
        p.left += split.centreWeight * w[2 * split.centreAt];
        p.right += split.centreWeight * w[2 * split.centreAt + 1];
    }
    return p;
}

__attribute__((target("avx2,fma"))) Pair Dot2Avx2(const float* kernel, int frames, const float* w) {
    return ReducePairs(DotFrames(kernel, frames, w));
}

// The common short shapes (2X and 4X with the automatic lengths): runs of the same number of
// whole vectors and a centre tap, straight through with no test.
template <int kRuns, int kVectors>
__attribute__((target("avx2,fma"))) Pair PastSumShort(const FirSplit& split, const float*,
                                                      const float* w) {
    // Two sums per run in turn, so the multiply-adds do not wait on each other.
    __m256 even = _mm256_setzero_ps(), odd = _mm256_setzero_ps();
#pragma GCC unroll 4
    for (int i = 0; i < kRuns; ++i) {
        const float* k = split.plainKernel + split.run[i].kernel;
        const float* x = w + 2 * split.run[i].at;
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
            __m256& a = (v & 1) ? odd : even;
            a = _mm256_fmadd_ps(_mm256_loadu_ps(k + 8 * v), _mm256_loadu_ps(x + 8 * v), a);
        }
    }
    Pair p = ReducePairs(_mm256_add_ps(even, odd));
    p.left += split.centreWeight * w[2 * split.centreAt];
    p.right += split.centreWeight * w[2 * split.centreAt + 1];
    return p;
}

template <int kRuns, int... kVectors>
PastSumFunction ShortSum(int vectors, std::integer_sequence<int, kVectors...>) {
    const PastSumFunction table[] = {PastSumShort<kRuns, kVectors + 1>...};
    return table[vectors - 1];
}
constexpr int kShortVectors = 8;

}  // namespace

const DotFunction Dot2 = kFast ? Dot2Avx2 : Dot2Portable;
#else
const DotFunction Dot2 = Dot2Portable;
#endif

namespace {
PastSumFunction ChooseSum(const FirSplit& split) {
#ifdef KOVATINE_X86
    if (!kFast) return PastSum2Portable;
    if (split.foldedFrames == 0 && split.centreWeight != 0.f &&
        (split.runCount == 1 || split.runCount == 3)) {
        const int frames = split.run[0].frames;
        bool even = frames > 0 && frames % 4 == 0 && frames / 4 <= kShortVectors;
        for (int i = 1; i < split.runCount; ++i) even = even && split.run[i].frames == frames;
        const auto vectors = std::make_integer_sequence<int, kShortVectors>();
        if (even)
            return split.runCount == 1 ? ShortSum<1>(frames / 4, vectors)
                                       : ShortSum<3>(frames / 4, vectors);
    }
    return PastSum2Avx2;
#else
    (void)split;
    return PastSum2Portable;
#endif
}
}  // namespace

void PlanSplit(FirSplit& split, const float* kernel, int taps, int factor) {
    PlanShape(split, kernel, taps, factor);
    split.pastSum = ChooseSum(split);
}

bool Decimator::SetFactor(int newFactor) {
    if (newFactor < 1 || newFactor > kMaxFactor || (newFactor & (newFactor - 1)) != 0) return false;
    factor = newFactor;
    iirCoefficient = decimation::IirCoefficient(hostRate, factor);
    UpdateFilter();
    return true;
}

bool Decimator::SetFilter(int newChoice) {
    if (newChoice < 0 || newChoice >= kFilterChoices) return false;
    choice = newChoice;
    UpdateFilter();
    return true;
}

void Decimator::SetHostRate(float rate) {
    hostRate = rate;
    iirCoefficient = decimation::IirCoefficient(rate, factor);
}

void Decimator::UpdateFilter() {
    taps = FirLength(choice, factor);
    if (factor > 1 && taps > 0) {
        DesignKernel(kernel, taps, 1.f / (2.f * (float)factor));
        PlanSplit(split, kernel, taps, factor);
        // The lines are laid out anew: start from silence, the write position at the top.
        std::memset(history, 0, sizeof(history));
        writePos = split.lineCapacity - split.lineWindow;
    }
}

}  // namespace decimation
