// The base implementation every built-in module derives from: the module's engine fields, the
// saved-state walk over its child controls, the host buffer services and the panel helpers
// that let a module constructor read like its panel table.
#pragma once

#include <vector>

#include "framework/EngineBus.h"
#include "framework/ModuleWrapper.h"

class ModuleKnob;
class ModuleKnobEx;
class CKickButtonEx;
class COnOffButton;
class CMovieBitmapEx;
class CSpecialDigitEx;

class Module : public ModuleWrapper {
public:
    Module(const CRect& size, CFrame* frame, CBitmap* panel, const HostServices* services);
    ~Module() override;

    bool isTypeOf(const char* name) const override;
    CMouseEventResult onMouseDown(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int& buttons) override;

    int GetBaseVersion() override { return 100; }
    void PutLeftScrews(CMovieBitmap** top, CMovieBitmap** bottom,
                       CControlListener* listener) override;
    void PutRightScrews(CMovieBitmap** top, CMovieBitmap** bottom,
                        CControlListener* listener) override;
    void ResetPatchPoints(float v) override;
    void ProcessSample() override {}
    const char* GetName() override { return ""; }
    int GetNameLen() override { return -1; }
    const char* GetVendorName() override { return ""; }
    int GetVendorNameLen() override { return -1; }
    int AllocateControlTag() override;
    bool RegisterControl(CControl* control, int tag) override;
    bool UnregisterControl(CControl* control) override;
    bool RegisterForEvents() override;
    bool RegisterForBlockStart() override;
    void ReservedHook() override {}
    bool GetAlwaysOnDefault() override { return false; }
    bool IsDAWOutput() override { return false; }
    void SetDAWOutputsRange(const float* src, int first, int last) override;
    void SetDAWOutputs(const float* src, int last) override;
    void SetDAWOutputsFromJacksFrom(PatchPoint** jacks, int first) override;
    void SetDAWOutputsFromJacks(PatchPoint** jacks) override;
    void SetDAWOutputsLR(float left, float right) override;
    void GetDAWInputsRange(float* dst, int first, int last) override;
    void GetDAWInputs(float* dst, int last) override;
    void GetDAWInputsToJacksFrom(PatchPoint** jacks, int first) override;
    void GetDAWInputsToJacks(PatchPoint** jacks) override;
    void GetDAWInputsLR(float* left, float* right) override;
    int ReservedQueryA() override { return 2; }
    int ReservedQueryB() override { return 2; }
    void ProcessEvents(VstEvents*) override {}
    void StartBlock(int) override {}
    void CableConnected(PatchPoint*) override {}
    void CableDisconnected(PatchPoint*) override {}
    void ValueChanged(CControl*) override {}
    void CountControls() override;
    void ResetControlCounts() override;
    void NumberPatchPoints(int& next) override;
    void CollectPatchPoints(PatchPoint** table, int& count, int max) override;
    int GetControlsValuesSize() override;
    void GetControlsValues(float* dst) override;
    void SetControlsValues(const float* src, int size) override;
    int GetControlsTagsSize() override { return GetControlsValuesSize(); }
    void GetControlsTags(int* dst) override;
    void SetControlsTags(const int* src, int size) override;
    int GetPresetSize() override { return GetControlsValuesSize(); }
    void SavePreset(void* buf, int size) override;
    void LoadPreset(void* buf, int size, int version) override;
    void SetSampleRate(float rate) override;
    void SetDAWSampleRate(float rate) override { dawSampleRate = rate; }
    void SetDAWBlockSize(float size) override;
    void SetKnobsSmoothing(int ms) override;
    int GetVersion() override { return -1; }
    bool SetBandlimitMode(int mode) override {
        bandlimitMode = mode;
        return true;
    }
    void Lock() override;
    void Unlock() override;
    const char* GetInfoURL() override;
    float GetSampleRate() override { return sampleRate; }
    float GetHalfSampleRate() override { return halfSampleRate; }
    float GetSamplesPerMinute() override { return samplesPerMinute; }
    float GetDAWSampleRate() override { return dawSampleRate; }
    int GetDAWBlockSize() override { return dawBlockSize; }
    int GetNumControls() override { return numControls; }
    void SetNumControls(int n) override { numControls = n; }
    int GetNumPatchPoints() override { return numPatchPoints; }
    void SetNumPatchPoints(int n) override { numPatchPoints = n; }
    int GetNumCables() override { return numCables; }
    void SetNumCables(int n) override { numCables = n; }
    int GetBandlimitMode() override { return bandlimitMode; }
    AudioEffectX* GetPlugin() override { return plugin; }
    void SetPlugin(AudioEffectX* p) override { plugin = p; }
    void GetServices(HostServices* dst) override { *dst = services; }
    void SetServices(const HostServices* src) override { services = *src; }
    void* GetEditor() override { return editor; }
    void SetEditor(void* e) override { editor = e; }
    bool GetDragging() override { return dragging; }
    void SetDragging(bool d) override { dragging = d; }
    int GetRackIndex() override { return rackIndex; }
    void SetRackIndex(int i) override { rackIndex = i; }
    int GetProcessIndex() override { return processIndex; }
    void SetProcessIndex(int i) override { processIndex = i; }
    int GetEventsIndex() override { return eventsIndex; }
    void SetEventsIndex(int i) override { eventsIndex = i; }
    int GetBlockStartIndex() override { return blockStartIndex; }
    void SetBlockStartIndex(int i) override { blockStartIndex = i; }
    float GetClipLevel() override { return clipLevel; }
    void SetClipLevel(float level) override { clipLevel = level; }

