// Turns the oversampled host-output signal back into one sample per host sample: a
// windowed-sinc FIR over the last N sub-step values (one output per host sample, split as
// described at FirSplit), or two cascaded Chamberlin state-variable low-passes. Decimator, at
// the end, holds one plug-in's filter and state; the functions before it are its parts.
#pragma once

#include <cmath>
#include <cstdint>

namespace decimation {

constexpr int kMaxTaps = 12801;
constexpr int kKernelSize = (kMaxTaps + 1) / 2 + 1;  // index 0 .. N/2, plus one spare
constexpr int kFilterChoices = 20;

// Taps selected by an "Oversampling Filter" entry at factor F (0: the IIR filter).
int FirLength(int choice, int factor);
// The entries' texts.
const char* FilterName(int choice);

// The first half of an N-tap windowed-sinc low-pass with normalised cutoff c (Blackman
// window), computed in single precision: kernel[i] for i = 0 .. N/2 + 1.
void DesignKernel(float* kernel, int taps, float cutoff);

// The Chamberlin coefficient for an oversampled rate, limited so the two stages stay stable
// (the cascade diverges when f reaches about 1.236).
float IirCoefficient(float hostRate, int factor);
constexpr float kMaxIirCoefficient = 1.2f;

struct Pair {
    float left, right;
};

// Sum over k < M of kernel[k] x (w[k] + w[N-1-k]) plus kernel[M] x w[M] for both channels: w is
// a newest-first window of N stereo frames, (left, right) interleaved. Uses AVX2/FMA where the
// processor has it.
Pair Convolve2(const float* kernel, int taps, const float* frames);
// The portable version, also the reference in tests.
Pair Convolve2Portable(const float* kernel, int taps, const float* frames);
bool HasFastPath();

// The FIR split at a host-sample boundary. With w the newest-first window after the F
// sub-steps of a host sample and K the full symmetric kernel, the output is
//   y = sum over j < N of K(j) w[j].
// Every w[j] with j >= F is already stored when the host sample starts, and w[F-1-k] is the
// value of sub-step k. So
//   y = past + sum over k < F of stepWeights[k] x value of sub-step k,
// where `past` is summed early in the host sample, out of the way while the modules run, and
// the host sample's own frames are added at its end: the newest from registers, the others
// stored a module pass or more before. The output waits for a few multiply-adds after the last
// sub-step instead of a whole filter.
//
// The values are kept as stereo frames in lines, newest first and contiguous from the write
// position. Usually there is one line, advancing every sub-step. At 2X and 4X every F-th tap from
// the centre is a zero of the kernel: there each sub-step has its own line, all advancing once
// per host sample, so the line holding those zeros is read at the centre tap only and the
// others are read contiguously (half the work at 2X, a quarter less at 4X).
constexpr int kMaxFactor = 256;
// Below this many frames the past part is one plain dot product; from it on, the frames whose
// mirror is also past are summed with the folded kernel (half the multiplications).
constexpr int kFoldFrom = 128;
// Frames summed plainly at most (the lines of a split kernel together).
constexpr int kMaxPlain = kMaxTaps;
constexpr int kMaxRuns = 3;
// A line per sub-step at 2X and 4X.
constexpr int kMaxLines = 4;
// Frames of history per instance (the same as two copies of the longest window).
constexpr int kHistoryFrames = 2 * kMaxTaps;

struct FirSplit;
using PastSumFunction = Pair (*)(const FirSplit& split, const float* kernel, const float* frames);

struct FirSplit {
    // How the past part is summed: chosen by the plan for this processor and shape.
    PastSumFunction pastSum = nullptr;
    int taps = 0;
    int factor = 0;
    // The lines: how many (1, 2 or 4), the frames each has room for, and the frames of each that
    // the filter reads, the one being written included (a rewind carries the others to the top).
    int lines = 1;
    int lineCapacity = kHistoryFrames;
    int lineWindow = 0;
    // The past part, in frames from the newest stored frame of line 0: `foldedFrames` frames
    // summed with kernel + factor (odd, or 0), `runCount` runs of frames summed plainly, and one
    // frame at `centreAt` with `centreWeight`.
    int foldedFrames = 0;
    struct Run {
        int at = 0;      // the first frame
        int frames = 0;  // how many
        int kernel = 0;  // where their weights start in plainKernel
    };
    int runCount = 0;
    Run run[kMaxRuns];
    int centreAt = 0;
    float centreWeight = 0.f;
    // Each weight twice, one per channel; each run's weights padded with zeros to whole vectors.
    float plainKernel[2 * kMaxPlain + 8 * kMaxRuns] = {};
    // What the value of sub-step k weighs in the host sample's output.
    float stepWeights[kMaxFactor] = {};
    // The same weights for the frames of the host sample that has just run, added at its end.
    // The newest frame (still in registers) weighs `newestWeight`. With one line, the
    // `earlierSteps` frames before it (sub-steps F-2, F-3, ...) are one dot product with
    // earlierKernel (each weight twice). With a line per sub-step, the `stepTaps` frames whose
    // weights are not zeros of the kernel are read singly, at `stepTapAt` (frames from line 0's
    // write position) with `stepTapWeight`.
    float newestWeight = 0.f;
    int earlierSteps = 0;
    float earlierKernel[2 * kMaxFactor + 8] = {};
    int stepTaps = 0;
    int stepTapAt[kMaxLines - 1] = {};
    float stepTapWeight[kMaxLines - 1] = {};
};

// Prepares the split for an N-tap kernel (as from DesignKernel) at factor F; no allocation.
void PlanSplit(FirSplit& split, const float* kernel, int taps, int factor);

// The past part for both channels; `frames` points at the newest stored frame of line 0. Uses
// the plan's vector version where the processor has one.
inline Pair PastSum2(const FirSplit& split, const float* kernel, const float* frames) {
    return split.pastSum(split, kernel, frames);
}
Pair PastSum2Portable(const FirSplit& split, const float* kernel, const float* frames);

// Sum over i < n of kernel[i] x w[i] over n stereo frames (kernel: each weight twice, readable to
// the next multiple of 4 frames). Vector or portable, chosen once.
using DotFunction = Pair (*)(const float* kernel, int frames, const float* w);
extern const DotFunction Dot2;
Pair Dot2Portable(const float* kernel, int frames, const float* w);

// Makes room below the lines when the write position has reached 0: each line's newest
// `lineWindow - 1` frames move to its top. Returns the new write position.
int Rewind(const FirSplit& split, float* history);

// With one line: adds the host sample's own frames before the newest (`newest` points at it) to
// `sum`. A few are summed in place, more as one dot product.
inline Pair AddEarlierSteps(const FirSplit& split, const float* newest, Pair sum) {
    if (split.earlierSteps > 4) {
        const Pair q = Dot2(split.earlierKernel, split.earlierSteps, newest + 2);
        sum.left += q.left;
        sum.right += q.right;
        return sum;
    }
    for (int i = 0; i < split.earlierSteps; ++i) {
        sum.left += split.earlierKernel[2 * i] * newest[2 + 2 * i];
        sum.right += split.earlierKernel[2 * i] * newest[3 + 2 * i];
    }
    return sum;
}

// One plug-in's decimation: the factor and filter in use, the kernel and its plan, the lines of
// sub-step frames and the IIR's state. Fixed buffers, so changing the filter never allocates.
// Not locked: the plug-in calls it under its own lock.
class Decimator {
public:
    // Sub-steps per host sample: 1 (no oversampling) or a power of two up to kMaxFactor. False,
    // and nothing changes, for any other value.
    bool SetFactor(int factor);
    // An "Oversampling Filter" entry, 0 .. kFilterChoices - 1 (0: the IIR).
    bool SetFilter(int choice);
    // The IIR's cutoff is fixed in hertz, so its coefficient follows the host's rate.
    void SetHostRate(float rate);

