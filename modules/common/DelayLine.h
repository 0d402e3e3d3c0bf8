// Delay-line memory and its reads. The memory is sized off the audio thread (construction,
// sample-rate changes); a failed allocation leaves it empty, and a module that finds it empty
// stays silent instead of touching it. Positions are kept in double: at high oversampling
// rates a float position would lose its fraction.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace dsp {

class DelayMemory {
public:
    // 1 GiB for one module's lines: more is refused rather than left to the system's mercy
    // (at 256X oversampling a few seconds of delay would otherwise ask for gigabytes).
    static constexpr size_t kMaxValues = (size_t)1 << 28;

    DelayMemory() = default;
    DelayMemory(const DelayMemory&) = delete;
    DelayMemory& operator=(const DelayMemory&) = delete;
    ~DelayMemory() { Release(); }

    // n values; the first min(old size, n) keep their values, the rest are 0. False (and no
    // memory at all) when the allocation fails, n is above kMaxValues or the lines of every
    // instance in this process would together exceed the budget.
    bool Resize(size_t n) {
        if (n == count) return values != nullptr || n == 0;
        std::unique_ptr<float[]> fresh;
        if (n > kMaxValues || !Claim(n)) {
            Release();
            return false;
        }
        if (n) fresh.reset(new (std::nothrow) float[n]());
        if (n && !fresh) {
            Unclaim(n);
            Release();
            return false;
        }
        if (values && fresh)
            std::memcpy(fresh.get(), values.get(), sizeof(float) * (n < count ? n : count));
        Unclaim(count);
        values = std::move(fresh);
        count = n;
        return true;
    }
    void Clear(size_t from, size_t n) {
        if (values && from < count)
            std::memset(values.get() + from, 0,
                        sizeof(float) * (n < count - from ? n : count - from));
    }
    float* Data() { return values.get(); }
    size_t Size() const { return count; }

    // Values all delay lines of this process may hold at once. A patch of many long lines at a
    // high oversampling factor could otherwise take every byte of the machine, and the system
    // ends such a process instead of failing an allocation; beyond the budget a module reports
    // its shortage like any failed allocation. Default: half of the physical memory.
    static void SetBudget(size_t values) { Budget().store(values); }
    static size_t BudgetValues() { return Budget().load(); }
    static size_t ValuesInUse() { return InUse().load(); }

private:
    static std::atomic<size_t>& Budget();
    static std::atomic<size_t>& InUse() {
        static std::atomic<size_t> used{0};
        return used;
    }
    // Claims n more values (the old ones are given back after the copy, so growing needs both
    // for a moment).
    static bool Claim(size_t n) {
        const size_t limit = Budget().load();
        size_t used = InUse().load();
        do {
            if (n > limit || used > limit - n) return false;
        } while (!InUse().compare_exchange_weak(used, used + n));
        return true;
    }
    static void Unclaim(size_t n) { InUse().fetch_sub(n); }
    void Release() {
        values.reset();
        Unclaim(count);
        count = 0;
    }

    std::unique_ptr<float[]> values;
    size_t count = 0;
};

// A read position behind the write position, for a ring of n values: below 0 it wraps once by
// adding n, and a result that rounds up to n becomes 0. Anything still out of range (NaN
// included) reads slot 0 rather than outside the ring.
inline double WrapPosition(double q, int n) {
    if (q < 0) {
        q += n;
        if (q >= n) q = 0;
    }
    return q >= 0 && q < n ? q : 0.0;
}

// As WrapPosition, for a position that may lie several rings behind: it wraps by whole rings
// (a delay far beyond the line reads where the ring has come round to).
inline double WrapPositionAnyTimes(double q, int n) {
    if (q < 0) {
        const double rings = q / n;
        q = (rings - std::trunc(rings)) * n + n;
        if (q >= n) q = 0;
    }
    return q >= 0 && q < n ? q : 0.0;
}

// Linear interpolation between slot trunc(q) and the next one (slot 0 after the last);
// q in [0, n). Slot i of the ring is ring[i * stride]: several lines may share one memory
// interleaved, so that their writes at one position land in one cache line.
inline float ReadInterpolated(const float* ring, int n, double q, int stride = 1) {
    const int i = (int)q;
    const int j = i + 1 < n ? i + 1 : 0;
    const float f = (float)(q - i);
    return (1.f - f) * ring[(size_t)i * stride] + f * ring[(size_t)j * stride];
}

// The value at slot trunc(q), without interpolation; q in [0, n).
inline float ReadPlain(const float* ring, double q, int stride = 1) {
    return ring[(size_t)(int)q * stride];
}

}  // namespace dsp
