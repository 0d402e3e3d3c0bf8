// "SC03 Logic Tools": three gates as logic levels, their inversions, and AND, NAND, OR, NOR,
// XOR and XNOR of all three, each output with an LED.
#pragma once

#include "framework/BuiltInModule.h"
#include "modules/common/PanelArt.h"
#include "modules/logic/SC03Dsp.h"

class SC03LogicTools : public BuiltInModule {
public:
    SC03LogicTools(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                   const HostServices* services);

    void ProcessSample() override;

    // Title and subtitle.
    static const panelart::Art& PanelArt();

    PatchPoint* orOut;
    PatchPoint* norOut;
    PatchPoint* xnorOut;
    PatchPoint* inA;
    PatchPoint* invAOut;
    PatchPoint* andOut;
    PatchPoint* nandOut;
    PatchPoint* xorOut;
    PatchPoint* inB;
    PatchPoint* invBOut;
    PatchPoint* inC;
    PatchPoint* invCOut;
    CMovieBitmapEx* invALight;
    CMovieBitmapEx* invBLight;
    CMovieBitmapEx* invCLight;
    CMovieBitmapEx* andLight;
    CMovieBitmapEx* nandLight;
    CMovieBitmapEx* xorLight;
    CMovieBitmapEx* orLight;
    CMovieBitmapEx* norLight;
    CMovieBitmapEx* xnorLight;
};
