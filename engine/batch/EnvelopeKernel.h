// The batched "S500 ADSR": the envelopes of a polyphonic rack's voices as one group.
#pragma once

#include <cstdint>

#include "engine/batch/Batch.h"

namespace batch {

extern const Kernel kEnvelopeKernel;

// The lane arithmetic of a step, structure of arrays, lanes padded to a multiple of four:
// S500ADSR::Step per lane. A lane whose gate starts or ends an envelope this sample (a
// (re)start, the start of the release) is left as it was and marked in `rare`, one bit per
// lane, four lanes a byte: the group runs S500ADSR::Step for it.
struct EnvelopeLanes {
    int padded;
    const float* timeCv;
    const float* gate;  // the Gate input, or the held Trig button's level
    const float* retrig;
    float* out;
    float* eod;
    double* counter;
    float* previousGate;
    float* previousRetrig;
    float* releaseLevel;
    const double* t;
    const double* s;
    const float* attackT;
    const float* decayT;
    const float* releaseT;
    const int32_t* curved;
    uint8_t* rare;
};
void EnvelopeBaseline(const EnvelopeLanes& lanes);
// Compiled for AVX2 in a file of its own; call only when CpuHasAvx2().
void EnvelopeAvx2(const EnvelopeLanes& lanes);

}  // namespace batch
