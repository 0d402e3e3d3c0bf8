#include "engine/Kovatine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "editor/SynEditor.h"
#include "framework/Clamp.h"
#include "framework/SharedResources.h"
#include "platform/os/files.h"
#include "platform/os/library.h"

#ifndef KOVATINE_EDITOR_WINDOW
#define KOVATINE_EDITOR_WINDOW 1
#endif

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define KOVATINE_HAS_MXCSR 1
#endif

namespace {

constexpr int kFolderBufferSize = 520;

// Flushes denormals to zero for the duration of an audio call and restores the host's mode.
class DenormalScope {
public:
    DenormalScope() {
#ifdef KOVATINE_HAS_MXCSR
        saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040);  // flush-to-zero and denormals-are-zero
#endif
    }
    ~DenormalScope() {
#ifdef KOVATINE_HAS_MXCSR
        _mm_setcsr(saved);
#endif
    }

private:
    unsigned saved = 0;
};

void PinProperties(VstPinProperties* props, const char* label) {
    std::memset(props, 0, sizeof(*props));
    vstStrncpy(props->label, label, 64);
    props->flags = kVstPinIsActive | kVstPinIsStereo;
}

const char* const kCanDo[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo",
                              "sendVstMidiEvent", "sendVstMidiEvents",   "sendVstEvents"};

}  // namespace

Kovatine::Kovatine(audioMasterCallback audioMaster) : RackPlugin(audioMaster, 1, kNumParameters) {
    if (audioMaster) {
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing();
        setUniqueID(kUniqueId);
    }
    cEffect.version = kVendorVersion;

    pluginFolder = new (std::nothrow) char[kFolderBufferSize];
    if (pluginFolder) {
        pluginFolder[0] = 0;
        // Any code address of this library names its file.
        std::string folder = os::folderOf(os::libraryPathOf((const void*)&PinProperties));
        if (!folder.empty() && folder.size() < kFolderBufferSize)
            std::memcpy(pluginFolder, folder.c_str(), folder.size() + 1);
    }

    decimator.SetHostRate(sampleRate);
    bus.outLeft = &bus.spare[0];
    bus.outRight = &bus.spare[1];

    synEditor = new (std::nothrow) SynEditor(this);
    if (synEditor) synEditor->Model().SetEngineHook(&batchPlan);
    setEditor(synEditor);
    // Without a window the editor still holds the rack, but hosts are offered no editor.
    if (!KOVATINE_EDITOR_WINDOW) setFlag(effFlagsHasEditor, false);
    programsAreChunks();
    // The editor's default filter: "FIR Auto taps".
    SetOversamplingFilter(1);
}

Kovatine::~Kovatine() {
    // close() normally took the editor already; a host that never closed still gets its rack
    // torn down in order (the editor empties the process list under the lock first).
    if (synEditor) {
        SynEditor* e = synEditor;
        synEditor = nullptr;
        editor = nullptr;
        delete e;
    }
    delete[] pluginFolder;
}

void Kovatine::open() {
    if (isOpen) return;
    isOpen = true;
    shared::acquire();
}

void Kovatine::close() {
    if (synEditor) {
        SynEditor* e = synEditor;
        synEditor = nullptr;
        editor = nullptr;
        delete e;
    }
    // Every module is gone with the editor; now their code may go.
    libraries.Unload();
    if (!isOpen) return;
    isOpen = false;
    shared::release();
}

void Kovatine::setSampleRate(float rate) {
    if (!(rate > 0.f) || !std::isfinite(rate)) return;
    os::ScopedLock guard(lock);
    sampleRate = rate;
    decimator.SetHostRate(rate);
    if (!synEditor) return;
    ModuleList& rack = synEditor->Model().modules;
    for (int i = 0; i <= rack.top; ++i) rack[i]->SetDAWSampleRate(rate);
    ApplyModuleRates();
}

void Kovatine::ApplyModuleRates() {
    if (synEditor) synEditor->Model().ApplyModuleRates(sampleRate, decimator.Factor());
}

bool Kovatine::SetOversamplingFactor(int factor) {
    os::ScopedLock guard(lock);
    if (!decimator.SetFactor(factor)) return false;
    ApplyModuleRates();
    return true;
}

bool Kovatine::SetOversamplingFilter(int choice) {
    os::ScopedLock guard(lock);
    return decimator.SetFilter(choice);
}

void Kovatine::setBlockSize(VstInt32 size) {
    blockSize = size;
    os::ScopedLock guard(lock);
    if (!synEditor) return;
    ModuleList& rack = synEditor->Model().modules;
    for (int i = 0; i <= rack.top; ++i) rack[i]->SetDAWBlockSize((float)size);
}

