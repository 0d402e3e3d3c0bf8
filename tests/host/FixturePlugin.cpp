// A tiny plug-in for testing our host. It declares the binary interface itself, straight from
// the published numbers, instead of sharing the host's header: a layout mistake there then
// fails these tests rather than being mirrored on both sides.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/host/FixtureProtocol.h"

namespace {

// Declared ahead so that HostCallback can take an Effect* before the record's body is given.
struct Effect;
using HostCallback = intptr_t (*)(Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);

// The plug-in record the host reads. Field order and widths alone set the layout, which the
// static_assert below checks on 64-bit builds. object points back to the owning Fixture. user is
// left zero here, and the host tests expect the host to store its Plugin there.
struct Effect {
    int32_t magic;
    intptr_t (*dispatcher)(Effect*, int32_t, int32_t, intptr_t, void*, float);
    void (*process)(Effect*, float**, float**, int32_t);
    void (*setParameter)(Effect*, int32_t, float);
    float (*getParameter)(Effect*, int32_t);
    int32_t numPrograms, numParams, numInputs, numOutputs, flags;
    intptr_t reserved1, reserved2;
    int32_t initialDelay, realQualities, offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID, version;
    void (*processReplacing)(Effect*, float**, float**, int32_t);
    void (*processDoubleReplacing)(Effect*, double**, double**, int32_t);
    // Pads the record to its full size, so a host reading past processDoubleReplacing still stays
    // inside it.
    char future[56];
};
#if INTPTR_MAX == INT64_MAX
// On a 64-bit build: 4 bytes of magic plus padding, then 4 function pointers, 5 ints plus padding,
// 2 reserved words, 3 ints, a float, object and user (which lands at 104), two ints, and
// processReplacing (which lands at 120). The 56 bytes of future bring the total to 192. A mismatch
// stops the build instead of letting a test misread fields.
static_assert(sizeof(Effect) == 192 && offsetof(Effect, user) == 104 &&
              offsetof(Effect, processReplacing) == 120);
#endif

// Six ints, four data bytes and four single bytes make the 32 bytes that echoEvents copies per
// event.
struct MidiEvent {
    int32_t type, byteSize, deltaFrames, flags, noteLength, noteOffset;
    char midiData[4];
    char detune, noteOffVelocity, reserved1, reserved2;
};
static_assert(sizeof(MidiEvent) == 32);

// The event list header. It declares two pointer slots, but echoEvents lays longer lists out past
// the end inside its own word buffer.
struct Events {
    int32_t numEvents;
    intptr_t reserved;
    void* events[2];
};

// Of this record, processReplacing reads only tempo.
struct TimeInfo {
    double samplePos, sampleRate, nanoSeconds, ppqPos, tempo, barStartPos, cycleStartPos,
        cycleEndPos;
    int32_t timeSigNumerator, timeSigDenominator, smpteOffset, smpteFrameRate, samplesToNextClock,
        flags;
};

struct PinProperties {
    char label[64];
    int32_t flags, arrangementType;
    char shortLabel[8];
    char future[48];
};

struct KeyName {
    int32_t thisProgramIndex, thisKeyNumber;
    char keyName[64];
    int32_t reserved, flags;
};

// editGetRect hands out a pointer to Fixture::rect. opEditOpen sends right as the width and bottom
// as the height.
struct Rect {
    int16_t top, left, bottom, right;
};

constexpr int32_t kMagic = 0x56737450;  // 'VstP'
// create advertises exactly this combination, and the host test compares the flags for equality.
constexpr int32_t kFlagCanReplacing = 1 << 4, kFlagProgramChunks = 1 << 5, kFlagIsSynth = 1 << 8;
// Passed as the value of hostGetTime, as the set of fields being asked for.
constexpr int32_t kTempoValid = 1024;
constexpr int32_t kPinActive = 1, kPinStereo = 2;

// Plug-in side opcodes.
enum : int32_t {
    opClose = 1,
    opGetParamLabel = 6,
    opGetParamDisplay = 7,
    opGetParamName = 8,
    opMainsChanged = 12,
    opEditGetRect = 13,
    opEditOpen = 14,
    opEditClose = 15,
    opGetChunk = 23,
    opSetChunk = 24,
    opProcessEvents = 25,
    opGetInputProperties = 33,
    opGetOutputProperties = 34,
    opGetPlugCategory = 35,
    opGetEffectName = 45,
    opGetVendorString = 47,
    opGetProductString = 48,
    opGetVendorVersion = 49,
    opVendorSpecific = 50,
    opCanDo = 51,
    opGetVstVersion = 58,
    opGetMidiKeyName = 66,
    opGetNumMidiInputChannels = 78,
    opGetNumMidiOutputChannels = 79,
};

// Host side opcodes.
enum : int32_t {
    hostVersion = 1,
    hostWantMidi = 6,
    hostGetTime = 7,
    hostProcessEvents = 8,
    hostSizeWindow = 15,
    hostGetCurrentProcessLevel = 23,
    hostGetProductString = 33,
};

// Incremented for each Fixture that create makes and decremented in opClose. It is shared by every
// instance in the loaded library, so any one instance can report the total.
std::atomic<int> gLiveInstances{0};

const char* const kParamNames[fixture::kNumParams] = {"Gain", "Pan", "Cutoff"};
const char* const kParamLabels[fixture::kNumParams] = {"dB", "", "Hz"};

// Per-instance state, reached through Effect::object. The Effect is a member, so the record handed
// to the host lives exactly as long as the Fixture, and deleting the Fixture in opClose frees the
// record as well.
struct Fixture {
    Effect effect{};
    HostCallback host = nullptr;
    // The host tests rely on the starting value 0.5, for example getParameter(0) before any
    // setParameter.
    float params[fixture::kNumParams] = {0.5f, 0.5f, 0.5f};
    // opGetChunk rewrites this buffer and returns a pointer into it, so an earlier result changes
    // unless the host copied it.
    std::vector<uint8_t> chunk;
    std::vector<MidiEvent> sentRecords;
    // Held as intptr_t words so that the Events header built inside it is aligned for pointers.
    std::vector<intptr_t> sentBlock;
    Rect rect{0, 0, 300, 400};
    // Stays -1 until the first processReplacing call asks the host.
    intptr_t lastProcessLevel = -1;

