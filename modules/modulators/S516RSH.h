// "S516 R-S&H": a smooth random voltage, a three-level random gate and a sample-and-hold with
// running maximum and minimum outputs. Free-running at its own rate (0.01 Hz to 8 kHz), or,
// with a clock, sampling on every clock edge and moving its random source at the clock rate.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/ClockMeter.h"
#include "modules/common/PanelArt.h"

class S516RSH : public BuiltInModule {
public:
    S516RSH(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
            const HostServices* services);

    void ProcessSample() override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    // Subtitle, the noise and pulse symbols under Rand Out and Gate Out.
    static const panelart::Art& PanelArt();

    ModuleKnob* rate;
    ModuleKnob* cv;
    PatchPoint* gateOut;
    PatchPoint* maxOut;
    PatchPoint* minOut;
    PatchPoint* clockIn;
    PatchPoint* rateCvIn;
    PatchPoint* randOut;
    PatchPoint* sampleIn;
    PatchPoint* holdOut;
    CMovieBitmapEx* plusLight;
    CMovieBitmapEx* minusLight;

    // Position between the two random values. Double: at high oversampling rates the slowest
    // increments are below a float phase's resolution and the phase would stop.
    double phase = 0;
    float previousRandom = 0;
    float currentRandom = 0;
    ClockMeter clock;
    bool restart = false;  // a new cable restarts the random cycle at the next clock edge

private:
    static float NewRandom();
    float Interpolated() const;
    void NextRandom();
    void GateRule(float r);
    void SampleEvent(float s);
    void TrackExtremes(float s);

private:
    SmoothedKnobs<2> knobs;  // rate, depth
};
