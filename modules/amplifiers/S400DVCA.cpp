/*
 * Builds the dual VCA's panel and computes both channels each sample. The constructor places six
 * jacks, the screws and one red clip LED per channel, finishes the panel, then passes the module's
 * sample rate to both clip lights; SetSampleRate repeats that after the base class takes a new
 * rate. ProcessSample checks on every sample whether the second CV jack has a cable and picks the
 * shared-CV or the independent mode from that. PanelArt returns one static drawing.
 */
#include "modules/amplifiers/S400DVCA.h"

S400DVCA::S400DVCA(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                   const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    in1 = AddInput(24, 40, "In");
    cv1 = AddInput(24, 83, "CV");
    out1 = AddOutput(24, 126, "Out");
    in2 = AddInput(24, 169, "In");
    cv2 = AddInput(24, 212, "CV");
    out2 = AddOutput(24, 255, "Out");
    PutLeftScrews(nullptr, nullptr, listener);
    clip1.led = AddLight(37, 107, nullptr, shared::kLedRed);
    clip2.led = AddLight(37, 236, nullptr, shared::kLedRed);
    FinishPanel(4.f);
    // The clip lights read sampleRate only after FinishPanel, so they get the value the base class
    // holds at that point.
    clip1.SetSampleRate(sampleRate);
    clip2.SetSampleRate(sampleRate);
}

void S400DVCA::ProcessSample() {
    const float level = clipLevel;
    // A cable plugged into or pulled from cv2 changes the mode on the very next sample, with no
    // crossfade between modes.
    const float a = cv1->in;
    if (cv2->numCables == 0) {
        // One CV for both: positive opens channel 1, negative channel 2.
        if (a > 0.f) {
            // Gain is twice the CV, for example a = 0.5 and in1 = 0.8 give 0.8, which is then
            // limited to the clip level.
            out1->out = clip1.Limit(in1->in * 2.f * a, level);
            out2->out = 0.f;
        } else {
            out1->out = 0.f;
            // The sign flips so a negative CV acts as a positive gain, for example a = -0.5 and
            // in2 = 1 give 1.
            out2->out = clip2.Limit(-a * in2->in * 2.f, level);
        }
    } else {
        const float b = cv2->in;
        out1->out = a > 0.f ? clip1.Limit(in1->in * 2.f * a, level) : 0.f;
        out2->out = b > 0.f ? clip2.Limit(in2->in * 2.f * b, level) : 0.f;
    }
    // Both lights tick on every sample, even when their channel is closed, so a lit LED's hold
    // keeps running down.
    clip1.Tick();
    clip2.Tick();
}

void S400DVCA::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    clip1.SetSampleRate(sampleRate);
    clip2.SetSampleRate(sampleRate);
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
using panelart::Point;
// Down the left edge from beside CV to beside the second In, with its head at the bottom.
constexpr Point kArrow[] = {{0.5f, 1}, {0.5f, 0}, {0, 0.12f}, {0.5f, 0}, {1, 0.12f}};
const panelart::Drawing kDrawings[] = {{6, 126, 8, 80, kArrow}};
const panelart::Art kArt = {nullptr, nullptr, {}, kDrawings};
}  // namespace

const panelart::Art& S400DVCA::PanelArt() {
    return kArt;
}
