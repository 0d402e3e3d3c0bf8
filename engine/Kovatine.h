// The plug-in object the host talks to: identity, parameters, the per-sample engine and the
// host's events. The rack itself lives in the editor object, which exists for the plug-in's
// whole life.
#pragma once

#include "editor/ModuleLibraries.h"
#include "editor/RackModel.h"
#include "engine/Decimator.h"
#include "engine/batch/Batch.h"
#include "framework/EngineBus.h"

class SynEditor;

class Kovatine : public RackPlugin {
public:
    static constexpr VstInt32 kUniqueId = fourCharId('K', 'v', 'T', 'n');
    static constexpr int kNumParameters = 1000;
    static constexpr int kVendorVersion = 1310;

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

    int OversamplingFactor() const override { return decimator.Factor(); }
    bool SetOversamplingFactor(int factor) override;
    bool SetOversamplingFilter(int choice) override;
    int OversamplingFilterChoice() const override { return decimator.FilterChoice(); }
    const char* LibraryFolder() const override { return pluginFolder ? pluginFolder : ""; }
    ModuleLibraries* Libraries() override { return &libraries; }

    SynEditor* Editor() const { return synEditor; }
    // The oversampling filter and its state, for tests and benchmarks.
    const decimation::Decimator& Decimation() const { return decimator; }
    // The batched groups as planned, for tests.
    const batch::Planner& Batches() const { return batchPlan.planner; }

private:
    void ApplyModuleRates();

    // Groups of identical modules planned again whenever the rack's lists change.
    struct BatchPlan final : RackModel::EngineHook {
        void ListsChanged(const ModuleList& processList, const CableCopy* cables,
                          int numCables) override {
            planner.Plan(processList, cables, numCables);
        }
        bool WantsPlan() const override { return planner.Stale(); }
        batch::Planner planner;
    };

    // Before the editor: the libraries go only after the editor has destroyed every module.
    ModuleLibraries libraries;

    // Also holds the oversampling factor: the sub-steps per host sample.
    decimation::Decimator decimator;
    BatchPlan batchPlan;
    // The plug-in library's folder with its trailing separator; empty when it is unknown.
    char* pluginFolder = nullptr;
    SynEditor* synEditor = nullptr;
    bool isOpen = false;
};