    // Valid only for records made by create. The bad-magic record has a null object.
    static Fixture* of(Effect* effect) { return static_cast<Fixture*>(effect->object); }
};

// No length bound is applied: the caller's buffer must hold all of the text and its terminator.
void copyText(void* destination, const char* text) {
    std::strcpy(static_cast<char*>(destination), text);
}

// Sends the events back to the host from records of our own, then spoils those records so a
// host that kept pointers instead of copies is caught.
void echoEvents(Fixture& self, const Events* incoming) {
    const int32_t count = incoming->numEvents;
    void* const* list = incoming->events;
    // The events are copied into our own records first, so that what the host receives points at
    // memory this Fixture owns.
    self.sentRecords.assign(size_t(count), MidiEvent{});
    for (int32_t i = 0; i < count; ++i) std::memcpy(&self.sentRecords[size_t(i)], list[i], 32);
    // Two words hold numEvents (padded) and reserved, then one word per event, with at least the
    // two declared slots so that the Events struct always fits. For example, 5 events need 7
    // words, and 0 or 1 events need 4 words.
    const size_t words = 2 + size_t(count < 2 ? 2 : count);
    self.sentBlock.assign(words, 0);
    auto* block = reinterpret_cast<Events*>(self.sentBlock.data());
    block->numEvents = count;
    void** outgoing = block->events;
    for (int32_t i = 0; i < count; ++i) outgoing[i] = &self.sentRecords[size_t(i)];
    // The host is called synchronously, inside the host's own opProcessEvents call, so it must
    // copy the events before this returns.
    self.host(&self.effect, hostProcessEvents, 0, 0, block, 0.0f);
    // Filling the records with a fixed byte pattern after the call returns makes any pointer the
    // host kept read garbage, and the round-trip test then fails.
    std::memset(self.sentRecords.data(), 0xAB, self.sentRecords.size() * sizeof(MidiEvent));
}

intptr_t dispatcher(Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                    float opt) {
    // validParam guards every lookup indexed by parameter, so an out-of-range index leaves ptr
    // untouched and returns 0.
    Fixture& self = *Fixture::of(effect);
    const bool validParam = index >= 0 && index < fixture::kNumParams;
    switch (opcode) {
        case opClose:
            // Frees the Fixture together with its embedded Effect. The record must not be touched
            // after this, which is why the counter is the only thing updated here.
            delete &self;
            --gLiveInstances;
            return 1;
        case opGetParamName:
            if (validParam) copyText(ptr, kParamNames[index]);
            return 0;
        case opGetParamLabel:
            if (validParam) copyText(ptr, kParamLabels[index]);
            return 0;
        case opGetParamDisplay:
            // Bounded to 8 bytes including the terminator. A value of 0.25 gives "0.25".
            if (validParam) std::snprintf(static_cast<char*>(ptr), 8, "%.2f", self.params[index]);
            return 0;
        case opMainsChanged:
            // Older plug-ins ask for MIDI when they are switched on.
            if (value == 1) self.host(effect, hostWantMidi, 0, 1, nullptr, 0.0f);
            return 0;
        case opEditGetRect:
            *static_cast<Rect**>(ptr) = &self.rect;
            return 1;
        case opEditOpen:
            // The size request is sent whether or not a parent is given. The host tests expect
            // width 400 and height 300.
            self.host(effect, hostSizeWindow, self.rect.right, self.rect.bottom, nullptr, 0.0f);
            // Reports success only when a parent window pointer was given.
            return ptr != nullptr ? 1 : 0;
        case opEditClose:
            return 1;
        case opGetChunk: {
            // Five header bytes ("KVFX", then 'P' when index is non-zero, else 'B') are followed
            // by the raw bytes of params. With three floats this is 17 bytes.
            self.chunk.assign({'K', 'V', 'F', 'X', uint8_t(index ? 'P' : 'B')});
            const auto* bytes = reinterpret_cast<const uint8_t*>(self.params);
            self.chunk.insert(self.chunk.end(), bytes, bytes + sizeof(self.params));
            *static_cast<void**>(ptr) = self.chunk.data();
            return intptr_t(self.chunk.size());
        }
        case opSetChunk: {
            const auto* bytes = static_cast<const uint8_t*>(ptr);
            // Rejects a null pointer, any length other than 17, a wrong tag, or a kind letter that
            // does not match index. So a program chunk set as a bank returns 0, and params stay
            // unchanged.
            if (bytes == nullptr || value != intptr_t(5 + sizeof(self.params)) ||
                std::memcmp(bytes, "KVFX", 4) != 0 || bytes[4] != (index ? 'P' : 'B')) {
                return 0;
            }
            std::memcpy(self.params, bytes + 5, sizeof(self.params));
            return 1;
        }
        case opProcessEvents:
            // A null list is accepted and still reported as handled.
            if (ptr != nullptr) echoEvents(self, static_cast<const Events*>(ptr));
            return 1;
        case opGetInputProperties:
        case opGetOutputProperties: {
            // Only channel indices 0 and 1 exist. Any other index returns 0 and leaves the pin
            // record untouched.
            if (index < 0 || index >= fixture::kNumChannels) return 0;
            auto* pin = static_cast<PinProperties*>(ptr);
            std::snprintf(pin->label, sizeof(pin->label), "%s %s",
                          opcode == opGetInputProperties ? "Input" : "Output",
                          index == 0 ? "Left" : "Right");
            // The short label numbers the channel from one: index 1 gives "In2" or "Out2".
            std::snprintf(pin->shortLabel, sizeof(pin->shortLabel), "%s%d",
                          opcode == opGetInputProperties ? "In" : "Out", index + 1);
            pin->flags = kPinActive | kPinStereo;
            return 1;
        }
        case opGetPlugCategory:
            // The host test reads this value as the synth category.
            return 2;
        case opGetEffectName:
            copyText(ptr, fixture::kEffectName);
            return 1;
        case opGetVendorString:
            copyText(ptr, fixture::kVendor);
            return 1;
        case opGetProductString:
            copyText(ptr, fixture::kProduct);
            return 1;
        case opGetVendorVersion:
            return fixture::kVendorVersion;
        case opVendorSpecific:
            if (index == fixture::kLiveInstances) return gLiveInstances.load();
            if (index == fixture::kLastProcessLevel) return self.lastProcessLevel;
            if (index == fixture::kHostCall && ptr != nullptr) {
                auto& call = *static_cast<fixture::HostCall*>(ptr);
                // With nullEffect set, the host is called without a record. This lets the tests
                // check which instance such a call is routed to.
                call.result = self.host(call.nullEffect ? nullptr : effect, call.opcode, call.index,
                                        call.value, call.ptr, call.opt);
                return 1;
            }
            return 0;
        case opCanDo: {
            const char* text = static_cast<const char*>(ptr);
            for (const char* known :
                 {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent"}) {
                // The match is exact and case-sensitive. A null text falls through to -1.
                if (text != nullptr && std::strcmp(text, known) == 0) return 1;
            }
            return -1;
        }
        case opGetVstVersion:
            return 2400;
        case opGetMidiKeyName: {
            auto* name = static_cast<KeyName*>(ptr);
            // Only key 36 on channel index 9 has a name. Any other key returns 0 and leaves the
            // name empty.
            if (index != 9 || name->thisKeyNumber != 36) return 0;
            copyText(name->keyName, "Kick");
            return 1;
        }
        case opGetNumMidiInputChannels:
            return 16;
        case opGetNumMidiOutputChannels:
            return 1;
        default:
            (void)opt;
            return 0;
    }
}

// Passes input to output and stamps the host's tempo (-1 without time information) on the
// first output sample.
void processReplacing(Effect* effect, float** inputs, float** outputs, int32_t frames) {
    Fixture& self = *Fixture::of(effect);
    for (int c = 0; c < fixture::kNumChannels; ++c) {
        // memmove allows the host to pass the same buffer as both input and output. Both channels
        // are copied, whatever the frame count.
        std::memmove(outputs[c], inputs[c], sizeof(float) * size_t(frames));
    }
    // Asked on every call, even one with no frames, so that kLastProcessLevel reflects the latest
    // call.
    self.lastProcessLevel = self.host(effect, hostGetCurrentProcessLevel, 0, 0, nullptr, 0.0f);
    // With no frames there is no first sample to stamp, so time is not asked for.
    if (frames <= 0) return;
    const auto* time = reinterpret_cast<const TimeInfo*>(
        self.host(effect, hostGetTime, 0, kTempoValid, nullptr, 0));
    outputs[0][0] = time != nullptr ? float(time->tempo) : -1.0f;
}

void setParameter(Effect* effect, int32_t index, float value) {
    if (index >= 0 && index < fixture::kNumParams) Fixture::of(effect)->params[index] = value;
}

float getParameter(Effect* effect, int32_t index) {
    return index >= 0 && index < fixture::kNumParams ? Fixture::of(effect)->params[index] : 0.0f;
}

// Unused in the variant without an entry point.
[[maybe_unused]] Effect* create(HostCallback host) {
    // A missing host, or a host that reports version 0, gets no record at all. The load test's
    // "refused at version 0" case relies on this.
    if (host == nullptr || host(nullptr, hostVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    char product[256] = {};
    host(nullptr, hostGetProductString, 0, 0, product, 0.0f);
    if (std::strcmp(product, fixture::kBadMagicProduct) == 0) {
        // A single static record with a wrong magic number. No Fixture is made and the live
        // counter is not changed, so a host that rejects it has nothing to close.
        static Effect wrong{};
        wrong.magic = 0x12345678;
        return &wrong;
    }
    auto* self = new Fixture;
    ++gLiveInstances;
    self->host = host;
    Effect& e = self->effect;
    e.magic = kMagic;
    e.dispatcher = dispatcher;
    // The older process slot points at the same replacing function, so either slot passes audio
    // through.
    e.process = processReplacing;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = 1;
    e.numParams = fixture::kNumParams;
    e.numInputs = fixture::kNumChannels;
    e.numOutputs = fixture::kNumChannels;
    e.flags = kFlagCanReplacing | kFlagProgramChunks | kFlagIsSynth;
    e.ioRatio = 1.0f;
    // Links the record back to its Fixture for Fixture::of.
    e.object = self;
    e.uniqueID = fixture::kUniqueId;
    e.version = 1;
    e.processReplacing = processReplacing;
    return &e;
}

}  // namespace

#if defined(FIXTURE_EXPORT_VSTPLUGINMAIN)
// Exported only in builds that define this macro. The no-entry build exports neither entry point.
extern "C" __attribute__((visibility("default"))) Effect* VSTPluginMain(HostCallback host) {
    return create(host);
}
#endif

#if defined(FIXTURE_EXPORT_MAIN)
// Exported under the name "main" only, as some Linux plug-ins are.
extern "C" __attribute__((visibility("default"))) Effect* fixtureMain(HostCallback host) __asm__(
    "main");
// The asm label above gives this function the symbol name "main", which the fallback test looks up
// with library.symbol("main").
Effect* fixtureMain(HostCallback host) {
    return create(host);
}
#endif
