/*
 * Reads three input jacks each sample, hands their levels and whether each has a cable to
 * SC03Dsp::Process, and copies each of the nine results to an output jack and to that output's
 * LED. The constructor places the jacks and lights on the panel. ProcessSample does all the
 * per-sample work and keeps no state of its own between calls. PanelArt supplies a fixed title and
 * subtitle.
 */
#include "modules/logic/SC03LogicTools.h"

SC03LogicTools::SC03LogicTools(const catalogue::Entry& entry, CFrame* frame,
                               CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    orOut = AddOutput(63, 144, "OR");
    norOut = AddOutput(63, 187, "NOR");
    xnorOut = AddOutput(63, 230, "XNOR");
    inA = AddInput(17, 58, "In A");
    invAOut = AddOutput(17, 101, "Inv A");
    andOut = AddOutput(17, 144, "AND");
    nandOut = AddOutput(17, 187, "NAND");
    xorOut = AddOutput(17, 230, "XOR");
    inB = AddInput(48, 58, "In B");
    invBOut = AddOutput(48, 101, "Inv B");
    inC = AddInput(79, 58, "In C");
    invCOut = AddOutput(79, 101, "Inv C");
    invALight = AddLight(27, 82, "Inv A light", shared::kLedBlue);
    invBLight = AddLight(58, 82, "Inv B light", shared::kLedBlue);
    invCLight = AddLight(89, 82, "Inv C light", shared::kLedBlue);
    andLight = AddLight(38, 143, "AND light", shared::kLedBlue);
    nandLight = AddLight(38, 186, "NAND light", shared::kLedBlue);
    xorLight = AddLight(38, 229, "XOR light", shared::kLedBlue);
    orLight = AddLight(84, 143, "OR light", shared::kLedBlue);
    norLight = AddLight(84, 186, "NOR light", shared::kLedBlue);
    xnorLight = AddLight(84, 229, "XNOR light", shared::kLedBlue);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}

namespace {
// Jack and LED get the same value, so each LED shows exactly what its output carries at that
// sample.
inline void Show(PatchPoint* jack, CMovieBitmapEx* light, float v) {
    jack->out = v;
    light->setValue(v);
}
}  // namespace

void SC03LogicTools::ProcessSample() {
    SC03Dsp::Inputs in;
    in.a = inA->in;
    in.b = inB->in;
    in.c = inC->in;
    // Each flag is true when at least one cable reaches the jack, whatever level the jack carries.
    in.connectedA = inA->numCables != 0;
    in.connectedB = inB->numCables != 0;
    in.connectedC = inC->numCables != 0;
    const SC03Dsp::Outputs o = SC03Dsp::Process(in);
    Show(invAOut, invALight, o.invA);
    Show(invBOut, invBLight, o.invB);
    Show(invCOut, invCLight, o.invC);
    Show(andOut, andLight, o.andOut);
    Show(nandOut, nandLight, o.nandOut);
    Show(xorOut, xorLight, o.xorOut);
    Show(orOut, orLight, o.orOut);
    Show(norOut, norLight, o.norOut);
    Show(xnorOut, xnorLight, o.xnorOut);
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
// A namespace-scope static, so the reference PanelArt returns stays valid for the whole program.
const panelart::Art kArt = {"SC03 LTools", "Logic Tools", {}, {}};
}  // namespace

const panelart::Art& SC03LogicTools::PanelArt() {
    return kArt;
}
