// "S321 FM/PM VCO": six sine operators at integer multiples (1 ... 99) of one pitch. A 6 x 4
// matrix lets operators 1 to 4 modulate the phase of every operator (amount knob, CV input and
// CV depth per cell), operators 5 and 6 also take linear FM, and a six-channel mixer sums the
// operators. Operators nothing listens to are not computed; only moving knobs are smoothed.
#pragma once

#include <array>

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"

class S321FMPMVCO : public BuiltInModule {
public:
    static constexpr int kOperators = 6;
    static constexpr int kColumns = 4;  // operators 1 to 4 modulate
    static constexpr int kExtendedKnobs = 4 + 2 * kOperators * kColumns + kOperators;

    S321FMPMVCO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                const HostServices* services);

    void ProcessSample() override;
    void SetSampleRate(float rate) override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;
    int GetPresetSize() override;
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;

    // How strongly the cell (row r, column c) modulates: 1 on the diagonal, 0.2 below it
    // (operators 1 to 4 modulated by a lower-numbered one), 30 elsewhere.
    static float Weight(int row, int column);
    // Title, subtitle and the row and column headings of the matrix.
    static const panelart::Art& PanelArt();

    ModuleKnobEx* tune;
    ModuleKnobEx* fm;
    ModuleKnobEx* linFm[2];  // depths of operators 5 and 6
    ModuleKnob* octaveKnob;
    PatchPoint* cvIn;
    PatchPoint* fmIn;
    PatchPoint* linFmIn[2];
    PatchPoint* outs[kOperators];
    PatchPoint* mixOut;
    ModuleKnobEx* amount[kOperators][kColumns];
    ModuleKnobEx* depth[kOperators][kColumns];
    ModuleKnobEx* mixer[kOperators];
    PatchPoint* cellIn[kOperators][kColumns];
    CKickButtonEx* up[kOperators];
    CKickButtonEx* down[kOperators];
    CSpecialDigitEx* ratioDisplay[kOperators];
    CKickButtonEx* randomButton;
    CKickButtonEx* syncButton;

    // Processing state.
    float ratio[kOperators] = {1, 1, 1, 1, 1, 1};
    int octave = 0;
    float pitchCache = -1000.f;
    float increment[kOperators] = {};
    float phase[kOperators] = {};
    float out[kOperators] = {};
    float previous[kOperators] = {};
    float active[kOperators] = {1, 0, 0, 0, 0, 0};
    // Extended knobs whose smoothing is in progress; a knob's spare field marks it queued.
    std::array<ModuleKnobEx*, kExtendedKnobs> queue{};
    int queueTop = -1;
    // The extended knobs' smoothed values as the sample loop reads them: refreshed while a knob
    // glides or after one was set, so still knobs cost no loads from their view objects.
    struct Smooth {
        float tune, fm, linFm[2], amount[kOperators][kColumns], depth[kOperators][kColumns],
            mixer[kOperators];
    } knobs{};

private:
    void Enqueue(ModuleKnobEx* knob);
    void WalkQueue();
    void ReadKnobs();
    void UpdateActive();
    // Takes a display's value as its operator's ratio (an unusable value shows 1 again).
    void ApplyRatio(int row);
    void StepRatio(int row, int by);

    KnobWatch watch;
};
