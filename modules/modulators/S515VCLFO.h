// "S515 VCLFO": a modulation oscillator with seven waveforms, a low (0-25 Hz) and a high
// (14-1700 Hz) range, a rate CV, a restart input, a clock input whose measured frequency is
// added to the rate, and an output quantiser. Its LED follows the output.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClockMeter.h"
#include "modules/common/PanelArt.h"

class S515VCLFO : public BuiltInModule {
public:
    enum Waveform {
        kRisingSaw,
        kFallingSaw,
        kSine,
        kSquare,
        kTriangle,
        kZigZag,  // triangle rise, fast zig-zag fall
        kRampLowHigh,
        kNumWaveforms
    };

    S515VCLFO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
              const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    // The wave at phase p for an increment d: where a wave jumps, a piece one increment long
    // ramps instead.
    static double Wave(int waveform, double p, double d);
    // Subtitle and the waveform symbols around the waveform knob.
    static const panelart::Art& PanelArt();

    ModuleKnob* rate;
    ModuleKnob* cv;
    ModuleKnob* step;
    ModuleKnob* waveKnob;
    PatchPoint* clockIn;
    PatchPoint* rateCvIn;
    PatchPoint* stepCvIn;
    PatchPoint* restartIn;
    PatchPoint* output;
    CVerticalSwitch* range;
    CMovieBitmapEx* light;

    // Double: at high oversampling rates a slow LFO's increment is below a float phase's
    // resolution and the phase would stop.
    double phase = 0;
    float previousRestart = 0;
    ClockMeter clock;
    int waveform = kRisingSaw;

private:
    void UpdateWaveform();
};