    // The panel label of a child control (null when it has none), for the art generator and
    // the patch tool.
    const char* PanelLabel(const CView* control) const;

    // Engine fields, in the order the module libraries share.
    float sampleRate;
    float halfSampleRate;
    float samplesPerMinute;
    float dawSampleRate;
    int dawBlockSize;
    bool oversampled = true;
    bool alwaysOn = false;
    int numControls = -1;
    int numPatchPoints = -1;
    int numCables = 0;
    int bandlimitMode = -1;
    AudioEffectX* plugin = nullptr;
    HostServices services;
    float clipLevel = 4.f;
    void* editor = nullptr;
    bool dragging = false;
    int rackIndex = -1;
    int processIndex = -1;
    int eventsIndex = -1;
    int blockStartIndex = -1;
    char* infoURL = nullptr;

protected:
    EngineBus& Bus() { return static_cast<RackPlugin*>(plugin)->bus; }

    // Panel helpers: one line per element, in panel-table order, centre coordinates.
    // The listener is the editor's; every element keeps its label.
    int Centre() const { return getWidth() / 2 - 1; }
    ModuleKnob* AddKnob(int cx, int cy, const char* label, float value, int bitmap = -1);
    // A knob that takes its tag now but joins the panel later with addView, for panels whose
    // child order differs from the order in which their knobs are made.
    ModuleKnob* CreateKnob(int cx, int cy, const char* label, float value, int bitmap = -1);
    ModuleKnob* AddSteppedKnob(int cx, int cy, const char* label, float value, int bitmap);
    PatchPoint* AddInput(int cx, int cy, const char* label);
    PatchPoint* AddOutput(int cx, int cy, const char* label);
    // A jack that takes a cable from an output or to an input; its role tells which it got.
    PatchPoint* AddEitherWay(int cx, int cy, const char* label);
    PatchPoint* AddMidiInput(int cx, int cy, const char* label);
    PatchPoint* AddMidiOutput(int cx, int cy, const char* label);
    CVerticalSwitch* AddSwitch(int cx, int cy, const char* label, int positions, float value);
    CKickButtonEx* AddButton(int cx, int cy, const char* label, int bitmap);
    COnOffButton* AddOnOffButton(int cx, int cy, const char* label, int bitmap);
    CMovieBitmapEx* AddLight(int cx, int cy, const char* label, int bitmap);
    // An extended knob: the module may use its spare field, and it may redraw while dragged.
    ModuleKnobEx* AddKnobEx(int cx, int cy, const char* label, float value, int bitmap = -1);
    // A plain toolkit light: redrawn whenever its value changes, wherever the pointer is.
    CMovieBitmap* AddPlainLight(int cx, int cy, const char* label, int bitmap);
    // A display of `digits` digits side by side, no host parameter; its value is saved.
    CSpecialDigitEx* AddDigits(int cx, int cy, const char* label, int digits, float value,
                               int bitmap);
    void Label(CView* view, const char* label);

    CControlListener* listener = nullptr;

private:
    PatchPoint* AddJack(int cx, int cy, const char* label, int kind, int signalClass);
    template <class Knob>
    Knob* MakeKnob(int cx, int cy, const char* label, float value, int bitmap);
    template <class Button>
    Button* MakeButton(int cx, int cy, const char* label, int bitmap);
    void PutScrews(int cx, CMovieBitmap** top, CMovieBitmap** bottom, CControlListener* l);
    template <class F>
    void ForEachSaved(F&& f);

    struct PanelLabelEntry {
        const CView* view;
        const char* label;
    };
    std::vector<PanelLabelEntry> labels;
};
