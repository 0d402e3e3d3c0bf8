/*
 * Computes a ring modulation in which each input is blended towards a constant 1 by a smoothed
 * level knob plus its scaled CV. The result goes through the clip limiter, and the second output
 * adds the raw carrier to it.
 */
#include "modules/effects/S606VCRingMod.h"

#include <algorithm>

S606VCRingMod::S606VCRingMod(const catalogue::Entry& entry, CFrame* frame,
                             CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    carrierLevel = AddKnob(62, 55, "Lev.", 1.f);
    carrierAmount = AddKnob(62, 98, "Car.", 0.f);
    modulatorLevel = AddKnob(62, 141, "Lev.", 1.f);
    modulatorAmount = AddKnob(62, 184, "Mod.", 0.f);
    plusCarrierOut = AddOutput(63, 230, "RM+Car.");
    carrierIn = AddInput(17, 58, "Car. In");
    carrierCv = AddInput(17, 101, "Car. CV");
    modulatorIn = AddInput(17, 144, "Mod. In");
    modulatorCv = AddInput(17, 187, "Mod. CV");
    rmOut = AddOutput(17, 230, "RM Out");
    clip.led = AddLight(10, 262, "Clip", shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    knobs.Watch({carrierLevel, carrierAmount, modulatorLevel, modulatorAmount});
    clip.SetSampleRate(sampleRate);
}

void S606VCRingMod::ProcessSample() {
    knobs.Step();
    // Indices follow the order given to Watch: carrier level, carrier CV amount, modulator level,
    // modulator CV amount.
    const double a0 = knobs[0];
    const double ka = knobs[1];
    const double b0 = knobs[2];
    const double kb = knobs[3];
    const float a = (float)(carrierCv->in * ka + a0);
    const float b = (float)(modulatorCv->in * kb + b0);
    const float c = carrierIn->in;
    // Each input is faded towards 1 by its level; the max term removes the constant that the
    // fade leaves, so both levels at 0 give silence.
    float r = (b * modulatorIn->in + (1.f - b)) * (a * c + (1.f - a)) - 1.f + std::max(a, b);
    const float level = clipLevel;
    r = clip.Limit(r, level);
    rmOut->out = r;
    if (plusCarrierOut->numCables != 0) plusCarrierOut->out = clip.Limit(r + c, level);
    clip.Tick();
}

void S606VCRingMod::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    clip.SetSampleRate(sampleRate);
}

namespace {
const panelart::Art kArt = {nullptr, "VC Ring Modulator", {}, {}};
}  // namespace

const panelart::Art& S606VCRingMod::PanelArt() {
    return kArt;
}
