// The batched "S304 VCO": the two-saw oscillators of a polyphonic rack's voices as one group.
#pragma once

#include <cstdint>

#include "engine/batch/Batch.h"

namespace batch {

extern const Kernel kTwoSawKernel;

// The lane arithmetic of a step, structure of arrays, lanes padded to a multiple of eight:
// S304VCO::ProcessSample per lane after the knobs' part. The pitch law stays scalar: a lane
// whose clamped CV (in `cv`) differs from its pitch cache calls `pitch` for itself, which
// updates its base frequency and pitch cache before its frequency is formed.
struct TwoSawLanes {
    // The lanes, and the lanes with padding that vectors run.
    int n;
    int padded;
    const float* cvIn;
    const float* fmIn;
    const float* fmScale;
    const float* tuneFactor;
    const float* sampleRate;
    const float* detuneRatio;
    float* cv;
    float* pitchCache;
    float* base;
    float* frequency;
    float* sign;
    float* d1;
    float* d2;
    float* phase1;
    float* phase2;
    float* saw;
    // Null when no lane's pulse output carries a cable; otherwise written in the lanes whose
    // `pulseWanted` is all ones (a lane without a cable keeps its value, as the module does).
    float* pulse;
    const uint32_t* pulseWanted;
    void (*pitch)(void* context, int lane);
    void* context;
};
void TwoSawsBaseline(const TwoSawLanes& lanes);
// Compiled for AVX2 in a file of its own; call only when CpuHasAvx2().
void TwoSawsAvx2(const TwoSawLanes& lanes);

}  // namespace batch
