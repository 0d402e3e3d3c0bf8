#include "modules/daw/SA052DAW12dbAmp.h"

namespace {
// The amplifier places its knobs and jacks lower than the plain output.
const int kAmpYs[4] = {73, 127, 181, 235};
}  // namespace

SA052DAW12dbAmp::SA052DAW12dbAmp(const catalogue::Entry& entry, CFrame* frame,
                                 CControlListener* listener, const HostServices* services)
    : SA022DAW(entry, 4.0, kAmpYs, frame, listener, services) {}