    int Factor() const { return factor; }
    int FilterChoice() const { return choice; }
    // The FIR's taps for the entry at this factor (0 for the IIR).
    int Taps() const { return taps; }
    // While the FIR decimates: its kernel's first half (as from DesignKernel) and its plan.
    const float* Kernel() const { return kernel; }
    const FirSplit& Split() const { return split; }
    float IirCoefficient() const { return iirCoefficient; }

    // How a block is decimated: not at all (1X), by the IIR, or by the FIR with one line or a
    // line per sub-step.
    enum class Path { kNone, kIir, kOneLine, kLines };
    Path CurrentPath() const {
        if (factor == 1) return Path::kNone;
        if (taps == 0) return Path::kIir;
        return split.lines > 1 ? Path::kLines : Path::kOneLine;
    }

    // The audio loop's calls, per path. A block object copies what it needs of the decimator
    // and lives in a local of the loop for one block, so the state stays in registers while the
    // modules run (a member would go through memory at every module call); End() stores it
    // back. Per host sample the loop calls
    //   BeginHostSample()        after the first sub-step's modules have run,
    //   SubStep(k, left, right)  once sub-step k (0 .. F-1) has written the host output there,
    //   FinishHostSample()       for the host sample's output.
    class IirBlock;
    template <bool kLines>
    class FirBlock;

private:
    // Recomputes N, the kernel and the plan for the current factor and filter.
    void UpdateFilter();

    // The IIR's two cascaded stages for one channel.
    struct IirStages {
        float band1, low1, band2, low2;
    };

