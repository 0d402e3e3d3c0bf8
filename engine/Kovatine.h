// The plug-in object the host talks to: identity, parameters, the per-sample engine and the
// host's events. The rack itself lives in the editor object, which exists for the plug-in's
// whole life.
#pragma once

#include "engine/Decimator.h"
#include "framework/EngineBus.h"

class SynEditor;

class Kovatine : public RackPlugin {
public:
    static constexpr VstInt32 kUniqueId = fourCharId('K', 'v', 'T', 'n');
    static constexpr int kNumParameters = 1000;
    static constexpr int kVendorVersion = 1310;
    static constexpr int kMaxFirTaps = 12801;

    explicit Kovatine(audioMasterCallback audioMaster);
    ~Kovatine() override;

    void open() override;
    void close() override;
    void suspend() override {}
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    VstInt32 processEvents(VstEvents* events) override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;

    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override;

    bool getInputProperties(VstInt32 index, VstPinProperties* props) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* props) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return kVendorVersion; }
    VstInt32 canDo(char* text) override;
    VstInt32 getNumMidiInputChannels() override { return 16; }
    VstInt32 getNumMidiOutputChannels() override { return 16; }
    VstInt32 getMidiKeyName(VstInt32 channel, MidiKeyName* keyName) override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    int OversamplingFactor() const override { return subSteps; }
    bool SetOversamplingFactor(int factor) override;
    bool SetOversamplingFilter(int choice) override;
    int OversamplingFilterChoice() const override { return filterChoice; }
    const char* LibraryFolder() const override { return pluginFolder ? pluginFolder : ""; }

    SynEditor* Editor() const { return synEditor; }

    // Decimation state (oversampling): fixed buffers, so changing the filter never allocates.
    // The history holds the filter's lines (see decimation::FirSplit) as stereo frames, newest
    // first from the write position.
    float firHistory[2 * decimation::kHistoryFrames];
    int firWritePos = 0;
    float iirLeft[8];
    float iirRight[8];
    float firKernel[decimation::kKernelSize];
    decimation::FirSplit firSplit;
    float iirCoefficient = 0;
    int firLength = 0;
    int filterChoice = 0;
    int oversamplingFactor = 1;  // tested for "no oversampling"
    int subSteps = 1;            // sub-steps per host sample and the modules' rate multiplier

    float denormalGuard = 1e-13f;

private:
    void ProcessOversampled(int sampleFrames, float* outL, float* outR, const float* inL,
                            const float* inR, bool silent);
    // The oversampled loop for one way of decimating (chosen once per block).
    enum class Decimation { kIir, kOneLine, kPolyphase };
    template <Decimation kMode>
    void RunSubSteps(int sampleFrames, float* outL, float* outR, const float* inL, const float* inR,
                     bool silent);
    void ApplyModuleRates();
    // Recomputes N and the kernel for the current factor and filter choice (under the lock).
    void UpdateFilter();

    // The plug-in library's folder with its trailing separator; empty when it is unknown.
    char* pluginFolder = nullptr;
    SynEditor* synEditor = nullptr;
    bool isOpen = false;
};
