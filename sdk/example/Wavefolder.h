// "Wavefolder": folds its input back whenever the gained signal passes the +-1 rails, so a
// sine grows overtones as "Fold" turns up; "Fold CV" adds to the knob.
#pragma once

#include "Panel.h"

namespace quillmoor {

class Wavefolder : public sdk::LibraryModule {
public:
    static constexpr const char* kName = "Wavefolder";
    static constexpr int kWidth = 84;

    Wavefolder(CFrame* frame, CControlListener* listener, const HostServices* services);

    const char* GetName() override { return kName; }
    int GetNameLen() override { return 10; }
    const char* GetVendorName() override { return kVendor; }
    int GetVendorNameLen() override { return 14; }
    int GetVersion() override { return 1000; }
    void ProcessSample() override;

    // The fold of x onto -1 ... 1 (a triangle of period 4).
    static float Fold(float x);

    PatchPoint* input;
    PatchPoint* foldCv;
    PatchPoint* output;
    ModuleKnob* fold;
};

}  // namespace quillmoor
