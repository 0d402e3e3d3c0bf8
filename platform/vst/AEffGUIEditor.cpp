/*
 * Gives the plug-in editor its host-facing calls: it registers with its effect, hands out its
 * rect, records the parent window while open, and turns host key events into CKeyCode values for
 * frame. Keys arrive either as character, virtual key and float modifiers, which hostKey packs
 * into a VstKeyCode, or already packed; both paths meet in toKeyCode.
 */
#include "platform/vst/AEffGUIEditor.h"

#include "platform/gui/vstgui.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {
    // A null effect leaves the editor unregistered.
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

namespace {

VstKeyCode hostKey(VstInt32 character, VstIntPtr virt, float modifiers) {
    // Modifier bits come as a float; anything but a small count is no modifier set.
    const bool bits = modifiers >= 0.f && modifiers < 256.f;
    return VstKeyCode{character, static_cast<unsigned char>(virt),
                      static_cast<unsigned char>(bits ? modifiers : 0.f)};
}

}  // namespace

CKeyCode AEffGUIEditor::toKeyCode(const VstKeyCode& key) {
    CKeyCode k;
    k.virt = key.virt;
    // A character is set only when no virtual key is given and it is positive.
    if (!key.virt && key.character > 0) k.setCharacter(static_cast<uint32_t>(key.character));
    if (key.modifier & MODIFIER_SHIFT) k.modifier |= kShift;
    if (key.modifier & MODIFIER_ALTERNATE) k.modifier |= kAlt;
    if (key.modifier & (MODIFIER_COMMAND | MODIFIER_CONTROL)) k.modifier |= kControl;
    return k;
}

bool AEffGUIEditor::onKeyDown(VstInt32 character, VstIntPtr virt, float modifiers) {
    VstKeyCode key = hostKey(character, virt, modifiers);
    return onKeyDown(key);
}

bool AEffGUIEditor::onKeyUp(VstInt32 character, VstIntPtr virt, float modifiers) {
    VstKeyCode key = hostKey(character, virt, modifiers);
    return onKeyUp(key);
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& key) {
    if (!frame) return false;
    CKeyCode k = toKeyCode(key);
    // Only a positive result from the frame counts as handled.
    return frame->onKeyDown(k) > 0;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& key) {
    if (!frame) return false;
    CKeyCode k = toKeyCode(key);
    return frame->onKeyUp(k) > 0;
}
