#include "platform/vst/AEffGUIEditor.h"

#include "platform/gui/vstgui.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {
    if (effect) effect->setEditor(this);
}

bool AEffGUIEditor::getRect(ERect** r) {
    if (!r) return false;
    *r = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parentWindow, VstIntPtr displayValue) {
    systemWindow = parentWindow;
    display = displayValue;
    opened = true;
    return true;
}

void AEffGUIEditor::close() {
    systemWindow = nullptr;
    display = 0;
    opened = false;
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode) {
    ::setKnobMode(mode);
    return true;
}
