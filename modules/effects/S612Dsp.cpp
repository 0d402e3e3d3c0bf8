#include "modules/effects/S612Dsp.h"

bool S612Dsp::SetRate(double sampleRate) {
    const double sr = sampleRate >= 1.0 ? sampleRate : 1.0;
    const double n = std::trunc(sr * 1.6 + 1.0);
    const bool ok = n <= (double)(dsp::DelayMemory::kMaxValues / kMaxLines) &&
                    memory.Resize((size_t)n * kMaxLines);
    length = ok ? (int)n : 0;
    lastIndex = length - 1;
    // The ring may have shrunk under the write position.
    if (writeIndex >= length) writeIndex = -1;
    // The bounds of an unusable rate do not matter: there is no line to sweep.
    rate = std::isfinite(sr) ? sr : 1.0;
    minimumDelay = rate * 0.001;
    Bounds();
    return ok;
}

void S612Dsp::SetLines(int n) {
    lines = n >= 2 ? (n <= kMaxLines ? n : kMaxLines) : 2;
    if (!std::isfinite(phase[0])) phase[0] = 0;
    for (int i = 1; i < lines; ++i) {
        double p = phase[i - 1] + 1.0 / lines;
        if (p >= 1.0) p -= 1.0;
        phase[i] = p;
    }
    Bounds();
}

void S612Dsp::Bounds() {
    hi = 40.0 / (lines * rate);
    lo = 0.2 / (lines * rate);
}
