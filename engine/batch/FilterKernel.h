// The batched "S201 VCF": the filters of a polyphonic rack's voices as one group.
#pragma once

#include <cstdint>

#include "engine/batch/Batch.h"

namespace batch {

// The generator's states are 31 bits.
constexpr uint32_t kDrawMask = 0x7fffffffu;

extern const Kernel kFilterKernel;

// The lane arithmetic of a step, structure of arrays, lanes padded to a multiple of four:
// S201Dsp::Process per lane. The state and coefficients are read and written in place. Lane
// l's offset comes from the generator's draw (state * powers[l]) mod 2^31.
struct FilterLanes {
    int count;   // live lanes
    int padded;  // count rounded up to four
    const float* audio;
    const float* cutoffCv;
    const float* frequencyCv;
    const float* resonanceCv;
    // The smoothed knobs.
    const double* level;
    const double* cutoff;
    const double* frequencyDepth;
    const double* resonanceDepth;
    const double* resonance;
    uint32_t state;
    const uint32_t* powers;
    const float* clipLevel;
    double* prefactor;
    double* s1;
    double* s2;
    double* cachedCutoff;
    double* cachedResonance;
    double* feedback;
    double* gain;
    double* inverseG;
    double* loopScale;
    float* out;
};
void FilterBaseline(const FilterLanes& lanes);
// Compiled for AVX2 in a file of its own; call only when CpuHasAvx2().
void FilterAvx2(const FilterLanes& lanes);

}  // namespace batch
