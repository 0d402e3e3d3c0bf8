/*
 * Rebinds the cutoff law to a new rate, recomputing gain and loop scale at the cached controls.
 */
#include "modules/filters/S201Dsp.h"

#include "modules/common/DspMath.h"

void S201Dsp::SetRate(float sampleRate) {
    prefactor = dsp::CutoffPrefactor(sampleRate);
    UpdateCoefficients(cachedCutoff, cachedResonance);
}
