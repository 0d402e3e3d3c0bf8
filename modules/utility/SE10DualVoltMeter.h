// "SE10 Dual Volt Meter": two meters that show the window mean (DC) or half the peak-to-peak
// span (AC) of a signal on a sign and four digits, with the slow part of the signal at DC Out.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/utility/SE10Dsp.h"

class SE10DualVoltMeter : public BuiltInModule {
public:
    static constexpr int kMeters = SE10Dsp::kMeters;

    SE10DualVoltMeter(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                      const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;

    PatchPoint* in[kMeters];
    PatchPoint* dcOut[kMeters];
    CVerticalSwitch* mode[kMeters];
    ModuleKnob* speed;
    CSpecialDigitEx* integer[kMeters];
    CSpecialDigitEx* thousandths[kMeters];
    CMovieBitmapEx* sign[kMeters];

private:
    static constexpr float kBlank = 1.f;

    void ApplyMode(int k);
    void Show(int k);

    SE10Dsp dsp;
};
