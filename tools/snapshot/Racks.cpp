/*
 * Builds racks in the editor's model from catalogue modules, placing them left to right with
 * Placer and starting a new row when a module would pass the rack's width. Jacks and controls are
 * found by their panel labels: Wire joins a labelled output jack to a labelled input jack, and Set
 * moves a labelled control that is not a jack and reports the change to the editor. BuildDemoRack
 * patches a fixed voice and sets its controls. BuildAllModulesRack adds each catalogue entry that
 * has a create function and chains the built modules with cables. The helpers skip any module that
 * was not built, so a missing class loses its cables and settings instead of failing the whole
 * rack.
 */
#include "tools/snapshot/Racks.h"

#include <algorithm>
#include <cstring>

#include "editor/SynEditor.h"
#include "framework/Catalogue.h"

namespace snapshot {

namespace {

// Places modules left to right, starting a new row where one would not fit.
class Placer {
public:
    explicit Placer(SynEditor& e) : editor(e) {}

    // The module is created before it is placed because its width decides where it goes: if x plus
    // the width is more than kRackWidth, it starts the next row at x 0. Returns null when the
    // catalogue cannot create the name or the model refuses the insertion.
    Module* Add(const char* name) {
        Module* m = editor.Model().CreateModule(name, catalogue::kVendor);
        if (!m) return nullptr;
        if (x + m->getWidth() > SynEditor::kRackWidth) {
            x = 0;
            ++row;
        }
        // The model's row count grows before insertion so the target row exists; the module's y is
        // row times kRowHeight.
        if (row >= editor.Model().Rows()) editor.Model().SetRowCount(row + 1);
        if (!editor.Model().InsertModule(m, x, row * SynEditor::kRowHeight, true)) {
            // The refused module is deleted and x is left unchanged, so the next module is offered
            // the same spot.
            editor.Model().DeleteModule(m);
            return nullptr;
        }
        x += m->getWidth();
        return m;
    }
    void NextRow() {
        // An empty current row is kept, so calling this twice, or on an empty rack, adds no blank
        // row.
        if (x == 0) return;
        x = 0;
        ++row;
    }

private:
    SynEditor& editor;
    // x is the next free position in the current row; row is the current row's index.
    int x = 0, row = 0;
};

// The jack (jack) or the other control of that label: a knob and a jack may share one ("CV").
CControl* Labelled(Module* m, const char* label, bool jack) {
    // Labels are compared exactly and case-sensitively, and children without a label (null) are
    // skipped. The child must be a CControl, and whether it is a PatchPoint must match `jack`, so
    // a VCA's "CV" knob and "CV" jack can be told apart. The first match in child order wins.
    for (CView* v : m->getChildren()) {
        const char* l = m->PanelLabel(v);
        if (l && std::strcmp(l, label) == 0 && v->isTypeOf("CControl") &&
            v->isTypeOf("PatchPoint") == jack)
            return static_cast<CControl*>(v);
    }
    return nullptr;
}

bool Wire(SynEditor& editor, Module* a, const char* out, Module* b, const char* in, int colour) {
    // Fails when either module was not built or either label has no jack. The casts rely on
    // Labelled having checked for PatchPoint. Connect decides whether the cable is made.
    if (!a || !b) return false;
    auto* from = static_cast<PatchPoint*>(Labelled(a, out, true));
    auto* to = static_cast<PatchPoint*>(Labelled(b, in, true));
    if (!from || !to) return false;
    return editor.Model().Connect(from, to, colour) != nullptr;
}

void Set(SynEditor& editor, Module* m, const char* label, float value) {
    CControl* c = m ? Labelled(m, label, false) : nullptr;
    if (!c) return;
    // bounceValue keeps the value inside the control's range, and valueChanged passes it to the
    // editor the same way a user's edit would.
    c->setValue(value);
    c->bounceValue();
    editor.valueChanged(c);
}

}  // namespace

// Unlike Labelled, this has no jack filter, so where a knob and a jack share a label, the first
// one in child order is returned.
CControl* ControlByLabel(Module* m, const char* label) {
    for (CView* v : m->getChildren()) {
        const char* l = m->PanelLabel(v);
        if (l && std::strcmp(l, label) == 0 && v->isTypeOf("CControl"))
            return static_cast<CControl*>(v);
    }
    return nullptr;
}

bool BuildDemoRack(SynEditor& editor, std::string& error) {
    Placer p(editor);
    Module* midi = p.Add("SA03 MIDI/Sync From DAW");
    Module* cv = p.Add("SD02 MIDI-CV/Sync");
    Module* vco = p.Add("S310 VCO");
    Module* vcf = p.Add("S201 VCF");
    Module* env = p.Add("S500 ADSR");
    Module* vca = p.Add("S404 VCA");
    Module* lfo = p.Add("S515 VCLFO");
    Module* out = p.Add("SA02 2 DAW");
    // Fails only when the VCO, the VCF and the output are all missing. Any other missing module
    // just loses its cables and settings, because Wire and Set ignore null modules. Their false
    // results are deliberately not checked.
    if (!vco && !vcf && !out) {
        error = "none of the demo's modules is built";
        return false;
    }
    Wire(editor, midi, "MIDI out", cv, "MIDI in", 7);
    Wire(editor, cv, "Pitch", vco, "CV", 3);
    Wire(editor, cv, "Gate", env, "Gate", 2);
    Wire(editor, vco, "saw", vcf, "Audio In", 1);
    Wire(editor, vcf, "Output", vca, "Input 1", 1);
    Wire(editor, env, "Output", vca, "CV", 5);
    Wire(editor, env, "EOD", vcf, "Cut CV", 5);
    Wire(editor, lfo, "Output", vco, "PW CV", 6);
    Wire(editor, vca, "Mix", out, "In L", 4);
    Wire(editor, vca, "Out1", out, "In R", 4);
    Set(editor, vco, "PW", 0.3f);
    Set(editor, vco, "FM", 0.15f);
    Set(editor, vcf, "Cut", 0.42f);
    Set(editor, vcf, "Res", 0.65f);
    Set(editor, vcf, "Frq", 0.5f);
    Set(editor, env, "A", 0.08f);
    Set(editor, env, "D", 0.45f);
    Set(editor, env, "S", 0.6f);
    Set(editor, env, "Time", 0.3f);
    Set(editor, vca, "In1", 0.8f);
    Set(editor, vca, "CV", 0.9f);
    Set(editor, lfo, "Rate", 0.35f);
    Set(editor, lfo, "CV", 0.2f);
    Set(editor, out, "R level", 0.7f);
    Set(editor, out, "L level", 0.7f);
    // The tempo, sample-and-hold, mixer and input modules start a second row, unless the first row
    // is still empty.
    p.NextRow();
    Module* tempo = p.Add("SA04 Tempo From DAW");
    Module* rsh = p.Add("S516 R-S&H");
    Module* mixer = p.Add("S101 Mixer");
    Module* in = p.Add("SA01 2 From DAW");
    Wire(editor, tempo, "Clock", rsh, "Clock In", 2);
    Wire(editor, in, "Out L", mixer, "Input 1", 3);
    Set(editor, mixer, "Out", 0.6f);
    editor.Model().SetRowCount(2);
    return true;
}

bool BuildAllModulesRack(SynEditor& editor, std::string& error) {
    Placer p(editor);
    std::vector<Module*> built;
    for (int i = 0; i < catalogue::Count(); ++i) {
        const catalogue::Entry& e = catalogue::At(i);
        if (!e.create) continue;
        if (Module* m = p.Add(e.name)) built.push_back(m);
    }
    if (built.empty()) {
        error = "no module class is built";
        return false;
    }
    // Each module's first output into the next module's first input, cycling through the six
    // cable colours; MIDI links from the first MIDI output to every MIDI input.
    auto first = [](Module* m, int kind, int signalClass) -> PatchPoint* {
        for (CView* v : m->getChildren())
            if (v->isTypeOf("PatchPoint")) {
                auto* j = static_cast<PatchPoint*>(v);
                if (j->kind == kind && j->signalClass == signalClass) return j;
            }
        return nullptr;
    };
    int colour = 0;
    // Joins each pair of neighbours in build order. An input that already has a source is left
    // alone. The colour counter advances only when a cable is made, so the colours run 1, 2 … 6, 1
    // across the connections.
    for (size_t i = 0; i + 1 < built.size(); ++i) {
        PatchPoint* out = first(built[i], PatchPoint::kOutput, PatchPoint::kSignal);
        PatchPoint* in = first(built[i + 1], PatchPoint::kInput, PatchPoint::kSignal);
        if (out && in && !in->source) editor.Model().Connect(out, in, 1 + colour++ % 6);
    }
    // The MIDI source is the first MIDI-link output found in build order.
    PatchPoint* midiOut = nullptr;
    for (Module* m : built)
        if (!midiOut) midiOut = first(m, PatchPoint::kOutput, PatchPoint::kMidiLink);
    // Every other module with a MIDI-link input gets a colour-7 cable from that source. The module
    // that owns the source is skipped, so it is never fed from itself. Nothing is connected when
    // no module has a MIDI output.
    for (Module* m : built)
        if (PatchPoint* in = first(m, PatchPoint::kInput, PatchPoint::kMidiLink))
            if (midiOut && midiOut->getParentView() != m) editor.Model().Connect(midiOut, in, 7);
    return true;
}

}  // namespace snapshot
