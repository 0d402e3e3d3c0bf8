/*
 * Same grid as the From DAW module, but with ten input jacks; nothing here reads them.
 */
#include "modules/daw/SA12AudioCVToDAW.h"

#include "modules/daw/JackGrid.h"

SA12AudioCVToDAW::SA12AudioCVToDAW(const catalogue::Entry& entry, CFrame* frame,
                                   CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    daw::AddJackGrid(jacks, [this](int x, int y, const char* l) { return AddInput(x, y, l); });
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}
