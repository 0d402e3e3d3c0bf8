/*
 * Hosts one VST 2 plug-in: loads its library, runs the entry point, and drives the effect through
 * its dispatcher and audio calls while answering its callbacks. The callback is static, so it
 * finds its Plugin from tLoading during the entry point, from the effect's user field afterwards,
 * or from tCalling, which CallScope sets around each call into the plug-in. Answers come from
 * stored host state: sample rate, block size, transport and the canDo table. What the plug-in
 * sends back (automation, MIDI, edits, size requests, idles) is recorded under captureMutex_, so
 * another thread can read copies of it. The expected order is load, open, rate and block size,
 * resume, startProcess and process; unload undoes these steps in reverse.
 */
#include "tools/vsthost/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/os/files.h"

namespace vsthost {
namespace {

using EntryPoint = AEffect*(VSTCALL*)(audioMasterCallback host);

// The instance a callback belongs to when the plug-in cannot tell us: during the entry point
// (its record, if any, does not carry our pointer yet) and during any other call made into it
// on this thread (a plug-in may pass a null effect).
thread_local Plugin* tLoading = nullptr;
thread_local Plugin* tCalling = nullptr;

// Saves tCalling, points it at this plug-in and restores the old value on exit. This way nested
// calls, and calls into different Plugins on one thread, each give the callback the right owner.
class CallScope {
public:
    explicit CallScope(Plugin* plugin) : previous_(tCalling) { tCalling = plugin; }
    ~CallScope() { tCalling = previous_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Plugin* previous_;
};

// Larger than any string limit of the interface: plug-ins overrun those limits, and a test
// host should show the overlong text rather than be corrupted by it.
constexpr size_t kStringBuffer = 1024;

// Writes at most capacity − 1 bytes plus a terminator; with a capacity of 64, a 100-character text
// keeps its first 63 characters. Nothing is written for a null destination or zero capacity.
void copyString(const std::string& text, void* destination, size_t capacity) {
    if (destination == nullptr || capacity == 0) return;
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(destination, text.data(), length);
    static_cast<char*>(destination)[length] = '\0';
}

}  // namespace

// Each listed host capability answers 1. Strings that are not in the table answer 0, and
// setHostCanDo can add or change entries.
Plugin::Plugin()
    : canDo_{{"sendVstEvents", 1},    {"sendVstMidiEvent", 1},    {"sendVstTimeInfo", 1},
             {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"sizeWindow", 1},
             {"supplyIdle", 1}} {}

Plugin::~Plugin() {
    unload();
}

bool Plugin::load(const std::string& libraryPath, std::string& error) {
    // Any plug-in already held is wound down first, so one Plugin never holds two libraries.
    unload();
    error.clear();
    if (libraryPath.empty()) {
        error = "no plug-in path given";
        return false;
    }
    if (!os::fileExists(libraryPath)) {
        error = "plug-in file not found: " + libraryPath;
        return false;
    }
    // A name without a folder would send the loader searching the system's library folders.
    const std::string loadPath =
        os::folderOf(libraryPath).empty() ? "./" + libraryPath : libraryPath;
    if (!library_.open(loadPath)) {
        error = "cannot load " + libraryPath + ": " + library_.error();
        return false;
    }
    // VSTPluginMain is tried first, and the older "main" symbol is the fallback.
    auto entry = reinterpret_cast<EntryPoint>(library_.symbol("VSTPluginMain"));
    if (entry == nullptr) entry = reinterpret_cast<EntryPoint>(library_.symbol("main"));
    if (entry == nullptr) {
        error = "no entry point (neither VSTPluginMain nor main) in " + libraryPath;
        library_.close();
        return false;
    }

    AEffect* effect = nullptr;
    {
        // The previous value is restored, so a load nested inside another load's entry point
        // leaves the outer one intact.
        Plugin* const previous = tLoading;
        tLoading = this;
        effect = entry(&Plugin::hostCallback);
        tLoading = previous;
    }
    if (effect == nullptr) {
        error = "the entry point of " + libraryPath + " returned no effect (null)";
        library_.close();
        return false;
    }
    if (effect->magic != kEffectMagic) {
        // Nothing else in the record can be trusted, not even its close call.
        char text[32];
        std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(effect->magic));
        error = "bad magic " + std::string(text) + " in the effect of " + libraryPath +
                " (expected 'VstP')";
        library_.close();
        return false;
    }
    // From here on, callbacks find this Plugin through the effect record.
    effect->user = this;
    effect_ = effect;
    // A freshly loaded effect is neither resumed nor processing.
    resumed_ = processing_ = false;
    return true;
}

void Plugin::unload() {
    // With no effect (never loaded, or already closed) only the library is closed. The library is
    // closed last, so the plug-in's code is still loaded while it handles effClose.
    if (effect_ != nullptr) {
        // The order hosts use, so plug-ins never see close while running.
        if (processing_) stopProcess();
        if (resumed_) suspend();
        close();
    }
    library_.close();
}

void Plugin::setHostCanDo(const std::string& capability, VstIntPtr answer) {
    // Adds the capability or replaces its answer.
    canDo_[capability] = answer;
}

// ---- Transport -----------------------------------------------------------------------------

void Plugin::setTempo(double beatsPerMinute) {
    tempo_ = beatsPerMinute;
}

void Plugin::setPlaying(bool playing) {
    // Only a real change of state marks the transport as changed. process clears the mark after
    // the next block.
    if (playing != playing_) transportChanged_ = true;
    playing_ = playing;
}

void Plugin::setPosition(double samples) {
    // Any new position counts as a change, even when it equals the old one.
    position_ = samples;
    transportChanged_ = true;
}

// ppqPos is seconds times beats per second. For example, 96000 samples at 48000 Hz and 120 bpm is
// 2 s, which is 4 quarters; barStartPos is then floor(4 / 4) × 4 = 4, and for ppqPos 5.5 it is
// also 4. A zero sample rate gives ppqPos 0 instead of dividing by zero. The time signature is
// always 4/4.
void Plugin::refreshTime() {
    time_ = VstTimeInfo{};
    time_.samplePos = position_;
    time_.sampleRate = sampleRate_;
    time_.tempo = tempo_;
    time_.ppqPos = sampleRate_ > 0.0f ? position_ / sampleRate_ * tempo_ / 60.0 : 0.0;
    time_.timeSigNumerator = 4;
    time_.timeSigDenominator = 4;
    time_.barStartPos = std::floor(time_.ppqPos / 4.0) * 4.0;
    time_.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | kVstBarsValid;
    if (playing_) time_.flags |= kVstTransportPlaying;
    if (transportChanged_) time_.flags |= kVstTransportChanged;
}

const VstTimeInfo& Plugin::timeInfo() {
    refreshTime();
    return time_;
}

// ---- Captures ------------------------------------------------------------------------------

int Plugin::wantMidiCount() const {
    // Each capture getter copies its value under the mutex, so callers get a consistent copy while
    // the callback may still be appending.
    std::lock_guard<std::mutex> hold(captureMutex_);
    return wantMidi_;
}

std::vector<VstMidiEvent> Plugin::sentEvents() const {
    std::lock_guard<std::mutex> hold(captureMutex_);
    return sentEvents_;
}

std::vector<int> Plugin::sentRecords() const {
    std::lock_guard<std::mutex> hold(captureMutex_);
    return sentRecords_;
}

int Plugin::otherSentEvents() const {
    std::lock_guard<std::mutex> hold(captureMutex_);
    return otherSentEvents_;
}

std::vector<Automation> Plugin::automation() const {
    std::lock_guard<std::mutex> hold(captureMutex_);
    return automation_;
}

std::vector<VstInt32> Plugin::beginEdits() const {
    std::lock_guard<std::mutex> hold(captureMutex_);
    return beginEdits_;
}

std::vector<VstInt32> Plugin::endEdits() const {
    std::lock_guard<std::mutex> hold(captureMutex_);
    return endEdits_;
}

std::vector<WindowSize> Plugin::sizeWindowRequests() const {
    std::lock_guard<std::mutex> hold(captureMutex_);
    return sizeWindow_;
}

int Plugin::idleCount() const {
    std::lock_guard<std::mutex> hold(captureMutex_);
    return idle_;
}

int Plugin::ioChangedCount() const {
    std::lock_guard<std::mutex> hold(captureMutex_);
    return ioChanged_;
}

void Plugin::clearCaptures() {
    // Resets only the captures; the transport, canDo answers and host state stay as they are.
    std::lock_guard<std::mutex> hold(captureMutex_);
    wantMidi_ = otherSentEvents_ = idle_ = ioChanged_ = 0;
    sentEvents_.clear();
    sentRecords_.clear();
    automation_.clear();
    beginEdits_.clear();
    endEdits_.clear();
    sizeWindow_.clear();
}

// ---- The host callback ---------------------------------------------------------------------

VstIntPtr VSTCALL Plugin::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                       VstIntPtr value, void* ptr, float opt) {
    // tLoading is checked first because during the entry point the record's user field does not
    // point at us yet. tCalling is the last resort, for plug-ins that pass a null effect.
    Plugin* plugin = tLoading;
    if (plugin == nullptr && effect != nullptr) plugin = static_cast<Plugin*>(effect->user);
    if (plugin == nullptr) plugin = tCalling;
    if (plugin == nullptr) {
        // A call we cannot place (another thread, before any record exists): the version is
        // the one question worth answering.
        return opcode == audioMasterVersion ? kVstVersion : 0;
    }
    // Nothing may unwind into the plug-in's C frames.
    try {
        return plugin->answer(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

VstIntPtr Plugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
        case audioMasterVersion:
            return hostVersion_;
        case audioMasterAutomate: {
            std::lock_guard<std::mutex> hold(captureMutex_);
            // Each automation call is stored as the parameter index together with its value, which
            // arrives in opt.
            automation_.push_back({index, opt});
            return 1;
        }
        case audioMasterIdle: {
            std::lock_guard<std::mutex> hold(captureMutex_);
            ++idle_;
            return 1;
        }
        case audioMasterWantMidi: {
            std::lock_guard<std::mutex> hold(captureMutex_);
            ++wantMidi_;
            return 1;
        }
        case audioMasterGetTime:
            // The returned pointer refers to the time_ member, so it stays valid while this Plugin
            // lives, and the next request rewrites it.
            if (!timeAvailable_) return 0;
            refreshTime();
            return reinterpret_cast<VstIntPtr>(&time_);
        case audioMasterProcessEvents:
            captureEvents(static_cast<const VstEvents*>(ptr));
            return 1;
        case audioMasterIOChanged: {
            std::lock_guard<std::mutex> hold(captureMutex_);
            ++ioChanged_;
            return 1;
        }
        case audioMasterSizeWindow: {
            std::lock_guard<std::mutex> hold(captureMutex_);
            // The requested width comes in index and the height in value.
            sizeWindow_.push_back({int(index), int(value)});
            return 1;
        }
        case audioMasterGetSampleRate:
            // The sample rate is truncated to a whole number.
            return VstIntPtr(sampleRate_);
        case audioMasterGetBlockSize:
            return blockSize_;
        case audioMasterGetCurrentProcessLevel:
            // A set processLevel_ overrides. Otherwise calls made during process or processEvents
            // (callDepth_ above 0) are realtime, and every other call is user level.
            if (processLevel_) return *processLevel_;
            return callDepth_ > 0 ? kProcessLevelRealtime : kProcessLevelUser;
        case audioMasterGetVendorString:
            // The vendor text is cut to the interface's limit. The call reports success only when
            // a buffer was given.
            copyString(vendor_, ptr, kVstMaxVendorStrLen);
            return ptr != nullptr ? 1 : 0;
        case audioMasterGetProductString:
            copyString(product_, ptr, kVstMaxProductStrLen);
            return ptr != nullptr ? 1 : 0;
        case audioMasterGetVendorVersion:
            return vendorVersion_;
        case audioMasterCanDo: {
            if (ptr == nullptr) return 0;
            const auto found = canDo_.find(static_cast<const char*>(ptr));
            return found == canDo_.end() ? 0 : found->second;
        }
        case audioMasterBeginEdit: {
            std::lock_guard<std::mutex> hold(captureMutex_);
            beginEdits_.push_back(index);
            return 1;
        }
        case audioMasterEndEdit: {
            std::lock_guard<std::mutex> hold(captureMutex_);
            endEdits_.push_back(index);
            return 1;
        }
        default:
            return 0;
    }
}

void Plugin::captureEvents(const VstEvents* events) {
    // A null or empty list records nothing. Null entries in the list are skipped but still counted
    // in the record's size, and events that are not MIDI are only counted.
    if (events == nullptr || events->numEvents <= 0) return;
    // The block is allocated longer than its declared two pointers.
    VstEvent* const* list = events->events;
    std::lock_guard<std::mutex> hold(captureMutex_);
    sentRecords_.push_back(events->numEvents);
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (event == nullptr) continue;
        if (event->type == kVstMidiType) {
            VstMidiEvent copy;
            // Only records whose type says MIDI are copied, so a full VstMidiEvent is read only
            // from those.
            std::memcpy(&copy, event, sizeof(copy));
            sentEvents_.push_back(copy);
        } else {
            ++otherSentEvents_;
        }
    }
}

