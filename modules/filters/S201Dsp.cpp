#include "modules/filters/S201Dsp.h"

#include "modules/common/DspMath.h"

void S201Dsp::SetRate(float sampleRate) {
    prefactor = dsp::CutoffPrefactor(sampleRate);
    UpdateCoefficients(cachedCutoff, cachedResonance);
}

// The first feedback, 0, is the law's value at the first resonance, 0.
void S201Dsp::UpdateFeedback(double r) {
    cachedResonance = r;
    feedback = 2.0 * (1.0 - (1.0 - 0.95 * r) * (1.0 - 0.95 * r));
}
