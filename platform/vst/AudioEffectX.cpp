/*
 * Adds the 2.x layer on top of AudioEffect: wrappers that send requests to the host callback, and
 * a dispatcher for the extended opcodes. Every wrapper returns false or nullptr when there is no
 * host callback. The dispatcher hands any opcode it does not list to AudioEffect::dispatcher, so
 * the base opcodes still work.
 */
#include "platform/vst/AudioEffectX.h"

#include <cstring>

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms,
                           VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

void AudioEffectX::resume() {
    // canDo takes a writable char*, so the string is copied into a local array instead of being
    // passed as a literal.
    char midi[] = "receiveVstMidiEvent";
    // Only an answer of exactly 1 counts; with the default canDo returning 0, resume asks the host
    // for nothing.
    if (canDo(midi) == 1) wantEvents();
}

VstPlugCategory AudioEffectX::getPlugCategory() {
    // Example: after isSynth() sets flag bit 8 this answers kPlugCategSynth (2); otherwise it
    // answers kPlugCategUnknown (0).
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    if (!audioMaster) return nullptr;
    // The filter travels in the value slot, and the host's integer answer is read back as the
    // address of the record.
    return reinterpret_cast<VstTimeInfo*>(
        audioMaster(&cEffect, audioMasterGetTime, 0, filter, nullptr, 0));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    // Success here needs the host to answer exactly 1, while the other wrappers accept any nonzero
    // answer.
    return audioMaster && audioMaster(&cEffect, audioMasterProcessEvents, 0, 0, events, 0) == 1;
}

bool AudioEffectX::wantEvents(VstInt32 filter) {
    // The filter goes to the host in the value slot, and any nonzero answer counts as accepted.
    return audioMaster && audioMaster(&cEffect, audioMasterWantMidi, 0, filter, nullptr, 0) != 0;
}

bool AudioEffectX::ioChanged() {
    return audioMaster && audioMaster(&cEffect, audioMasterIOChanged, 0, 0, nullptr, 0) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    // Width travels in the index slot and height in the value slot.
    return audioMaster &&
           audioMaster(&cEffect, audioMasterSizeWindow, width, height, nullptr, 0) != 0;
}

bool AudioEffectX::beginEdit(VstInt32 index) {
    return audioMaster && audioMaster(&cEffect, audioMasterBeginEdit, index, 0, nullptr, 0) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index) {
    return audioMaster && audioMaster(&cEffect, audioMasterEndEdit, index, 0, nullptr, 0) != 0;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    switch (opcode) {
        case effProcessEvents:
            return ptr ? processEvents((VstEvents*)ptr) : 0;
        case effCanBeAutomated:
            return canParameterBeAutomated(index) ? 1 : 0;
        case effString2Parameter:
            return string2parameter(index, (char*)ptr) ? 1 : 0;
        case effGetProgramNameIndexed:
            // value is passed as the first argument and index as the second; a null buffer answers
            // 0 without calling the virtual.
            return ptr && getProgramNameIndexed((VstInt32)value, index, (char*)ptr) ? 1 : 0;
        case effGetInputProperties:
            return ptr && getInputProperties(index, (VstPinProperties*)ptr) ? 1 : 0;
        case effGetOutputProperties:
            return ptr && getOutputProperties(index, (VstPinProperties*)ptr) ? 1 : 0;
        case effGetPlugCategory:
            return getPlugCategory();
        case effGetEffectName:
            return ptr && getEffectName((char*)ptr) ? 1 : 0;
        case effGetVendorString:
            return ptr && getVendorString((char*)ptr) ? 1 : 0;
        case effGetProductString:
            return ptr && getProductString((char*)ptr) ? 1 : 0;
        case effGetVendorVersion:
            return getVendorVersion();
        case effVendorSpecific:
            return vendorSpecific(index, value, ptr, opt);
        case effCanDo:
            // canDo's answer is returned unchanged, not folded to 0 or 1.
            return ptr ? canDo((char*)ptr) : 0;
        case effGetTailSize:
            return getGetTailSize();
        case effGetParameterProperties:
            // Answered 0 with no virtual behind it.
            return 0;
        case effGetVstVersion:
            return getVstVersion();
        case effEditKeyDown:
            // Key opcodes need an editor; 1 tells the host that the editor used the key.
            return editor && editor->onKeyDown(index, value, opt) ? 1 : 0;
        case effEditKeyUp:
            return editor && editor->onKeyUp(index, value, opt) ? 1 : 0;
        case effSetEditKnobMode:
            // The knob mode comes in value, not index.
            return editor && editor->setKnobMode((VstInt32)value) ? 1 : 0;
        case effGetMidiKeyName:
            return ptr ? getMidiKeyName(index, (MidiKeyName*)ptr) : 0;
        case effBeginSetProgram:
            return beginSetProgram() ? 1 : 0;
        case effEndSetProgram:
            return endSetProgram() ? 1 : 0;
        case effStartProcess:
            return startProcess();
        case effStopProcess:
            return stopProcess();
        case effSetProcessPrecision:
            return setProcessPrecision((VstInt32)value) ? 1 : 0;
        case effGetNumMidiInputChannels:
            return getNumMidiInputChannels();
        case effGetNumMidiOutputChannels:
            return getNumMidiOutputChannels();
        default:
            // Every unlisted opcode goes to the base, including effOpen, effClose and the editor
            // open, close and rectangle opcodes.
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
