// The batched "S515 VCLFO": the filter sweeps of a polyphonic rack's voices as one group.
#pragma once

#include <cstdint>

#include "engine/batch/Batch.h"

namespace batch {

extern const Kernel kLfoKernel;

// The lane arithmetic of a step, structure of arrays, lanes padded to a multiple of four;
// bit sets have one bit per lane, four lanes a byte. A step is two calls with the rare
// per-lane work between them, which stays in the module: a re-measured clock and a new
// increment.
struct LfoLanes {
    int padded;
    // The jacks.
    const float* clockIn;
    const float* rateCv;
    const float* stepCv;
    const float* restartIn;
    float* out;
    // The clock: its last value and samples since its last edge (ClockMeter).
    float* clockPrevious;
    uint32_t* counter;
    // The rate term u = rate CV * depth + rate cubed, and the one the increment was made for.
    const double* depth;
    const double* rateCubed;
    double* u;
    const int32_t* low;
    const double* incrementU;
    const int32_t* incrementLow;
    const double* increment;
    // The wave.
    double* phase;
    float* previousRestart;
    // Per lane 0..6 (out of range counts as the first, as in S515VCLFO::Wave), and the one
    // every lane has, or -1.
    const int32_t* waveform;
    int kind;
    // Whether any lane has a step (cabled or from its knob); none: the wave goes out as is.
    bool quantised;
    const int32_t* stepCabled;
    const double* stepKnob;
    const double* stepClamped;
    // The LED's value, changed only when it differs (so a -0 stays where 0 was).
    float* shown;
    // Lanes at a clock edge, and lanes whose increment is stale (edges included).
    uint8_t* edges;
    uint8_t* stale;
};
void RateBaseline(const LfoLanes& lanes);
void WaveBaseline(const LfoLanes& lanes);
// Compiled for AVX2 in a file of its own; call only when CpuHasAvx2().
void RateAvx2(const LfoLanes& lanes);
void WaveAvx2(const LfoLanes& lanes);

}  // namespace batch
