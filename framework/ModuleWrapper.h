// The module interface. Module libraries implement it without linking against the plug-in, so
// the declaration order of these operations is part of their binary interface: never reorder.
#pragma once

#include "framework/HostServices.h"
#include "platform/vst/aeffect.h"

// A module is a view container holding its own controls and jacks; every operation is pure, so the
// module library provides every implementation.
class ModuleWrapper : public CViewContainer {
public:
    ModuleWrapper(const CRect& size, CFrame* frame, CBitmap* background)
        : CViewContainer(size, frame, background) {}

    // GetBaseVersion and GetVersion are separate slots and may answer differently.
    virtual int GetBaseVersion() = 0;
    // Both screw positions come back through the pointer arguments.
    virtual void PutLeftScrews(CMovieBitmap** top, CMovieBitmap** bottom,
                               CControlListener* listener) = 0;
    virtual void PutRightScrews(CMovieBitmap** top, CMovieBitmap** bottom,
                                CControlListener* listener) = 0;
    virtual void ResetPatchPoints(float v) = 0;
    virtual void ProcessSample() = 0;
    virtual const char* GetName() = 0;
    virtual int GetNameLen() = 0;
    virtual const char* GetVendorName() = 0;
    virtual int GetVendorNameLen() = 0;
    virtual int AllocateControlTag() = 0;
    virtual bool RegisterControl(CControl* control, int tag) = 0;
    virtual bool UnregisterControl(CControl* control) = 0;
    virtual bool RegisterForEvents() = 0;
    virtual bool RegisterForBlockStart() = 0;
    // Reserved slots hold their vtable places so later operations keep their offsets.
    virtual void ReservedHook() = 0;
    virtual bool GetAlwaysOnDefault() = 0;
    virtual bool IsDAWOutput() = 0;
    // The Range and From variants take explicit first and last indices or a first index; the
    // shorter forms take only the last index or start at the first jack.
    virtual void SetDAWOutputsRange(const float* src, int first, int last) = 0;
    virtual void SetDAWOutputs(const float* src, int last) = 0;
    virtual void SetDAWOutputsFromJacksFrom(PatchPoint** jacks, int first) = 0;
    virtual void SetDAWOutputsFromJacks(PatchPoint** jacks) = 0;
    virtual void SetDAWOutputsLR(float left, float right) = 0;
    virtual void GetDAWInputsRange(float* dst, int first, int last) = 0;
    virtual void GetDAWInputs(float* dst, int last) = 0;
    virtual void GetDAWInputsToJacksFrom(PatchPoint** jacks, int first) = 0;
    virtual void GetDAWInputsToJacks(PatchPoint** jacks) = 0;
    virtual void GetDAWInputsLR(float* left, float* right) = 0;
    virtual int ReservedQueryA() = 0;
    virtual int ReservedQueryB() = 0;
    // Events arrive in the VST SDK's VstEvents list.
    virtual void ProcessEvents(VstEvents* events) = 0;
    virtual void StartBlock(int sampleFrames) = 0;
    virtual void CableConnected(PatchPoint* jack) = 0;
    virtual void CableDisconnected(PatchPoint* jack) = 0;
    virtual void ValueChanged(CControl* control) = 0;
    virtual void CountControls() = 0;
    virtual void ResetControlCounts() = 0;
    // next is passed by reference, so numbering carries on from one module to the next.
    virtual void NumberPatchPoints(int& next) = 0;
    // count is read and advanced in place; max bounds the table.
    virtual void CollectPatchPoints(PatchPoint** table, int& count, int max) = 0;
    // Each Size query belongs with the getter and setter that follow it.
    virtual int GetControlsValuesSize() = 0;
    virtual void GetControlsValues(float* dst) = 0;
    virtual void SetControlsValues(const float* src, int size) = 0;
    virtual int GetControlsTagsSize() = 0;
    virtual void GetControlsTags(int* dst) = 0;
    virtual void SetControlsTags(const int* src, int size) = 0;
    virtual int GetPresetSize() = 0;
    virtual void SavePreset(void* buf, int size) = 0;
    // Loading takes the preset's version alongside the buffer and its size.
    virtual void LoadPreset(void* buf, int size, int version) = 0;
    virtual void SetSampleRate(float rate) = 0;
    virtual void SetDAWSampleRate(float rate) = 0;
    virtual void SetDAWBlockSize(float size) = 0;
    virtual void SetKnobsSmoothing(int ms) = 0;
    virtual int GetVersion() = 0;
    virtual bool SetBandlimitMode(int mode) = 0;
    // Lock and Unlock are meant to be called in pairs.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual const char* GetInfoURL() = 0;
    virtual float GetSampleRate() = 0;
    virtual float GetHalfSampleRate() = 0;
    virtual float GetSamplesPerMinute() = 0;
    virtual float GetDAWSampleRate() = 0;
    virtual int GetDAWBlockSize() = 0;
    virtual int GetNumControls() = 0;
    virtual void SetNumControls(int n) = 0;
    virtual int GetNumPatchPoints() = 0;
    virtual void SetNumPatchPoints(int n) = 0;
    virtual int GetNumCables() = 0;
    virtual void SetNumCables(int n) = 0;
    virtual int GetBandlimitMode() = 0;
    virtual AudioEffectX* GetPlugin() = 0;
    virtual void SetPlugin(AudioEffectX* plugin) = 0;
    virtual void GetServices(HostServices* dst) = 0;
    virtual void SetServices(const HostServices* src) = 0;
    virtual void* GetEditor() = 0;
    virtual void SetEditor(void* editor) = 0;
    virtual bool GetDragging() = 0;
    virtual void SetDragging(bool dragging) = 0;
    // Each Get/Set pair reads and writes one value held for the host.
    virtual int GetRackIndex() = 0;
    virtual void SetRackIndex(int index) = 0;
    virtual int GetProcessIndex() = 0;
    virtual void SetProcessIndex(int index) = 0;
    virtual int GetEventsIndex() = 0;
    virtual void SetEventsIndex(int index) = 0;
    virtual int GetBlockStartIndex() = 0;
    virtual void SetBlockStartIndex(int index) = 0;
    virtual float GetClipLevel() = 0;
    virtual void SetClipLevel(float level) = 0;
};
