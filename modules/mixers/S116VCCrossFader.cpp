/*
 * Crossfades three inputs from one fade position: the knob plus CV times depth, clamped to 0..1.
 * Out moves from A to B over the first half of the fade and from B to C over the second half,
 * while A,C Out fades straight from A to C. The panel art sketches the three gain curves of Out.
 */
#include "modules/mixers/S116VCCrossFader.h"

#include "modules/common/DspMath.h"

S116VCCrossFader::S116VCCrossFader(const catalogue::Entry& entry, CFrame* frame,
                                   CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    fade = AddKnob(62, 141, "XF", 0.f);
    depth = AddKnob(62, 184, "CV", 0.f);
    inA = AddInput(17, 58, "In A");
    inB = AddInput(17, 101, "In B");
    inC = AddInput(17, 144, "In C");
    cvIn = AddInput(17, 187, "CV In");
    output = AddOutput(17, 230, "Out");
    acOut = AddOutput(62, 230, "A,C Out");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({fade, depth});
}

void S116VCCrossFader::ProcessSample() {
    knobs.Step();
    const float xf = (float)knobs[0];
    const float d = (float)knobs[1];
    // The clamp keeps every gain within 0..1; for example, XF 0.9 plus a CV of 0.5 at depth 1 pins
    // x at 1, which is all C.
    const float x = dsp::Clamp(cvIn->in * d + xf, 0.f, 1.f);
    const float a = inA->in;
    const float b = inB->in;
    const float c = inC->in;
    acOut->out = (1.f - x) * a + x * c;
    // Doubling splits the fade into halves: x = 0.25 gives y = 0.5, so Out is half A and half B; x
    // = 0.75 gives y = 1.5, half B and half C.
    const float y = 2.f * x;
    output->out = y < 1.f ? (1.f - y) * a + y * b : (2.f - y) * b + (y - 1.f) * c;
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
using panelart::Point;
// The points are (XF, gain) pairs that match the formulas in ProcessSample.
constexpr Point kGainA[] = {{0, 1}, {0.5f, 0}, {1, 0}};
constexpr Point kGainB[] = {{0, 0}, {0.5f, 1}, {1, 0}};
constexpr Point kGainC[] = {{0, 0}, {0.5f, 0}, {1, 1}};
// Gains of A, B and C on Out as XF goes from 0 to 1, above the XF knob.
const panelart::Drawing kCurves[] = {
    {64, 70, 44, 36, kGainA}, {64, 70, 44, 36, kGainB}, {64, 70, 44, 36, kGainC}};
const panelart::Text kTexts[] = {{44, 46, "A"}, {64, 46, "B"}, {84, 46, "C"}, {64, 96, "XF"}};
const panelart::Art kArt = {nullptr, "VC Cross Fader", kTexts, kCurves};
}  // namespace

const panelart::Art& S116VCCrossFader::PanelArt() {
    return kArt;
}
