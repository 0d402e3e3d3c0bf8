#include "modules/daw/SA012FromDAW.h"

SA012FromDAW::SA012FromDAW(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                           const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    outR = AddOutput(Centre(), 106, "Out R");
    outL = AddOutput(Centre(), 208, "Out L");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}

// Every oversampling sub-step of a host sample emits that same sample.
void SA012FromDAW::ProcessSample() {
    GetDAWInputsLR(&outL->out, &outR->out);
}
