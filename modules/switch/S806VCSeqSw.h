// "S806 VC Sequential Switch": one common jack connected to one of four, in either direction.
// Triggers step the position forward or back, a reset returns it to the first, and a CV
// offsets it.
#pragma once

#include <cstdint>

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"

class S806VCSeqSw : public BuiltInModule {
public:
    static constexpr int kPositions = 4;

    S806VCSeqSw(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                const HostServices* services);

    void ProcessSample() override;
    void LoadPreset(void* buf, int size, int version) override;

    static const panelart::Art& PanelArt();

    // The selected position for a stepped position and a CV offset in steps: truncated
    // towards zero, then wrapped into 0 .. 3. An offset too large to count as steps (or not
    // a number) leaves the stepped position.
    static int Position(int step, double offset);

    ModuleKnob* cvAmount;
    PatchPoint* backIn;
    PatchPoint* resetIn;
    PatchPoint* common;
    PatchPoint* forwardIn;
    PatchPoint* cvIn;
    PatchPoint* positions[kPositions];
    CMovieBitmapEx* lights[kPositions];

private:
    int32_t step = 0, lastLit = 0;
    float previousForward = 0, previousBack = 0;
};