namespace {

// What one block runs: the rack model's lists as they stand for the block (they cannot change while
// the lock is held) and the host's buffers.
struct BlockPlan {
    Module* const* modules;
    Module* const* modulesEnd;
    // The modules that also run in the later sub-steps (all but "No Oversampling" ones).
    Module* const* oversampled;
    Module* const* oversampledEnd;
    const CableCopy* cables;
    const CableCopy* cablesEnd;
    const batch::SpanCopy* spans;
    const batch::SpanCopy* spansEnd;
    int factor;
    // The host samples [from, frames) of the block.
    int from;
    int frames;
    const float* inL;
    const float* inR;
    float* outL;
    float* outR;
    bool silent;
};

// One step: the modules run, then the cables carry their outputs, so each cable delays its
// signal by one step whatever the order of the process list.
inline void RunStep(Module* const* m, Module* const* modulesEnd, const CableCopy* c,
                    const CableCopy* cablesEnd, const batch::SpanCopy* span,
                    const batch::SpanCopy* spansEnd) {
    for (; m != modulesEnd; ++m) (*m)->ProcessSample();
    // Runs of cables between batched groups: slots of inputs and of outputs never overlap.
    for (; span != spansEnd; ++span) {
        float* __restrict in = span->in;
        const float* __restrict source = span->source;
        for (int i = 0; i < span->count; ++i) in[i] = source[i];
    }
    // Four copies a turn, all four read before any is written: the loop's own count and
    // branch were a third of a copy's cost. A copy's source is always an output's value and
    // its target an input's, so no write can change a later read.
    for (; cablesEnd - c >= 4; c += 4) {
        float* const in0 = c[0].in;
        float* const in1 = c[1].in;
        float* const in2 = c[2].in;
        float* const in3 = c[3].in;
        const float v0 = *c[0].source, v1 = *c[1].source, v2 = *c[2].source, v3 = *c[3].source;
        std::memcpy(in0, &v0, 4);
        std::memcpy(in1, &v1, 4);
        std::memcpy(in2, &v2, 4);
        std::memcpy(in3, &v3, 4);
    }
    for (; c != cablesEnd; ++c) std::memcpy(c->in, c->source, 4);
}

// At 1X the modules write the host's output themselves.
struct NoDecimation {
    explicit NoDecimation(decimation::Decimator&) {}
    void End() {}
};

// The block's host samples. Every module runs in the first sub-step; modules with "No
// Oversampling" hold their outputs through the others. The plan and the decimator's block live
// in locals: the module calls would otherwise force them through memory on every step.
template <class Decimate>
void RunBlock(EngineBus& bus, const BlockPlan& plan, decimation::Decimator& decimator) {
    Module* const* const modules = plan.modules;
    Module* const* const modulesEnd = plan.modulesEnd;
    Module* const* const oversampled = plan.oversampled;
    Module* const* const oversampledEnd = plan.oversampledEnd;
    const CableCopy* const cables = plan.cables;
    const CableCopy* const cablesEnd = plan.cablesEnd;
    const batch::SpanCopy* const spans = plan.spans;
    const batch::SpanCopy* const spansEnd = plan.spansEnd;
    const int factor = plan.factor;
    const int from = plan.from;
    const int frames = plan.frames;
    const float* const inL = plan.inL;
    const float* const inR = plan.inR;
    float* const outL = plan.outL;
    float* const outR = plan.outR;
    const bool silent = plan.silent;
    Decimate decimate(decimator);
    for (int s = from; s < frames; ++s) {
        bus.sampleIndex = s;
        // Inputs are read before this sample's outputs are cleared or written: hosts may pass the
        // same memory for both.
        bus.in[0] = inL ? inL[s] : 0.f;
        bus.in[1] = inR ? inR[s] : 0.f;
        float* const l = outL + s;
        float* const r = outR + s;
        bus.outLeft = l;
        bus.outRight = r;
        if (silent) {
            *l = 0.f;
            *r = 0.f;
        }
        RunStep(modules, modulesEnd, cables, cablesEnd, spans, spansEnd);
        if constexpr (!std::is_same_v<Decimate, NoDecimation>) {
            decimate.BeginHostSample();
            decimate.SubStep(0, l, r);
            for (int k = 1; k < factor; ++k) {
                RunStep(oversampled, oversampledEnd, cables, cablesEnd, spans, spansEnd);
                decimate.SubStep(k, l, r);
            }
            const decimation::Pair y = decimate.FinishHostSample();
            *l = y.left;
            *r = y.right;
        }
    }
    decimate.End();
}

// 1X in a function of its own: inlined into processReplacing beside the oversampled loops, its
// module loop loses a register (measured with callgrind).
__attribute__((noinline)) void RunUndecimated(EngineBus& bus, const BlockPlan& plan,
                                              decimation::Decimator& decimator) {
    RunBlock<NoDecimation>(bus, plan, decimator);
}

void RunPart(EngineBus& bus, const BlockPlan& plan, decimation::Decimator& decimator) {
    using decimation::Decimator;
    switch (decimator.CurrentPath()) {
        case Decimator::Path::kNone:
            RunUndecimated(bus, plan, decimator);
            break;
        case Decimator::Path::kIir:
            RunBlock<Decimator::IirBlock>(bus, plan, decimator);
            break;
        case Decimator::Path::kOneLine:
            RunBlock<Decimator::FirBlock<false>>(bus, plan, decimator);
            break;
        case Decimator::Path::kLines:
            RunBlock<Decimator::FirBlock<true>>(bus, plan, decimator);
            break;
    }
}

// One part with the planned groups in place of their members when batching is on and the plan
// fits; the groups gather before it and scatter after it, so between parts (where a host's
// parameter may reach a module) every module holds its own state. The modules that also run in
// the later sub-steps are picked into the list's own spare array.
void RunPlanned(EngineBus& bus, BlockPlan& plan, batch::Planner& planner, const RackModel& rack,
                decimation::Decimator& decimator) {
    const ModuleList& processList = rack.processList;
    const batch::Planner::Run run =
        planner.Begin(processList, rack.Cables(), rack.NumCableCopies());
    Module* const* list = run.modules;
    const int count = run.count;
    plan.modules = list;
    plan.modulesEnd = list + count;
    plan.cables = run.cables;
    plan.cablesEnd = run.cables + run.numCables;
    plan.spans = run.spans;
    plan.spansEnd = run.spans + run.numSpans;
    int numOversampled = 0;
    if (plan.factor > 1)
        for (int i = 0; i < count; ++i)
            if (list[i]->oversampled) processList.scratch[numOversampled++] = list[i];
    plan.oversampled = processList.scratch;
    plan.oversampledEnd = processList.scratch + numOversampled;
    RunPart(bus, plan, decimator);
    planner.End();
}

// As the host's parameter calls set a control: the value, then the module hears of it.
void SetFromHost(CControl* control, float value) {
    control->setValue(value);
    CView* parent = control->getParentView();
    if (parent && parent->isTypeOf("Module")) static_cast<Module*>(parent)->ValueChanged(control);
}

}  // namespace

