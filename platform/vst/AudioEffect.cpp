/*
 * Builds the effect record a host reads and routes the host's calls back into the object. The
 * constructor fills the record with static trampolines and stores this in object. Each trampoline
 * gets the AudioEffect back from object and calls the matching virtual, and dispatcher maps
 * opcodes to virtuals. effClose must come last, because dispatchEffect deletes the object, and
 * with it any editor, after handling it.
 */
#include "platform/vst/AudioEffect.h"

#include <cstring>

// Copies at most size - 1 bytes and always ends with a NUL when size is positive: size 4 with
// "abcdef" gives "abc". A null source gives an empty string, and a null destination or a
// non-positive size writes nothing.
void vstStrncpy(char* dst, const char* src, int size) {
    if (!dst || size <= 0) return;
    if (!src) src = "";
    int i = 0;
    for (; i < size - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
}

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    // Zeroing first leaves every field not set below, such as flags, initialDelay and future, at
    // 0.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffect;
    cEffect.process = processEffect;
    cEffect.setParameter = setParameterEffect;
    cEffect.getParameter = getParameterEffect;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.f;
    cEffect.object = this;
    // Default ID, packed with the first character in the high byte; a concrete plug-in replaces it
    // with setUniqueID.
    cEffect.uniqueID = fourCharId('N', 'o', 'E', 'f');
    cEffect.version = 1;
    // The same trampoline is stored in process and processReplacing, so both entry points reach
    // processReplacing.
    cEffect.processReplacing = processEffect;
    cEffect.processDoubleReplacing = processDoubleEffect;
}

AudioEffect::~AudioEffect() {
    // The effect deletes whichever editor was installed last through setEditor.
    delete editor;
    editor = nullptr;
}

void AudioEffect::setEditor(AEffEditor* e) {
    editor = e;
    // The editor flag follows the pointer, so passing nullptr clears it.
    setFlag(effFlagsHasEditor, e != nullptr);
}

VstInt32 AudioEffect::getMasterVersion() {
    if (!audioMaster) return 1;
    VstInt32 v = (VstInt32)audioMaster(&cEffect, audioMasterVersion, 0, 0, nullptr, 0);
    // With no callback, or when the host answers 0, the version is reported as 1.
    return v ? v : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId() {
    return audioMaster ? (VstInt32)audioMaster(&cEffect, audioMasterCurrentId, 0, 0, nullptr, 0)
                       : 0;
}

void AudioEffect::masterIdle() {
    if (audioMaster) audioMaster(&cEffect, audioMasterIdle, 0, 0, nullptr, 0);
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    // The value is applied locally before the host is told; the host gets the index in index and
    // the value in opt.
    if (audioMaster) audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    switch (opcode) {
        case effOpen:
            open();
            return 0;
        case effClose:
            close();
            return 1;
        case effSetProgram:
            // The program number comes in value and is applied only when 0 <= value < numPrograms
            // and index is non-negative, so with numPrograms 0 nothing is ever applied.
            if (index >= 0 && value < numPrograms && value >= 0) setProgram((VstInt32)value);
            return 0;
        case effGetProgram:
            return getProgram();
        case effSetProgramName:
            if (ptr) setProgramName((char*)ptr);
            return 0;
        case effGetProgramName:
            if (ptr) getProgramName((char*)ptr);
            return 0;
        case effGetParamLabel:
            if (ptr) getParameterLabel(index, (char*)ptr);
            return 0;
        case effGetParamDisplay:
            if (ptr) getParameterDisplay(index, (char*)ptr);
            return 0;
        case effGetParamName:
            if (ptr) getParameterName(index, (char*)ptr);
            return 0;
        case effSetSampleRate:
            setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            setBlockSize((VstInt32)value);
            return 0;
        case effMainsChanged:
            // A nonzero value turns processing on through resume, and zero turns it off through
            // suspend.
            if (value)
                resume();
            else
                suspend();
            return 0;
        case effEditGetRect:
            // ptr is where the editor stores a pointer to its rectangle; the answer is 1 only when
            // the editor supplied one.
            if (editor && ptr) return editor->getRect((ERect**)ptr) ? 1 : 0;
            return 0;
        case effEditOpen:
            // ptr carries the parent window and value the display, both passed to the editor
            // unchanged.
            return editor ? (editor->open(ptr, value) ? 1 : 0) : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        case effGetChunk:
            // A nonzero index becomes the bool argument, and getChunk's result goes to the host as
            // is.
            return ptr ? getChunk((void**)ptr, index != 0) : 0;
        case effSetChunk:
            return setChunk(ptr, (VstInt32)value, index != 0);
        default:
            return 0;
    }
}

VstIntPtr VSTCALL AudioEffect::dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index,
                                              VstIntPtr value, void* ptr, float opt) {
    auto* self = e ? static_cast<AudioEffect*>(e->object) : nullptr;
    if (!self) return 0;
    if (opcode == effClose) {
        // The host gives the object up with this call: it must not be used afterwards.
        self->dispatcher(opcode, index, value, ptr, opt);
        // The destructor also deletes the editor, so nothing may be called through this record
        // after this.
        delete self;
        return 1;
    }
    return self->dispatcher(opcode, index, value, ptr, opt);
}

void VSTCALL AudioEffect::processEffect(AEffect* e, float** in, float** out, VstInt32 frames) {
    auto* self = static_cast<AudioEffect*>(e->object);
    // Blocks of zero or negative length never reach the plug-in.
    if (self && frames > 0) self->processReplacing(in, out, frames);
}

void VSTCALL AudioEffect::processDoubleEffect(AEffect* e, double** in, double** out,
                                              VstInt32 frames) {
    auto* self = static_cast<AudioEffect*>(e->object);
    if (self && frames > 0) self->processDoubleReplacing(in, out, frames);
}

void VSTCALL AudioEffect::setParameterEffect(AEffect* e, VstInt32 index, float value) {
    auto* self = static_cast<AudioEffect*>(e->object);
    if (self) self->setParameter(index, value);
}

float VSTCALL AudioEffect::getParameterEffect(AEffect* e, VstInt32 index) {
    auto* self = static_cast<AudioEffect*>(e->object);
    return self ? self->getParameter(index) : 0.f;
}
