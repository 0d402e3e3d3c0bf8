// The batched "S404 VCA": the amplifiers of a polyphonic rack's voices as one group.
#pragma once

#include <cstdint>

#include "engine/batch/Batch.h"

namespace batch {

extern const Kernel kVcaKernel;

// The lane arithmetic of a step, structure of arrays, lanes padded to a multiple of eight:
// S404VCA::Amplify per lane. `clipped` gets one bit per lane, eight lanes a byte.
struct VcaLanes {
    int padded;
    const float* in1;
    const float* in2;
    const float* crossfade;
    const float* level1;
    const float* level2;
    const float* gain;
    const float* limit;
    float* o1;
    float* o2;
    float* mix;
    uint8_t* clipped;
};
void AmplifyBaseline(const VcaLanes& lanes);
// Compiled for AVX2 in a file of its own; call only when CpuHasAvx2().
void AmplifyAvx2(const VcaLanes& lanes);

}  // namespace batch
