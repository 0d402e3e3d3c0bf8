// The batched "S101 Mixer": the mixers of a polyphonic rack's summing tree as one group.
#pragma once

#include "engine/batch/Batch.h"

namespace batch {

extern const Kernel kMixerKernel;

// The lane arithmetic of a step, structure of arrays, lanes padded to a multiple of four:
// out = (float)(master * (((0 + g0 x0) + g1 x1) + g2 x2) + g3 x3), in double precision as the
// module forms it.
struct MixerLanes {
    int padded;
    const double* gains[4];
    const double* master;
    const float* inputs[4];
    float* out;
};
void MixBaseline(const MixerLanes& lanes);
// Compiled for AVX2 in a file of its own; call only when CpuHasAvx2().
void MixAvx2(const MixerLanes& lanes);

}  // namespace batch
