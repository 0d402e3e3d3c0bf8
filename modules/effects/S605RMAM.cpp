/*
 * Multiplies the carrier by the modulator each sample for the ring-modulated output, and adds the
 * carrier back for the amplitude-modulated one. Both go through the shared clip limiter, which
 * also drives the LED.
 */
#include "modules/effects/S605RMAM.h"

S605RMAM::S605RMAM(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                   const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    carrier = AddInput(24, 58, "Carrier");
    modulator = AddInput(24, 101, "Modulator");
    rmOut = AddOutput(24, 187, "RM Out");
    amOut = AddOutput(24, 230, "AM Out");
    clip.led = AddLight(10, 262, "Clip", shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    clip.SetSampleRate(sampleRate);
}

void S605RMAM::ProcessSample() {
    // Example: carrier 0.5 and modulator 0.5 give 0.25 at RM Out and 0.75 at AM Out before
    // limiting.
    const float level = clipLevel;
    const float c = carrier->in;
    const float p = c * modulator->in;
    rmOut->out = clip.Limit(p, level);
    // The sum is skipped while nothing listens to it.
    if (amOut->numCables != 0) amOut->out = clip.Limit(c + p, level);
    clip.Tick();
}

void S605RMAM::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    clip.SetSampleRate(sampleRate);
}

namespace {
const panelart::Art kArt = {nullptr, "RM / AM", {}, {}};
}  // namespace

const panelart::Art& S605RMAM::PanelArt() {
    return kArt;
}
