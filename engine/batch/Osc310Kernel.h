// The batched "S310 VCO": the band-limited oscillators of a polyphonic rack's voices as one
// group.
#pragma once

#include "engine/batch/Batch.h"

namespace batch {

extern const Kernel kBlepOscKernel;

}  // namespace batch
