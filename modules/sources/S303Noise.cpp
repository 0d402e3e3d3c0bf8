/*
 * Each sample draws one random value for White and feeds it through a one-pole low-pass for Pink.
 * Only while Radio is patched does it also run a clipped recursion on the noise, the pink state
 * and the last two Radio outputs.
 */
#include "modules/sources/S303Noise.h"

#include "modules/common/DspMath.h"

S303Noise::S303Noise(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                     const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    radio = AddKnob(23, 73, "Radio", 0.5f);
    radioOut = AddOutput(23, 124, "Radio");
    whiteOut = AddOutput(23, 199, "White");
    pinkOut = AddOutput(23, 252, "Pink");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}

void S303Noise::ProcessSample() {
    // One draw of the shared generator, in [-1, 1).
    const float w = (float)((double)shared::nextRandom() * (1.0 / 2147483648.0) * 2.0 - 1.0);
    whiteOut->out = w;

    // DC gain 0.5 * 0.3 / (1 - 0.97) = 5.
    pink = pink * 0.97f + w * 0.5f;
    pinkOut->out = pink * 0.3f;

    // Paused, not reset, while nothing listens. The knob is read unsmoothed.
    if (radioOut->numCables > 0) {
        const float k = ValueOf(radio);
        // The knob sets the coefficient 0.48 - 2.48k: 0.48 at 0, -0.76 at 0.5, -2 at 1.
        const float y =
            dsp::Clamp((w - y1) * (0.48f - 2.48f * k) - 0.5f * w - y2 * pink, -1.f, 1.f);
        radioOut->out = y;
        y2 = y1;
        y1 = y;
    }
}
