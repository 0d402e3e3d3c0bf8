/*
 * Puts ten output jacks on the panel, in the grid's channel order. The module defines no sample
 * processing of its own.
 */
#include "modules/daw/SA11AudioCVFromDAW.h"

#include "modules/daw/JackGrid.h"

SA11AudioCVFromDAW::SA11AudioCVFromDAW(const catalogue::Entry& entry, CFrame* frame,
                                       CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    daw::AddJackGrid(jacks, [this](int x, int y, const char* l) { return AddOutput(x, y, l); });
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}
