// The 2.x extensions: events, time information, properties, identity strings and capability
// queries, each with the default answer a plug-in gets when it does not override it.
#pragma once

#include "platform/vst/AudioEffect.h"

// The dispatcher below tries these opcodes first. Each virtual gives a plug-in that overrides
// nothing an answer of 0, false or an empty result, except canParameterBeAutomated,
// getPlugCategory and getVstVersion.
class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // Asks the host for MIDI when the plug-in says it receives it.
    void resume() override;

    virtual VstInt32 processEvents(VstEvents*) { return 0; }
    // True by default, so every parameter is reported as automatable.
    virtual bool canParameterBeAutomated(VstInt32) { return true; }
    virtual bool string2parameter(VstInt32, char*) { return false; }
    virtual bool getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }
    virtual bool getInputProperties(VstInt32, VstPinProperties*) { return false; }
    virtual bool getOutputProperties(VstInt32, VstPinProperties*) { return false; }
    virtual VstPlugCategory getPlugCategory();
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32, VstIntPtr, void*, float) { return 0; }
    // The default 0 keeps resume from calling wantEvents.
    virtual VstInt32 canDo(char*) { return 0; }
    virtual VstInt32 getGetTailSize() { return 0; }
    // Answers 2400 unless overridden.
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }
    virtual VstInt32 getMidiKeyName(VstInt32, MidiKeyName*) { return 0; }
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual bool setProcessPrecision(VstInt32) { return false; }

    // Host services.
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual bool sendVstEventsToHost(VstEvents* events);
    // The default filter of 1 goes to the host in the value slot of audioMasterWantMidi.
    virtual bool wantEvents(VstInt32 filter = 1);
    virtual bool ioChanged();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    // beginEdit and endEdit send the parameter index in the index slot, and each succeeds only on
    // a nonzero host answer.
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
};
