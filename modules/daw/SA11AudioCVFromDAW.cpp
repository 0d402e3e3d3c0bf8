#include "modules/daw/SA11AudioCVFromDAW.h"

#include "modules/daw/SA12AudioCVToDAW.h"

namespace {
const char* const kLabels[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

// Two columns, five rows; channels run along the rows, so each row is a stereo pair.
template <class AddFn>
void AddGrid(PatchPoint** jacks, AddFn add) {
    const int xs[2] = {24, 72};
    const int ys[5] = {58, 101, 144, 187, 230};
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 2; ++col) {
            int c = row * 2 + col;
            jacks[c] = add(xs[col], ys[row], kLabels[c]);
        }
    jacks[10] = nullptr;
}
}  // namespace

SA11AudioCVFromDAW::SA11AudioCVFromDAW(CFrame* frame, CControlListener* listener,
                                       const HostServices* services)
    : BuiltInModule("SA11AudioCVFromDAW", 96, frame, listener, services) {
    AddGrid(jacks, [this](int x, int y, const char* l) { return AddOutput(x, y, l); });
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}

SA12AudioCVToDAW::SA12AudioCVToDAW(CFrame* frame, CControlListener* listener,
                                   const HostServices* services)
    : BuiltInModule("SA12AudioCVToDAW", 96, frame, listener, services) {
    AddGrid(jacks, [this](int x, int y, const char* l) { return AddInput(x, y, l); });
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}
