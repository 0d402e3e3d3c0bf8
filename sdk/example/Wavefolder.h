// "Wavefolder": folds its input back whenever the gained signal passes the +-1 rails, so a
// sine grows overtones as "Fold" turns up; "Fold CV" adds to the knob.
#pragma once

#include "Panel.h"

namespace quillmoor {

class Wavefolder : public QuillmoorModule {
public:
    static constexpr const char* kName = "Wavefolder";

    Wavefolder(CFrame* frame, CControlListener* listener, const HostServices* services);

    void ProcessSample() override;

    // The fold of x onto -1 ... 1 (a triangle of period 4).
    static float Fold(float x);

    PatchPoint* input;
    PatchPoint* foldCv;
    PatchPoint* output;
    ModuleKnob* fold;
};

}  // namespace quillmoor
