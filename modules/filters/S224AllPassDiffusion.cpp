#include "modules/filters/S224AllPassDiffusion.h"

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/PresetBytes.h"

namespace {
constexpr int kLineCounts[7] = {1, 2, 4, 6, 8, 10, 12};
}  // namespace

S224AllPassDiffusion::S224AllPassDiffusion(const catalogue::Entry& entry, CFrame* frame,
                                           CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    diffusion = AddKnob(62, 55, "Diffusion", 0.5f);
    start = AddKnob(62, 141, "Start", 0.25f);
    delta = AddKnob(62, 184, "Delta", 0.25f);
    lines = AddSteppedKnob(62, 227, "Lines", 1.f / 3.f, shared::kKnobStep7);
    input = AddInput(17, 58, "In");
    send = AddOutput(17, 101, "Send");
    deltaIn = AddInput(17, 187, "Delta CV");
    output = AddOutput(17, 230, "Output");
    receive = AddInput(63, 101, "Receive");
    modeSwitch = AddSwitch(16, 141, "+Delta / Mt. / Random", 3, 0.f);
    clip.led = AddPlainLight(10, 262, "Clip", shared::kLedRed);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(2.f);
    knobs.Watch({diffusion, start, delta});
    SizeLines();  // also applies the Lines knob: 4 lines
    ValueChanged(modeSwitch);
    DrawFactors(kMaxLines);
}

int S224AllPassDiffusion::LineLength(int count, double sr) {
    return (int)((count * 40.0 + 100.0) / 1000.0 * sr + 2.0);
}

void S224AllPassDiffusion::SizeLines() {
    const double sr = sampleRate >= 1.f && sampleRate <= 1e8f ? (double)sampleRate : 1.0;
    startRange = sr * 0.1;
    deltaRange = sr * 0.04;
    capacity = LineLength(kMaxLines, sr);
    const bool allocated = memory.Resize((size_t)capacity * kMaxLines);
    SetMemoryShortage(!allocated);
    if (!allocated) capacity = 0;
    memory.Clear(0, memory.Size());
    ApplyLineCount();
    clip.SetSampleRate(sampleRate);
}

// Switches the count and the ring length within the memory sized for twelve lines; the lines
// in use start from silence.
void S224AllPassDiffusion::ApplyLineCount() {
    const float v = lines->getValue() * 6.f + 0.01f;
    const int n = (int)dsp::Clamp(v, 0.f, 6.f);
    lineCount = kLineCounts[n];
    const double sr = sampleRate >= 1.f && sampleRate <= 1e8f ? (double)sampleRate : 1.0;
    const int length = LineLength(lineCount, sr);
    ringLength = length <= capacity ? length : capacity;
    memory.Clear(0, (size_t)ringLength * kMaxLines);
    if (writeIndex >= ringLength) writeIndex = -1;
}

void S224AllPassDiffusion::DrawFactors(int count) {
    for (int k = 0; k < count && k < kMaxLines; ++k) {
        seed = (int32_t)(((uint32_t)seed * 16807u) & 0x7fffffffu);
        factors[k] = (float)((double)seed * (1.0 / 2147483648.0));
    }
}

// Entering Random remembers the seed and draws the spacing from it, so a patch or a new rate
// can draw the same spacing again.
void S224AllPassDiffusion::ApplyMode(bool redraw) {
    const float v = modeSwitch->getValue();
    const int m = v < 0.5f ? kDelta : v < 1.f ? kMultiTap : kRandom;
    if (m == kRandom && (mode != kRandom || redraw)) {
        savedSeed = seed;
        DrawFactors(lineCount);
    }
    mode = m;
}

void S224AllPassDiffusion::ValueChanged(CControl* c) {
    if (c != lines && c != modeSwitch) return;
    // Count, ring length, spacing and write position change together.
    Lock();
    if (c == lines)
        ApplyLineCount();
    else
        ApplyMode(false);
    Unlock();
}