void Kovatine::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (!outputs || !outputs[0] || !outputs[1] || sampleFrames <= 0) return;
    DenormalScope denormals;
    os::ScopedLock guard(lock);

    float* outL = outputs[0];
    float* outR = outputs[1];
    const float* inL = inputs && inputs[0] ? inputs[0] : nullptr;
    const float* inR = inputs && inputs[1] ? inputs[1] : nullptr;
    bus.hostInputs = inputs;
    bus.hostOutputs = outputs;
    bus.sampleIndex = 0;

    if (!synEditor) {
        std::memset(outL, 0, sizeof(float) * (size_t)sampleFrames);
        std::memset(outR, 0, sizeof(float) * (size_t)sampleFrames);
        return;
    }

    RackModel& rack = synEditor->Model();
    const ModuleList& starts = rack.blockStartList;
    for (int i = 0; i <= starts.top; ++i)
        if (starts[i]->processIndex != -1) starts[i]->StartBlock(sampleFrames);

    const int factor = decimator.Factor();
    // RunPlanned picks the modules of each part.
    BlockPlan plan = {.modules = nullptr,
                      .modulesEnd = nullptr,
                      .oversampled = nullptr,
                      .oversampledEnd = nullptr,
                      .cables = nullptr,
                      .cablesEnd = nullptr,
                      .spans = nullptr,
                      .spansEnd = nullptr,
                      .factor = factor,
                      .from = 0,
                      .frames = sampleFrames,
                      .inL = inL,
                      .inR = inR,
                      .outL = outL,
                      .outR = outR,
                      .silent = rack.DawOutputModules() == 0};
    // Controller moves of bound knobs split the block at their samples: each part runs with
    // the values its first sample has.
    MidiLearn& learn = rack.Learn();
    for (int i = 0; i < learn.NumMoves(); ++i) {
        const MidiLearn::Move& move = learn.MoveAt(i);
        const int at = std::min(move.frame, (int)sampleFrames - 1);
        if (at > plan.from) {
            plan.frames = at;
            RunPlanned(bus, plan, batchPlan.planner, rack, decimator);
            plan.from = at;
        }
        if (CControl* control = rack.ControlForTag(move.tag)) SetFromHost(control, move.value);
    }
    learn.ClearMoves();
    plan.frames = sampleFrames;
    RunPlanned(bus, plan, batchPlan.planner, rack, decimator);
    bus.outLeft = &bus.spare[0];
    bus.outRight = &bus.spare[1];
    bus.hostInputs = nullptr;
    bus.hostOutputs = nullptr;
}

