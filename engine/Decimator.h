// Turns the oversampled host-output signal back into one sample per host sample: a
// windowed-sinc FIR over the last N sub-step values (evaluated once per host sample with the
// symmetric half kernel), or two cascaded Chamberlin state-variable low-passes.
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

// Sum over k < M of kernel[k] x (w[k] + w[N-1-k]) plus kernel[M] x w[M], for two channels at
// once; w are newest-first windows of N values. Uses AVX2/FMA where the processor has it.
void Convolve2(const float* kernel, int taps, const float* left, const float* right, float* outLeft,
               float* outRight);
// The portable version, also the reference in tests.
void Convolve2Portable(const float* kernel, int taps, const float* left, const float* right,
                       float* outLeft, float* outRight);
bool HasFastPath();

}  // namespace decimation
