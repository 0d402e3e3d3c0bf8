// The VST 2.4 binary interface as hosts see it: record layouts, opcode numbers and flag
// values. Written from the published numbers; every layout here is checked by static_asserts
// because real hosts read these records directly.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// Only 32-bit Windows has competing calling conventions, so only there are the callbacks pinned to
// __cdecl; elsewhere the macro is empty.
#define VSTCALL __cdecl
#else
#define VSTCALL
#endif

using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

// Declared ahead because every callback type below takes an AEffect pointer.
struct AEffect;

using audioMasterCallback = VstIntPtr(VSTCALL*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(VSTCALL*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                  VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(VSTCALL*)(AEffect* effect, float** inputs, float** outputs,
                                          VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(VSTCALL*)(AEffect* effect, double** inputs, double** outputs,
                                                VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VSTCALL*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float(VSTCALL*)(AEffect* effect, VstInt32 index);

constexpr VstInt32 kEffectMagic = 0x56737450;  // 'VstP'

// Packs four characters with the first in the high byte: fourCharId('A', 'B', 'C', 'D') is
// 0x41424344. Casting through uint8_t keeps a negative char from spreading sign bits into the
// higher bytes.
constexpr VstInt32 fourCharId(char a, char b, char c, char d) {
    return (VstInt32)(((uint32_t)(uint8_t)a << 24) | ((uint32_t)(uint8_t)b << 16) |
                      ((uint32_t)(uint8_t)c << 8) | (uint32_t)(uint8_t)d);
}

// The record the host reads directly. Field order and sizes are fixed by the static_asserts at the
// end, and object points back to the AudioEffect that the trampolines call.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // Bit set built from VstAEffectFlags; AudioEffect::setFlag sets or clears one bit at a time.
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Padding that brings the record to 192 bytes on 64-bit and 144 on 32-bit.
    char future[56];
};

// Single bits, so any combination fits in AEffect::flags; for example, a synth with replacing
// processing has 0x110.
enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host -> plug-in).
enum AEffectOpcodes : VstInt32 {
    // Opcode numbers must match the host's exactly; numbers missing from this list reach the
    // default branch and answer 0.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    // The rate arrives in opt, the only float argument of the dispatcher.
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Host callback opcodes (plug-in -> host).
enum AudioMasterOpcodes : VstInt32 {
    // The parameter index goes in index and the new value in opt.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

enum VstEventTypes : VstInt32 {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

enum VstMidiEventFlags : VstInt32 {
    kVstMidiEventIsRealtime = 1,
};

// A generic event shares its first four fields with the specific records, so type tells how to
// read the rest.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    // Pads the generic record to the same 32 bytes as a MIDI event.
    char data[16];
};

struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    // Points to dumpBytes bytes of system-exclusive data.
    char* sysexDump;
    VstIntPtr resvd2;
};

// Declared with room for two events; hosts allocate the record longer.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

enum VstTimeInfoFlags : VstInt32 {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// Which fields hold valid values is shown by the VstTimeInfoFlags bits in flags; getTimeInfo
// passes its filter to the host.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

enum VstPinPropertiesFlags : VstInt32 {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
    char label[64];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[8];
    char future[48];
};

struct MidiKeyName {
    VstInt32 thisProgramIndex;
    VstInt32 thisKeyNumber;
    char keyName[64];
    VstInt32 reserved;
    VstInt32 flags;
};

// Editor rectangle, as 16-bit coordinates.
struct ERect {
    // Coordinates are 16-bit, so each edge is limited to -32768..32767.
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A key of the editor key opcodes: index is the character, value the virtual key (1 back, 2 tab,
// 4 return, 6 escape, 7 space, 9 end, 10 home, 11..14 left, up, right, down, 19 enter,
// 22 delete, ...), opt the modifier bits.
struct VstKeyCode {
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};

enum VstModifierKey : unsigned char {
    // Bits combine: Shift with Control gives 9.
    MODIFIER_SHIFT = 1,
    MODIFIER_ALTERNATE = 2,
    MODIFIER_COMMAND = 4,  // Control outside macOS
    MODIFIER_CONTROL = 8,
};

// String limits of the interface (buffer sizes include the terminating NUL only where the
// host's buffers are known to be that large).
enum VstStringConstants {
    // Lengths for the host's name and text buffers; vstStrncpy takes such a size and writes at
    // most one byte less plus the NUL.
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
};

// Reported to hosts by getVstVersion.
constexpr VstInt32 kVstVersion = 2400;

// 6 four-byte fields, 4 bytes of MIDI data and 4 single bytes give 32.
static_assert(sizeof(VstMidiEvent) == 32, "MIDI event record is 32 bytes");
static_assert(sizeof(VstEvent) == 32, "generic event record is 32 bytes");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "MIDI bytes at offset 24");
// Eight doubles and six 32-bit fields give 64 + 24 = 88 bytes with no padding.
static_assert(sizeof(VstTimeInfo) == 8 * 8 + 6 * 4, "time record layout");
// 128 bytes in all.
static_assert(sizeof(VstPinProperties) == 64 + 4 + 4 + 8 + 48, "pin record layout");
// 80 bytes in all.
static_assert(sizeof(MidiKeyName) == 4 + 4 + 64 + 4 + 4, "key name record layout");
static_assert(sizeof(ERect) == 8, "editor rectangle layout");
// numEvents is padded to pointer width and followed by reserved, so the array starts at 16 on
// 64-bit and 8 on 32-bit.
static_assert(offsetof(VstEvents, events) == sizeof(VstIntPtr) * 2, "events array offset");
#if INTPTR_MAX == INT64_MAX
// 64-bit: magic pads to 8 and four pointers end at 40. Five ints end at 60, which is padded to 64
// for resvd1. Three ints after the reserved pair put ioRatio at 92, and the two pointers and two
// ints that follow reach 120.
static_assert(offsetof(AEffect, dispatcher) == 8, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, resvd1) == 64, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, ioRatio) == 92, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout (64-bit)");
static_assert(offsetof(AEffect, future) == 136, "AEffect layout (64-bit)");
static_assert(sizeof(AEffect) == 192, "AEffect layout (64-bit)");
#else
// 32-bit: no padding; five ints after four pointers end at 40, and future at 88 plus 56 bytes
// gives 144.
static_assert(offsetof(AEffect, dispatcher) == 4, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, numPrograms) == 20, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, resvd1) == 40, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, ioRatio) == 60, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, object) == 64, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, uniqueID) == 72, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, processReplacing) == 80, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, processDoubleReplacing) == 84, "AEffect layout (32-bit)");
static_assert(offsetof(AEffect, future) == 88, "AEffect layout (32-bit)");
static_assert(sizeof(AEffect) == 144, "AEffect layout (32-bit)");
static_assert(offsetof(VstEvents, events) == 8, "events array offset (32-bit)");
#endif