VstInt32 Kovatine::processEvents(VstEvents* events) {
    if (!events || events->numEvents <= 0 || !synEditor) return 1;
    DenormalScope denormals;
    os::ScopedLock guard(lock);
    synEditor->Model().Learn().Receive(events);
    const ModuleList& receivers = synEditor->Model().eventList;
    for (int i = 0; i <= receivers.top; ++i)
        if (receivers[i]->processIndex != -1) receivers[i]->ProcessEvents(events);
    return 1;
}

void Kovatine::setParameter(VstInt32 index, float value) {
    if (!isParameterTag(index) || std::isnan(value)) return;
    value = dsp::Clamp(value, 0.f, 1.f);
    // The lock keeps the control alive: the editor deletes modules only while holding it.
    os::ScopedLock guard(lock);
    if (!synEditor) return;
    CControl* control = synEditor->Model().ControlForTag(index);
    if (control) SetFromHost(control, value);
}

float Kovatine::getParameter(VstInt32 index) {
    if (!isParameterTag(index)) return 0.f;
    os::ScopedLock guard(lock);
    CControl* control = synEditor ? synEditor->Model().ControlForTag(index) : nullptr;
    return control ? control->getValue() : 0.f;
}

void Kovatine::getParameterName(VstInt32 index, char* text) {
    char name[16];
    std::snprintf(name, sizeof(name), "P%d", (int)index);
    vstStrncpy(text, name, kVstMaxParamStrLen);
}

VstInt32 Kovatine::getChunk(void** data, bool) {
    if (!data) return 0;
    *data = nullptr;
    // The editor keeps the buffer until the next call; the window plays no part.
    if (!synEditor || !synEditor->SavePatch(nullptr, false)) return 0;
    const auto& chunk = synEditor->preset.chunk;
    if (chunk.empty() || chunk.size() > 0x7fffffff) return 0;
    *data = const_cast<unsigned char*>(chunk.data());
    return (VstInt32)chunk.size();
}

VstInt32 Kovatine::setChunk(void* data, VstInt32 size, bool) {
    // Loaded straight into the rack model: no window is opened, so no display is needed.
    if (!synEditor || !data || size <= 0) return 0;
    return synEditor->LoadPatch(data, false, (size_t)size) ? 1 : 0;
}

bool Kovatine::getInputProperties(VstInt32 index, VstPinProperties* props) {
    if (index < 0 || index > 1) return false;
    PinProperties(props, index == 0 ? "In L" : "In R");
    return true;
}

bool Kovatine::getOutputProperties(VstInt32 index, VstPinProperties* props) {
    if (index < 0 || index > 1) return false;
    PinProperties(props, index == 0 ? "Out L" : "Out R");
    return true;
}

bool Kovatine::getEffectName(char* name) {
    vstStrncpy(name, "KovatineFX", kVstMaxEffectNameLen);
    return true;
}

bool Kovatine::getVendorString(char* text) {
    vstStrncpy(text, "Dunmarrow", kVstMaxVendorStrLen);
    return true;
}

bool Kovatine::getProductString(char* text) {
    vstStrncpy(text, "Modular Synth", kVstMaxProductStrLen);
    return true;
}

VstInt32 Kovatine::canDo(char* text) {
    for (const char* c : kCanDo)
        if (std::strcmp(text, c) == 0) return 1;
    return -1;
}

VstInt32 Kovatine::getMidiKeyName(VstInt32, MidiKeyName* keyName) {
    keyName->keyName[0] = 0;
    keyName->reserved = 0;
    keyName->flags = 0;
    return 0;
}

VstIntPtr Kovatine::vendorSpecific(VstInt32 index, VstIntPtr value, void*, float) {
    if (index == kRackAccessIndex && value == kRackAccessValue && synEditor)
        return reinterpret_cast<VstIntPtr>(static_cast<RackAccess*>(&synEditor->Model()));
    if (index == kRackAccessIndex && value == kEditorAccessValue && synEditor)
        return reinterpret_cast<VstIntPtr>(static_cast<EditorAccess*>(synEditor));
    return 0;
}
