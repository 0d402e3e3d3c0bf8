// The menu a right click opens on a knob: copy and paste its value, and MIDI learn — bind the
// next controller the user moves to the knob, show the binding, forget it.
#include <cstdio>
#include <cstring>

#include "editor/SynEditor.h"

namespace {

const char kCopy[] = "Copy";
const char kPaste[] = "Paste";
const char kMidiLearn[] = "MIDI Learn";
const char kForgetMidi[] = "Forget MIDI";

}  // namespace

void SynEditor::UpdateKnobMenu(CControl* c) {
    knobMenu->removeAllEntry();
    knobMenu->addEntry(kCopy);
    knobMenu->addEntry(kPaste);
    knobMenu->addSeparator();
    // Only a control that holds its parameter tag can be named by a binding.
    const bool bindable = c && model.HoldsTag(c);
    MidiLearn& learn = model.Learn();
    CMenuItem* learnItem = knobMenu->addEntry(kMidiLearn);
    learnItem->setEnabled(bindable);
    learnItem->setChecked(bindable && learn.Armed() == c->getTag());
    MidiLearn::Binding b;
    if (!bindable || !learn.Find(c->getTag(), b)) return;
    char text[32];
    std::snprintf(text, sizeof(text), "CC %d / Ch %d", b.controller, b.channel + 1);
    knobMenu->addEntry(text)->setEnabled(false);
    knobMenu->addEntry(kForgetMidi);
}

bool SynEditor::KnobMenuChosen(CControl* c, const char* title) {
    if (!c || !title) return false;
    if (std::strcmp(title, kCopy) == 0) {
        CopyControl(c);
    } else if (std::strcmp(title, kPaste) == 0) {
        PasteControl(c);
    } else if (std::strcmp(title, kMidiLearn) == 0) {
        if (!model.HoldsTag(c)) return false;
        // A second "MIDI Learn" on the waiting knob stops waiting.
        MidiLearn& learn = model.Learn();
        learn.Arm(learn.Armed() == c->getTag() ? MidiLearn::kNone : c->getTag());
    } else if (std::strcmp(title, kForgetMidi) == 0) {
        if (!model.HoldsTag(c)) return false;
        model.Learn().Forget(c->getTag());
    } else {
        return false;
    }
    return true;
}

// ---- EditorAccess -----------------------------------------------------------------------------

const char* SynEditor::KnobMenuEntries(int module, int control) {
    os::ScopedLock lock(model.ModelLock());
    CControl* c = RackModel::SavedControlOf(model.ModuleAt(module), control);
    if (!c || c->isTypeOf("PatchPoint")) return nullptr;
    UpdateKnobMenu(c);
    knobMenuText.clear();
    for (int i = 0; i < knobMenu->getNbEntries(); ++i) {
        CMenuItem* item = knobMenu->getEntry(i);
        if (item->isSeparator()) continue;
        if (!knobMenuText.empty()) knobMenuText += '\n';
        knobMenuText += item->isEnabled() ? std::string(item->getTitle())
                                          : "(" + std::string(item->getTitle()) + ")";
    }
    return knobMenuText.c_str();
}

bool SynEditor::PickKnobMenuEntry(int module, int control, const char* title) {
    os::ScopedLock lock(model.ModelLock());
    CControl* c = RackModel::SavedControlOf(model.ModuleAt(module), control);
    if (!c || c->isTypeOf("PatchPoint") || !title) return false;
    UpdateKnobMenu(c);
    for (int i = 0; i < knobMenu->getNbEntries(); ++i) {
        CMenuItem* item = knobMenu->getEntry(i);
        if (item->isEnabled() && std::strcmp(item->getTitle(), title) == 0)
            return KnobMenuChosen(c, title);
    }
    return false;
}
