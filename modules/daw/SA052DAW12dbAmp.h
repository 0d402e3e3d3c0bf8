// "SA05 2 DAW 12db Amplifier": as "SA02 2 DAW" with gain 4 x knob²: unity at the default
// position, about +12 dB at full.
#pragma once

#include "modules/daw/SA022DAW.h"

class SA052DAW12dbAmp : public SA022DAW {
public:
    SA052DAW12dbAmp(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                    const HostServices* services);
};
