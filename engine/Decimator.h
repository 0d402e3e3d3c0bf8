// Turns the oversampled host-output signal back into one sample per host sample: a
// windowed-sinc FIR over the last N sub-step values (one output per host sample, split as
// described at FirSplit), or two cascaded Chamberlin state-variable low-passes.
#pragma once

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

}  // namespace decimation
