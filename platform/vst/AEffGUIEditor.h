// Editor base for a plug-in with a toolkit frame: answers the host's rectangle query at any
// time, and keeps the host's parent window (which may be absent) between open and close.
#pragma once

#include "platform/vst/AudioEffect.h"

class CFrame;
struct CKeyCode;

class AEffGUIEditor : public AEffEditor {
public:
    explicit AEffGUIEditor(AudioEffect* effect);

    bool getRect(ERect** r) override;
    bool open(void* parentWindow, VstIntPtr display) override;
    void close() override;
    bool isOpen() const override { return opened; }
    void idle() override {}
    bool setKnobMode(VstInt32 mode) override;
    // The key opcodes: index = character, value = virtual key, opt = modifiers.
    bool onKeyDown(VstInt32 character, VstIntPtr virt, float modifiers) override;
    bool onKeyUp(VstInt32 character, VstIntPtr virt, float modifiers) override;
    // Hands the key to the frame's focus view. True only when a view used it, so that the host
    // keeps its shortcuts otherwise.
    virtual bool onKeyDown(VstKeyCode& key);
    virtual bool onKeyUp(VstKeyCode& key);

    // The toolkit's form of a host key: the character as UTF-8 (hosts send code points), the
    // virtual key as it is, Command and Control both as kControl.
    static CKeyCode toKeyCode(const VstKeyCode& key);

    CFrame* getFrame() const { return frame; }
    void* getParentWindow() const { return systemWindow; }
    VstIntPtr getDisplay() const { return display; }

protected:
    ERect rect{};
    CFrame* frame = nullptr;
    VstIntPtr display = 0;
    bool opened = false;
};
