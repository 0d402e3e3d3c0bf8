/*
 * Routes one common jack to one of four either-way jacks each sample, carrying signal both ways:
 * the common jack's input leaves at the selected position, and that position's input leaves at the
 * common jack. Forward and back triggers move a stepped count, and a held reset pins it at 0. The
 * CV, scaled by the knob, shifts the selection through Position without changing the stepped
 * count. lastLit remembers the lit position, so only that light has to be darkened when the
 * selection moves.
 */
#include "modules/switch/S806VCSeqSw.h"

#include "modules/common/GateEdge.h"

S806VCSeqSw::S806VCSeqSw(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                         const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    cvAmount = AddKnob(62, 98, "CV", 0.f);
    backIn = AddInput(63, 58, "Trig In");
    resetIn = AddInput(63, 144, "Reset In");
    positions[1] = AddEitherWay(63, 187, "In/Out2");
    positions[3] = AddEitherWay(63, 230, "In/Out4");
    forwardIn = AddInput(17, 58, "Trig In");
    cvIn = AddInput(17, 101, "CV");
    common = AddEitherWay(17, 144, "In/Out");
    positions[0] = AddEitherWay(17, 187, "In/Out1");
    positions[2] = AddEitherWay(17, 230, "In/Out3");
    lights[0] = AddLight(37, 185, "In/Out1 light", shared::kLedBlue);
    lights[1] = AddLight(83, 185, "In/Out2 light", shared::kLedBlue);
    lights[2] = AddLight(37, 228, "In/Out3 light", shared::kLedBlue);
    lights[3] = AddLight(83, 228, "In/Out4 light", shared::kLedBlue);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}

// Example: step 3 with offset 2.7 gives x = 5.7, truncated to 5, which wraps to 1; step 0 with
// offset -1.5 gives -1, which the remainder leaves at -1, so 4 is added to make 3.
int S806VCSeqSw::Position(int step, double offset) {
    const double x = offset + step;
    // Also false for NaN: converting it (or anything past the int range) is undefined.
    if (!(x > -1e9 && x < 1e9)) return step & (kPositions - 1);
    int p = (int)x % kPositions;
    if (p < 0) p += kPositions;
    return p;
}

void S806VCSeqSw::ProcessSample() {
    const float forward = GateValue(forwardIn->in);
    const float back = GateValue(backIn->in);
    // Reset wins over both triggers while it is high. The previous gate values are still updated,
    // so a trigger held through the reset does not count as an edge once the reset is released.
    if (!IsHigh(resetIn->in)) {
        if (RisingEdge(previousForward, forward)) step = (step + 1) % kPositions;
        // Stepping back from 0 wraps to 3.
        if (RisingEdge(previousBack, back)) step = step == 0 ? kPositions - 1 : step - 1;
    } else {
        step = 0;
    }
    previousForward = forward;
    previousBack = back;

    // The offset is the CV times 4 times the knob: with the knob at 1, an input of 0.25 moves one
    // position.
    const int p = Position(step, (double)cvIn->in * 4.0 * ValueOf(cvAmount));
    positions[p]->out = common->in;
    common->out = positions[p]->in;
    // Only the previously lit light is turned off, and only when the selection has moved.
    if (p != lastLit) SetLight(lights[lastLit], 0.f);
    SetLight(lights[p], 1.f);
    lastLit = p;
}

void S806VCSeqSw::LoadPreset(void* buf, int size, int version) {
    // After the base restores the controls, any light could be lit. ProcessSample only darkens
    // lastLit, so every light is cleared here.
    BuiltInModule::LoadPreset(buf, size, version);
    // The next sample lights the selected position.
    for (CMovieBitmapEx* light : lights) light->setValue(0.f);
}

namespace {
const panelart::Art kArt = {"S806", "VC Sequential Switch", {}, {}};
}  // namespace

const panelart::Art& S806VCSeqSw::PanelArt() {
    return kArt;
}
