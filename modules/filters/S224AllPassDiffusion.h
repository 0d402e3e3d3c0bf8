// "S224 Allpass Diffusion Filter": a chain of 1 to 12 Schroeder all-pass delay lines whose
// delays grow by a fixed step, the same step read without interpolation, or seeded random
// fractions of it, with a send/receive loop before the last line's all-pass, a DC blocker and
// a limited output.
#pragma once

#include <cstdint>

#include "framework/BuiltInModule.h"
#include "modules/common/ClipLight.h"
#include "modules/common/DcBlocker.h"
#include "modules/common/DelayLine.h"
#include "modules/common/LoopOffset.h"
#include "modules/common/PanelArt.h"

class S224AllPassDiffusion : public BuiltInModule {
public:
    S224AllPassDiffusion(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                         const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    // The Lines knob's positions.
    static const panelart::Art& PanelArt();

    static constexpr int kMaxLines = 12;
    enum Mode { kDelta = 0, kMultiTap = 1, kRandom = 2 };

    // Samples per line for `lines` lines at the rate sr (B).
    static int LineLength(int lines, double sr);

    ModuleKnob* diffusion;
    ModuleKnob* start;
    ModuleKnob* delta;
    ModuleKnob* lines;
    PatchPoint* input;
    PatchPoint* send;
    PatchPoint* deltaIn;
    PatchPoint* output;
    PatchPoint* receive;
    CVerticalSwitch* modeSwitch;
    ClipLight clip;

    // All twelve lines are sized with the rate, so changing the line count never allocates.
    // They are interleaved: position i of line k is memory[i * 12 + k].
    dsp::DelayMemory memory;
    int capacity = 0;    // values per line
    int lineCount = 4;   // L
    int ringLength = 0;  // B for L lines, at most the capacity
    int writeIndex = -1;
    double startRange = 0;  // Smax
    double deltaRange = 0;  // Dmax
    int mode = kDelta;
    float factors[kMaxLines] = {};
    int32_t seed = 700215;
    int32_t savedSeed = 700215;
    dsp::AlternatingOffset<float> offset;
    dsp::DcBlocker blocker;

private:
    void SizeLines();
    void ApplyLineCount();
    void ApplyMode(bool redraw);
    void DrawFactors(int count);
    float* Line(int k) { return memory.Data() + k; }

private:
    SmoothedKnobs<3> knobs;
};