// ---- Driving the plug-in -------------------------------------------------------------------

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // With no effect or no dispatcher, every dispatch returns 0 without calling anything.
    if (effect_ == nullptr || effect_->dispatcher == nullptr) return 0;
    CallScope scope(this);
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void Plugin::open() {
    dispatch(effOpen);
}

// effect_ is cleared after effClose, so later calls do nothing until the next load. The library
// itself stays open until unload or a new load.
void Plugin::close() {
    if (effect_ == nullptr) return;
    dispatch(effClose);
    effect_ = nullptr;
    resumed_ = processing_ = false;
}

void Plugin::setSampleRate(float rate) {
    // The rate is stored before dispatch, so callbacks during the call already report the new
    // rate; setBlockSize does the same for the block size.
    sampleRate_ = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void Plugin::setBlockSize(int frames) {
    blockSize_ = frames;
    dispatch(effSetBlockSize, 0, frames);
}

void Plugin::resume() {
    if (effect_ == nullptr) return;
    dispatch(effMainsChanged, 0, 1);
    resumed_ = true;
}

void Plugin::suspend() {
    if (effect_ == nullptr) return;
    dispatch(effMainsChanged, 0, 0);
    resumed_ = false;
}

void Plugin::startProcess() {
    if (effect_ == nullptr) return;
    dispatch(effStartProcess);
    processing_ = true;
}

void Plugin::stopProcess() {
    if (effect_ == nullptr) return;
    dispatch(effStopProcess);
    processing_ = false;
}

VstIntPtr Plugin::processEvents(const std::vector<VstMidiEvent>& events) {
    if (effect_ == nullptr) return 0;
    // Host-owned copies, so the caller's records stay as they were whatever the plug-in does.
    std::vector<VstMidiEvent> records(events);
    // The list has at least two slots because VstEvents declares two; 3 events use 3 slots, and
    // none leaves 2 null slots with numEvents 0. The storage is made of VstIntPtr, rounded up, so
    // the block is suitably aligned. It is zeroed, so unused slots are null.
    const size_t pointerCount = std::max<size_t>(records.size(), 2);
    const size_t bytes = offsetof(VstEvents, events) + pointerCount * sizeof(VstEvent*);
    std::vector<VstIntPtr> storage((bytes + sizeof(VstIntPtr) - 1) / sizeof(VstIntPtr), 0);
    auto* block = new (storage.data()) VstEvents{};
    block->numEvents = VstInt32(records.size());
    VstEvent** list = block->events;
    for (size_t i = 0; i < records.size(); ++i) {
        list[i] = reinterpret_cast<VstEvent*>(&records[i]);
    }
    // callDepth_ makes audioMasterGetCurrentProcessLevel answer realtime while the plug-in handles
    // the events.
    ++callDepth_;
    const VstIntPtr result = dispatch(effProcessEvents, 0, 0, block);
    --callDepth_;
    return result;
}

bool Plugin::process(float** inputs, float** outputs, int frames) {
    // Zero frames is allowed; negative frames, no effect or no processReplacing returns false.
    if (effect_ == nullptr || effect_->processReplacing == nullptr || frames < 0) return false;
    {
        CallScope scope(this);
        ++callDepth_;
        effect_->processReplacing(effect_, inputs, outputs, frames);
        --callDepth_;
    }
    // A stopped transport stands still, as in real hosts.
    if (playing_) position_ += frames;
    // The changed mark is cleared after each block, so kVstTransportChanged is reported only until
    // the first block after a change.
    transportChanged_ = false;
    return true;
}

void Plugin::setParameter(VstInt32 index, float value) {
    if (effect_ == nullptr || effect_->setParameter == nullptr) return;
    CallScope scope(this);
    effect_->setParameter(effect_, index, value);
}

float Plugin::getParameter(VstInt32 index) {
    if (effect_ == nullptr || effect_->getParameter == nullptr) return 0.0f;
    CallScope scope(this);
    return effect_->getParameter(effect_, index);
}

std::string Plugin::stringCall(VstInt32 opcode, VstInt32 index) {
    // The zeroed 1024-byte buffer absorbs overlong writes. strnlen stops at the buffer's end if
    // the plug-in leaves no terminator.
    char buffer[kStringBuffer] = {};
    dispatch(opcode, index, 0, buffer);
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

std::string Plugin::parameterName(VstInt32 index) {
    return stringCall(effGetParamName, index);
}

std::string Plugin::parameterLabel(VstInt32 index) {
    return stringCall(effGetParamLabel, index);
}

std::string Plugin::parameterDisplay(VstInt32 index) {
    return stringCall(effGetParamDisplay, index);
}

std::vector<uint8_t> Plugin::getChunk(bool preset) {
    void* data = nullptr;
    // The plug-in returns the size and points data at its own memory, which is copied out. A size
    // of zero or less, or a null pointer, gives an empty vector.
    const VstIntPtr size = dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

VstIntPtr Plugin::setChunk(const void* data, size_t size, bool preset) {
    if (effect_ == nullptr) return 0;
    // The plug-in gets a host-owned copy. Null data is treated as size 0 and passed as a null
    // pointer.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(data),
                              static_cast<const uint8_t*>(data) + (data ? size : 0));
    return dispatch(effSetChunk, preset ? 1 : 0, VstIntPtr(copy.size()),
                    copy.empty() ? nullptr : copy.data());
}

VstIntPtr Plugin::canDo(const std::string& capability) {
    // The capability is passed as a writable, NUL-terminated copy.
    std::vector<char> text(capability.begin(), capability.end());
    text.push_back('\0');
    return dispatch(effCanDo, 0, 0, text.data());
}

bool Plugin::inputProperties(VstInt32 index, VstPinProperties& properties) {
    // The properties are zeroed first, so any field the plug-in leaves alone reads as zero. The
    // result is true when the plug-in answers nonzero.
    properties = VstPinProperties{};
    return dispatch(effGetInputProperties, index, 0, &properties) != 0;
}

bool Plugin::outputProperties(VstInt32 index, VstPinProperties& properties) {
    properties = VstPinProperties{};
    return dispatch(effGetOutputProperties, index, 0, &properties) != 0;
}

std::string Plugin::effectName() {
    return stringCall(effGetEffectName, 0);
}

std::string Plugin::vendorString() {
    return stringCall(effGetVendorString, 0);
}

std::string Plugin::productString() {
    return stringCall(effGetProductString, 0);
}

VstInt32 Plugin::vendorVersion() {
    return VstInt32(dispatch(effGetVendorVersion));
}

VstInt32 Plugin::vstVersion() {
    return VstInt32(dispatch(effGetVstVersion));
}

VstInt32 Plugin::plugCategory() {
    return VstInt32(dispatch(effGetPlugCategory));
}

VstInt32 Plugin::numMidiInputChannels() {
    return VstInt32(dispatch(effGetNumMidiInputChannels));
}

VstInt32 Plugin::numMidiOutputChannels() {
    return VstInt32(dispatch(effGetNumMidiOutputChannels));
}

bool Plugin::midiKeyName(VstInt32 channel, MidiKeyName& name) {
    return dispatch(effGetMidiKeyName, channel, 0, &name) != 0;
}

std::optional<ERect> Plugin::editGetRect() {
    // The plug-in writes a pointer to its own rectangle, which is copied out. A pointer left null
    // means no editor size was given.
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    if (rect == nullptr) return std::nullopt;
    return *rect;
}

bool Plugin::editOpen(void* parent, VstIntPtr display) {
    // The parent window goes in ptr and the display handle in value.
    return dispatch(effEditOpen, 0, display, parent) != 0;
}

void Plugin::editClose() {
    dispatch(effEditClose);
}

void Plugin::editIdle() {
    dispatch(effEditIdle);
}

VstIntPtr Plugin::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return dispatch(effVendorSpecific, index, value, ptr, opt);
}

}  // namespace vsthost
