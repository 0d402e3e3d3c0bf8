// One-pole DC blocker: h = (z - previous z) + 0.999 h.
#pragma once

#include <cmath>

namespace dsp {

struct DcBlocker {
    float previous = 0;
    float output = 0;

    float Process(float z) {
        output = (z - previous) + 0.999f * output;
        previous = z;
        // A non-finite input gives silence and a fresh start instead of latching.
        if (!std::isfinite(output)) previous = output = 0;
        return output;
    }
};

}  // namespace dsp
