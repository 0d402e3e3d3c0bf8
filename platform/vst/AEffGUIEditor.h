// Editor base for a plug-in with a toolkit frame: answers the host's rectangle query at any
// time, and keeps the host's parent window (which may be absent) between open and close.
#pragma once

#include "platform/vst/AudioEffect.h"

class CFrame;

class AEffGUIEditor : public AEffEditor {
public:
    explicit AEffGUIEditor(AudioEffect* effect);

    bool getRect(ERect** r) override;
    bool open(void* parentWindow, VstIntPtr display) override;
    void close() override;
    bool isOpen() const override { return opened; }
    void idle() override {}
    bool setKnobMode(VstInt32 mode) override;

    CFrame* getFrame() const { return frame; }
    void* getParentWindow() const { return systemWindow; }
    VstIntPtr getDisplay() const { return display; }

protected:
    ERect rect{};
    CFrame* frame = nullptr;
    VstIntPtr display = 0;
    bool opened = false;
};