void S224AllPassDiffusion::ProcessSample() {
    knobs.Step();
    const float diff = (float)knobs[0];
    const float st = (float)knobs[1];
    const float dl = (float)knobs[2];

    const int B = ringLength;
    if (!memory.Data() || B < 2) {
        // No memory for the lines: silent rather than unsafe.
        send->out = 0.f;
        output->out = 0.f;
        clip.Tick();
        return;
    }
    const int L = lineCount >= 1 && lineCount <= kMaxLines ? lineCount : 1;

    const double s = (startRange - 1.0) * st + 1.0;
    const float dc = dsp::Clamp(deltaIn->in + dl, 0.f, 1.f);
    const double step = (double)(dc * dc) * deltaRange;
    const float g = 1.f - diff * diff;
    float x = input->in + offset.Next();

    if (++writeIndex >= B) writeIndex = 0;
    const int index = writeIndex;

    // One all-pass line at read value r: x becomes the line's output.
    const size_t at = (size_t)index * kMaxLines;
    // x - g w = r (1 - g^2) - g x: the chain's serial dependency on x is then one
    // multiplication and one subtraction per line instead of two of each.
    const float h = 1.f - g * g;
    auto allpass = [&](float* line, float r) {
        line[at] = dsp::Finite(r * g + x);
        x = r * h - g * x;
    };

    const int m = mode;
    double q;
    if (m == kRandom) {
        q = index - s;
        for (int k = 0; k < L - 1; ++k) {
            q = dsp::WrapPosition(q - step * factors[k], B);
            float* line = Line(k);
            allpass(line, dsp::ReadInterpolated(line, B, q, kMaxLines));
        }
        q = dsp::WrapPosition(q - step * factors[L - 1], B);
    } else {
        q = dsp::WrapPosition(index - s, B);
        for (int k = 0; k < L - 1; ++k) {
            float* line = Line(k);
            allpass(line, m == kMultiTap ? dsp::ReadPlain(line, q, kMaxLines)
                                         : dsp::ReadInterpolated(line, B, q, kMaxLines));
            q = dsp::WrapPosition(q - step, B);
        }
    }

    // The last line: its delayed signal leaves through Send and may return through Receive.
    float* last = Line(L - 1);
    float r = m == kMultiTap ? dsp::ReadPlain(last, q, kMaxLines)
                             : dsp::ReadInterpolated(last, B, q, kMaxLines);
    send->out = r;
    if (receive->numCables > 0) r = receive->in;
    allpass(last, r);

    output->out = clip.Limit(blocker.Process(x), clipLevel);
    clip.Tick();
}

void S224AllPassDiffusion::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    SizeLines();
    seed = savedSeed;
    DrawFactors(kMaxLines);
}

int S224AllPassDiffusion::GetPresetSize() {
    return GetControlsValuesSize() + 4;
}

void S224AllPassDiffusion::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer out(buf, size, GetControlsValuesSize());
    out.I32(savedSeed);
}

void S224AllPassDiffusion::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    preset::Reader in(buf, size, GetControlsValuesSize());
    int32_t stored;
    if (in.I32(stored)) {
        // The remembered seed draws the spacing the patch was saved with.
        seed = savedSeed = stored;
        Lock();
        ApplyMode(true);
        Unlock();
    }
    // Earlier versions limited the output at 4.
    if (version < 1001) clipLevel = 4.f;
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// The Lines knob's seven positions, 45 degrees apart from lower left to lower right.
const panelart::Text kMarks[] = {{44, 245, "1"}, {37, 228, "2"},  {44, 210, "4"}, {62, 203, "6"},
                                 {80, 210, "8"}, {88, 228, "10"}, {81, 245, "12"}};
const panelart::Art kArt = {nullptr, nullptr, kMarks, {}};
}  // namespace

const panelart::Art& S224AllPassDiffusion::PanelArt() {
    return kArt;
}
