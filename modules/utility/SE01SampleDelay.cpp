/*
 * Delays a signal by a ring of up to 99 samples whose length is always one less than the number
 * shown, never below 0. The buttons step the display with wraparound at both ends. A value written
 * into the display directly is read through the same clamping.
 */
#include "modules/utility/SE01SampleDelay.h"

#include <cmath>

#include "framework/Clamp.h"

SE01SampleDelay::SE01SampleDelay(const catalogue::Entry& entry, CFrame* frame,
                                 CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    in = AddInput(24, 137, "In");
    out = AddOutput(24, 198, "Out");
    up = AddButton(38, 62, nullptr, shared::kButtonUp);
    down = AddButton(38, 78, nullptr, shared::kButtonDown);
    samples = AddDigits(17, 70, "Samples", 2, 1.f, shared::kDigits);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // Derives the length from the display's starting value (1 gives length 0).
    ValueChanged(samples);
}

void SE01SampleDelay::ShowSamples(int n) {
    samples->setValue((float)n);
    samples->setDirty(true);
}

void SE01SampleDelay::ValueChanged(CControl* control) {
    // The display may hold anything a patch stored: the length stays inside the ring.
    const int shown = (int)dsp::Clamp(std::trunc(samples->getValue()), 0.f, (float)kMaxSamples);
    if (control == up) {
        // Acts on the press only, not the release.
        if (up->getValue() < 1.f) return;
        // Example: display 5 becomes 6 with length 5. Display 99 wraps to 1 with length 0.
        if (shown < kMaxSamples) {
            length = shown;
            ShowSamples(shown + 1);
        } else {
            length = 0;
            ShowSamples(1);
        }
    } else if (control == down) {
        if (down->getValue() < 1.f) return;
        // Example: display 5 becomes 4 with length 3. Display 1 or 0 wraps to 99 with length 98.
        if (shown > 1) {
            length = shown - 2;
            ShowSamples(shown - 1);
        } else {
            length = kMaxSamples - 1;
            ShowSamples(kMaxSamples);
        }
    } else if (control == samples) {
        // A display of 0 is treated like 1.
        length = shown > 0 ? shown - 1 : 0;
    }
}

void SE01SampleDelay::ProcessSample() {
    const int n = length;
    if (n > 0) {
        // A shorter length restarts the ring rather than reading past it.
        if (++position >= n) position = 0;
        out->out = ring[position];
        ring[position] = in->in;
    } else {
        // With length 0 the input passes straight through.
        out->out = in->in;
    }
}
