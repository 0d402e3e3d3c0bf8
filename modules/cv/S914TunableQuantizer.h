// "S914 Tunable Quantizer": a scaled CV quantised to the selected semitones (a vertical keyboard
// of on/off buttons), continuously or on rising edges at Trig In, with a one-sample trigger at
// each note change.
#pragma once

#include "framework/BuiltInModule.h"

class S914TunableQuantizer : public BuiltInModule {
public:
    static constexpr int kNotes = 12;

    S914TunableQuantizer(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                         const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void CableConnected(PatchPoint* jack) override;
    void CableDisconnected(PatchPoint* jack) override;

    ModuleKnob* scale;
    PatchPoint* cvIn;
    PatchPoint* tuneIn;
    PatchPoint* trigIn;
    PatchPoint* trigOut;
    PatchPoint* noteOut;
    COnOffButton* note[kNotes];  // by semitone from C

private:
    void BuildTables(float* pos, float* neg) const;
    void RebuildTables();

    bool selected[kNotes] = {};
    int selectedCount = 0;
    float positive[kNotes] = {};  // pitch for each semitone position of a positive fraction
    float negative[kNotes] = {};  // the same an octave down, for a negative fraction
    float lastNote = 0.f;
    float previousTrigger = 0.f;
    bool triggerPlugged = false;

private:
    SmoothedKnobs<1> knobs;
};