    int factor = 1;
    int choice = 0;
    int taps = 0;
    float hostRate = 44100.f;
    float iirCoefficient = 0.f;
    IirStages iirLeft = {}, iirRight = {};
    // Added to the IIR's input with alternating sign, so silence never decays into denormals.
    float denormalGuard = 1e-13f;
    // The newest frame of line 0.
    int writePos = 0;
    FirSplit split;
    float kernel[kKernelSize] = {};
    // The lines (see FirSplit) as stereo frames, newest first from the write position.
    float history[2 * kHistoryFrames] = {};
};

class Decimator::IirBlock {
public:
    explicit IirBlock(Decimator& d)
        : owner(d),
          f(d.iirCoefficient),
          guard(d.denormalGuard),
          left(d.iirLeft),
          right(d.iirRight) {}

    void BeginHostSample() {}
    // Two Chamberlin low-passes per channel, one step per sub-step.
    void SubStep(int, const float* xL, const float* xR) {
        guard = -guard;
        Step(left, *xL);
        Step(right, *xR);
    }
    Pair FinishHostSample() {
        // One bad value must not silence the output for good.
        if (!std::isfinite(left.band1 + left.low1 + left.band2 + left.low2)) left = {};
        if (!std::isfinite(right.band1 + right.low1 + right.band2 + right.low2)) right = {};
        return {left.low2, right.low2};
    }
    void End() {
        owner.denormalGuard = guard;
        owner.iirLeft = left;
        owner.iirRight = right;
    }

private:
    void Step(IirStages& s, float x) const {
        s.low1 += f * s.band1;
        s.band1 += f * (guard + x - s.low1 - s.band1);
        s.low2 += f * s.band2;
        s.band2 += f * (s.low1 - s.low2 - s.band2);
    }

    Decimator& owner;
    const float f;
    float guard;
    IirStages left, right;
};

template <bool kLines>
class Decimator::FirBlock {
public:
    explicit FirBlock(Decimator& d)
        : owner(d),
          split(d.split),
          kernel(d.kernel),
          history(d.history),
          frame(d.history + 2 * d.writePos),
          lineStride(2 * d.split.lineCapacity),
          newestAt(kLines ? 2 * d.split.lineCapacity * (d.split.factor - 1) : 0),
          newestWeight(d.split.newestWeight) {
        if constexpr (kLines) {
            // Read once: the modules cannot change them.
            stepTaps = split.stepTaps;
            for (int i = 0; i < stepTaps; ++i) {
                stepTapAt[i] = 2 * split.stepTapAt[i];
                stepTapWeight[i] = split.stepTapWeight[i];
            }
        }
    }

    // The part over frames of earlier host samples: summed here, where the newest of them were
    // stored a whole module pass ago, and overlapping the later sub-steps.
    void BeginHostSample() { past = PastSum2(split, kernel, frame); }
    // One line advances every sub-step; with a line per sub-step all advance at the first, and
    // sub-step k's frame goes to line k at the same age.
    void SubStep(int k, const float* xL, const float* xR) {
        if (!kLines || k == 0) Advance();
        float* const at = kLines ? frame + k * lineStride : frame;
        // Read after the advance, so the values need not live across a rewind's call.
        at[0] = *xL;
        at[1] = *xR;
    }
    // The host sample's own frames are added to the past part: the newest from registers, the
    // others stored a module pass or more before.
    Pair FinishHostSample() const {
        // The newest frame was stored just now: the load is forwarded from the store.
        const float newestL = frame[newestAt], newestR = frame[newestAt + 1];
        if constexpr (kLines) {
            // Only the frames whose weights are not zeros of the kernel.
            float yL = past.left, yR = past.right;
            if (newestWeight != 0.f) {
                yL += newestWeight * newestL;
                yR += newestWeight * newestR;
            }
            for (int i = 0; i < stepTaps; ++i) {
                const float* at = frame + stepTapAt[i];
                yL += stepTapWeight[i] * at[0];
                yR += stepTapWeight[i] * at[1];
            }
            return {yL, yR};
        } else {
            const Pair own =
                AddEarlierSteps(split, frame, {newestWeight * newestL, newestWeight * newestR});
            return {past.left + own.left, past.right + own.right};
        }
    }
    void End() { owner.writePos = (int)(frame - history) / 2; }

private:
    // A new frame for the line that advances; at the bottom the lines move back to their tops.
    void Advance() {
        if (frame == history) frame = history + 2 * Rewind(split, history);
        frame -= 2;
    }

    Decimator& owner;
    const FirSplit& split;
    const float* const kernel;
    float* const history;
    float* frame;
    const int lineStride;
    const int newestAt;  // where the last sub-step's frame is, from the newest of line 0
    const float newestWeight;
    int stepTaps = 0;
    int stepTapAt[kMaxLines - 1] = {};
    float stepTapWeight[kMaxLines - 1] = {};
    Pair past = {0.f, 0.f};
};

}  // namespace decimation
