// One plug-in instance loaded from its library and driven through the published binary
// interface, with the host's side of the conversation: configurable answers, a transport the
// plug-in can read, and a record of everything the plug-in asked of the host.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/library.h"
#include "platform/vst/aeffect.h"
#include "tools/vsthost/buffers.h"

namespace vsthost {

// Answers to audioMasterGetCurrentProcessLevel.
enum ProcessLevel : VstInt32 {
    kProcessLevelUnknown = 0,
    kProcessLevelUser = 1,      // interface thread
    kProcessLevelRealtime = 2,  // audio thread
    kProcessLevelPrefetch = 3,
    kProcessLevelOffline = 4,  // rendering faster or slower than real time
};

struct Automation {
    VstInt32 index;
    float value;
};

struct WindowSize {
    int width;
    int height;
};

class Plugin {
public:
    Plugin();
    // Stops, suspends and closes the plug-in if it is still open, then unloads the library.
    ~Plugin();
    // The plug-in keeps a pointer to this object in its record, so it never moves.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Loads the library and creates the instance through its entry point (VSTPluginMain, else
    // main). On failure the error says why and nothing stays loaded.
    bool load(const std::string& libraryPath, std::string& error);
    void unload();
    bool isLoaded() const { return effect_ != nullptr; }
    // Null once closed: the plug-in deletes its record on close.
    AEffect* effect() const { return effect_; }

    // ---- What the host answers -------------------------------------------------------------
    void setHostVersion(VstInt32 version) { hostVersion_ = version; }
    void setHostVendor(const std::string& vendor) { vendor_ = vendor; }
    void setHostProduct(const std::string& product) { product_ = product; }
    void setHostVendorVersion(VstInt32 version) { vendorVersion_ = version; }
    // Overrides one of the default capability answers (1 yes, 0 no).
    void setHostCanDo(const std::string& capability, VstIntPtr answer);
    // A fixed answer; by default realtime while the plug-in processes and user otherwise.
    void setProcessLevel(VstInt32 level) { processLevel_ = level; }
    float sampleRate() const { return sampleRate_; }
    int blockSize() const { return blockSize_; }

    // ---- Transport ---------------------------------------------------------------------------
    void setTempo(double beatsPerMinute);
    void setPlaying(bool playing);
    void setPosition(double samples);
    // Off: audioMasterGetTime answers null, as some hosts do.
    void setTimeInfoAvailable(bool available) { timeAvailable_ = available; }
    double position() const { return position_; }
    // The record as the plug-in would see it now.
    const VstTimeInfo& timeInfo();

    // ---- What the plug-in asked of the host ----------------------------------------------------
    int wantMidiCount() const;
    // Copies of every MIDI event the plug-in sent, in order.
    std::vector<VstMidiEvent> sentEvents() const;
    // The event count of each record the plug-in sent, in order (one record per call).
    std::vector<int> sentRecords() const;
    // Events of other types the plug-in sent (not copied).
    int otherSentEvents() const;
    std::vector<Automation> automation() const;
    std::vector<VstInt32> beginEdits() const;
    std::vector<VstInt32> endEdits() const;
    std::vector<WindowSize> sizeWindowRequests() const;
    int idleCount() const;
    int ioChangedCount() const;
    void clearCaptures();

    // ---- Driving the plug-in (each does nothing and answers 0 when none is loaded) ----------
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    void open();
    // effClose: the plug-in deletes itself, so effect() is null afterwards.
    void close();
    void setSampleRate(float rate);
    void setBlockSize(int frames);
    void resume();
    void suspend();
    void startProcess();
    void stopProcess();
    // Sends the events in a host-owned block that lives for the call.
    VstIntPtr processEvents(const std::vector<VstMidiEvent>& events);
    // processReplacing; advances the transport by the frames while it plays. False when the
    // plug-in has no replacing call.
    bool process(float** inputs, float** outputs, int frames);

    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);
    std::string parameterName(VstInt32 index);
    std::string parameterLabel(VstInt32 index);
    std::string parameterDisplay(VstInt32 index);

    // A copy of the plug-in's chunk (bank, or program when preset is set); empty on failure.
    std::vector<uint8_t> getChunk(bool preset);
    // The plug-in receives its own copy of the data.
    VstIntPtr setChunk(const void* data, size_t size, bool preset);

    VstIntPtr canDo(const std::string& capability);
    bool inputProperties(VstInt32 index, VstPinProperties& properties);
    bool outputProperties(VstInt32 index, VstPinProperties& properties);
    std::string effectName();
    std::string vendorString();
    std::string productString();
    VstInt32 vendorVersion();
    VstInt32 vstVersion();
    VstInt32 plugCategory();
    VstInt32 numMidiInputChannels();
    VstInt32 numMidiOutputChannels();
    // The caller fills thisProgramIndex and thisKeyNumber.
    bool midiKeyName(VstInt32 channel, MidiKeyName& name);

    std::optional<ERect> editGetRect();
    bool editOpen(void* parent, VstIntPtr display);
    void editClose();
    void editIdle();
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);

private:
    static VstIntPtr VSTCALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void captureEvents(const VstEvents* events);
    std::string stringCall(VstInt32 opcode, VstInt32 index);
    void refreshTime();

    os::DynamicLibrary library_;
    AEffect* effect_ = nullptr;
    bool resumed_ = false;
    bool processing_ = false;
    int callDepth_ = 0;  // > 0 while inside process or processEvents

    VstInt32 hostVersion_ = kVstVersion;
    std::string vendor_ = "Kovatine";
    std::string product_ = "Kovatine Test Host";
    VstInt32 vendorVersion_ = 1;
    std::map<std::string, VstIntPtr> canDo_;
    std::optional<VstInt32> processLevel_;
    float sampleRate_ = 44100.0f;
    int blockSize_ = 512;

    double tempo_ = 120.0;
    bool playing_ = true;
    bool transportChanged_ = false;
    double position_ = 0.0;
    bool timeAvailable_ = true;
    VstTimeInfo time_{};

    // The plug-in may call back from its own threads.
    mutable std::mutex captureMutex_;
    int wantMidi_ = 0;
    std::vector<VstMidiEvent> sentEvents_;
    std::vector<int> sentRecords_;
    int otherSentEvents_ = 0;
    std::vector<Automation> automation_;
    std::vector<VstInt32> beginEdits_;
    std::vector<VstInt32> endEdits_;
    std::vector<WindowSize> sizeWindow_;
    int idle_ = 0;
    int ioChanged_ = 0;
};

}  // namespace vsthost
