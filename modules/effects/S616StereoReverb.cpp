/*
 * Builds the reverb's panel and runs S616Dsp one sample at a time. The constructor sizes the delay
 * lines and then applies the Lines knob and mode switch through ValueChanged, so the core starts
 * with the panel's settings. ProcessSample reads the six smoothed knobs in the order given to
 * Watch, cleans the cable inputs and hands them to the core. It DC-blocks the result only while
 * the core has memory, then limits each output. A rate change resizes the lines and reports a
 * memory shortage when the core's SetRate fails.
 */
#include "modules/effects/S616StereoReverb.h"

#include "modules/common/DspMath.h"
#include "modules/common/LoopOffset.h"

namespace {
// The Lines knob's seven steps, in order; index 4 (12 lines) is also the fallback for an index out
// of range.
constexpr int kLineCounts[7] = {4, 6, 8, 10, 12, 16, 20};
}  // namespace

S616StereoReverb::S616StereoReverb(const catalogue::Entry& entry, CFrame* frame,
                                   CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    lowpass = AddKnob(62, 98, "LP", 0.855f);
    size = AddKnob(62, 141, "Size", 0.f);
    stereo = AddKnob(62, 184, "Stereo", 0.7f);
    decay = AddKnob(110, 55, "Decay", 0.5f);
    // No room for printed labels between the right column's knobs: the art prints them in
    // the margin, where the knobs' round faces leave space.
    depth = AddKnob(110, 98, nullptr, 0.105f);
    speed = AddKnob(110, 141, nullptr, 0.0675f);
    mix = AddKnob(110, 184, "Mix", 0.3225f);
    lines = AddSteppedKnob(25, 225, "Lines", 0.6666667f, shared::kKnobStep7);
    inL = AddInput(17, 58, "In L/Mono");
    sizeCv = AddInput(17, 144, "Size CV");
    stereoCv = AddInput(17, 187, "Stereo CV");
    inR = AddInput(62, 58, "In R");
    outL = AddOutput(70, 238, "Out L");
    outR = AddOutput(112, 238, "Out R");
    modeSwitch = AddSwitch(13, 97, "Diffus / Ref. / Echo", 3, 0.f);
    clip.led = AddPlainLight(10, 262, "Clip", shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    // This order fixes the indices read in ProcessSample: 0 decay, 1 depth, 2 speed, 3 size, 4
    // stereo, 5 mix.
    knobs.Watch({decay, depth, speed, size, stereo, mix});
    SizeLines();
    ValueChanged(lines);
    ValueChanged(modeSwitch);
}

void S616StereoReverb::SizeLines() {
    SetMemoryShortage(!core.SetRate(sampleRate));
    clip.SetSampleRate(sampleRate);
}

void S616StereoReverb::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    SizeLines();
}

void S616StereoReverb::ValueChanged(CControl* c) {
    // Only these two controls change the core's cold settings; the knobs reach it through the
    // smoothing.
    if (c != lines && c != modeSwitch) return;
    // The line count, the LFO spread and the gain change together.
    Lock();
    if (c == lines) {
        // The target moves in sixths of 0 .. 1; the 0.01 keeps a value just under a step from
        // truncating down. The default 0.6666667 gives 4.0000002, so index 4 and 12 lines.
        const int s = (int)(lines->steppedTarget * 6.f + 0.01f);
        core.SetLines(kLineCounts[s >= 0 && s <= 6 ? s : 4]);
    } else {
        const float v = modeSwitch->getValue();
        // Below 0.5 is long, below 1 short, anything else echo.
        core.SetMode(v < 0.5f ? S616Dsp::kLong : v < 1.f ? S616Dsp::kShort : S616Dsp::kEcho);
    }
    Unlock();
}

void S616StereoReverb::ProcessSample() {
    knobs.Step();
    S616Dsp::Controls c;
    c.decay = (float)knobs[0];
    c.depth = (float)knobs[1];
    c.speed = (float)knobs[2];
    const float sz = (float)knobs[3];
    const float st = (float)knobs[4];
    c.mix = (float)knobs[5];
    c.lp = ValueOf(lowpass);
    // Broken values on a cable count as silence, so nothing broken reaches a loop.
    const float left = dsp::Finite(inL->in);
    // With no cable in In R, the left input feeds both channels.
    const float right = inR->numCables ? dsp::Finite(inR->in) : left;
    // The Stereo CV scales the knob only when cabled.
    c.width = stereoCv->numCables ? st * dsp::Finite(stereoCv->in) : st;
    c.size = dsp::Finite(sizeCv->in) + sz;
    const float noise = (float)dsp::RandomOffset();

    float l, r;
    core.Process(c, left, right, noise, l, r);
    // Without memory the core passes its input through, so the DC blockers are skipped and keep
    // their state.
    if (core.HasMemory()) {
        l = blockL.Process(l);
        r = blockR.Process(r);
    }
    outL->out = clip.Limit(l, clipLevel);
    outR->out = clip.Limit(r, clipLevel);
    clip.Tick();
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// The Lines knob's seven positions around its centre (25, 225), the Mix knob's ends and the
// right column's names.
const panelart::Text kMarks[] = {{8, 243, "4"},      {4, 225, "6"},     {8, 208, "8"},
                                 {25, 201, "10"},    {42, 208, "12"},   {49, 225, "16"},
                                 {42, 243, "20"},    {92, 212, "Dry"},  {129, 212, "Wet"},
                                 {133, 77, "Depth"}, {135, 120, "Rat."}};
const panelart::Art kArt = {nullptr, "Dual Channel Reverberator", kMarks, {}};
}  // namespace

const panelart::Art& S616StereoReverb::PanelArt() {
    return kArt;
}
