#include "engine/Kovatine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "editor/SynEditor.h"
#include "framework/SharedResources.h"
#include "platform/os/files.h"
#include "platform/os/library.h"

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

    std::memset(firHistory, 0, sizeof(firHistory));
    std::memset(iirLeft, 0, sizeof(iirLeft));
    std::memset(iirRight, 0, sizeof(iirRight));
    std::memset(firKernel, 0, sizeof(firKernel));
    bus.outLeft = &bus.spare[0];
    bus.outRight = &bus.spare[1];

    synEditor = new (std::nothrow) SynEditor(this);
    setEditor(synEditor);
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
    if (!isOpen) return;
    isOpen = false;
    shared::release();
}

void Kovatine::setSampleRate(float rate) {
    if (!(rate > 0.f) || !std::isfinite(rate)) return;
    os::ScopedLock guard(lock);
    sampleRate = rate;
    // The IIR coefficient follows the host's rate, so its cutoff and stability hold.
    iirCoefficient = decimation::IirCoefficient(rate, subSteps);
    if (!synEditor) return;
    ModuleList& rack = synEditor->modules;
    for (int i = 0; i <= rack.top; ++i) rack[i]->SetDAWSampleRate(rate);
    ApplyModuleRates();
}

void Kovatine::ApplyModuleRates() {
    if (!synEditor) return;
    ModuleList& rack = synEditor->modules;
    for (int i = 0; i <= rack.top; ++i) {
        Module* m = rack[i];
        m->SetSampleRate(m->oversampled ? sampleRate * (float)subSteps : sampleRate);
    }
}

void Kovatine::UpdateFilter() {
    firLength = decimation::FirLength(filterChoice, subSteps);
    if (subSteps > 1 && firLength > 0) {
        decimation::DesignKernel(firKernel, firLength, 1.f / (2.f * (float)subSteps));
        decimation::PlanSplit(firSplit, firKernel, firLength, subSteps);
        // The lines are laid out anew: start from silence, the write position at the top.
        std::memset(firHistory, 0, sizeof(firHistory));
        firWritePos = firSplit.lineCapacity - firSplit.lineWindow;
    }
}

bool Kovatine::SetOversamplingFactor(int factor) {
    if (factor < 1 || factor > 256 || (factor & (factor - 1)) != 0) return false;
    os::ScopedLock guard(lock);
    oversamplingFactor = factor;
    subSteps = factor;
    iirCoefficient = decimation::IirCoefficient(sampleRate, factor);
    UpdateFilter();
    ApplyModuleRates();
    return true;
}

bool Kovatine::SetOversamplingFilter(int choice) {
    if (choice < 0 || choice >= decimation::kFilterChoices) return false;
    os::ScopedLock guard(lock);
    filterChoice = choice;
    UpdateFilter();
    return true;
}

void Kovatine::setBlockSize(VstInt32 size) {
    blockSize = size;
    os::ScopedLock guard(lock);
    if (!synEditor) return;
    ModuleList& rack = synEditor->modules;
    for (int i = 0; i <= rack.top; ++i) rack[i]->SetDAWBlockSize((float)size);
}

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

    const ModuleList& starts = synEditor->blockStartList;
    for (int i = 0; i <= starts.top; ++i)
        if (starts[i]->processIndex != -1) starts[i]->StartBlock(sampleFrames);

    Module* const* list = synEditor->processList.items;
    const int top = synEditor->processList.top;
    const CableCopy* cables = synEditor->Cables();
    const int numCables = synEditor->NumCableCopies();
    const bool silent = dawOutputModules == 0;

    if (oversamplingFactor != 1) {
        ProcessOversampled(sampleFrames, outL, outR, inL, inR, silent);
    } else {
        for (int s = 0; s < sampleFrames; ++s) {
            bus.sampleIndex = s;
            // Inputs are read before this sample's outputs are cleared or written: hosts may pass
            // the same memory for both.
            bus.in[0] = inL ? inL[s] : 0.f;
            bus.in[1] = inR ? inR[s] : 0.f;
            bus.outLeft = outL + s;
            bus.outRight = outR + s;
            if (silent) {
                outL[s] = 0.f;
                outR[s] = 0.f;
            }
            for (int i = 0; i <= top; ++i) list[i]->ProcessSample();
            // Every module has run: now the cables carry this step's outputs, so each cable delays
            // its signal by one sample whatever the order of the process list.
            for (int c = 0; c < numCables; ++c) std::memcpy(cables[c].in, cables[c].source, 4);
        }
    }
    bus.outLeft = &bus.spare[0];
    bus.outRight = &bus.spare[1];
    bus.hostInputs = nullptr;
    bus.hostOutputs = nullptr;
}

void Kovatine::ProcessOversampled(int sampleFrames, float* outL, float* outR, const float* inL,
                                  const float* inR, bool silent) {
    if (firLength == 0)
        RunSubSteps<Decimation::kIir>(sampleFrames, outL, outR, inL, inR, silent);
    else if (firSplit.lines > 1)
        RunSubSteps<Decimation::kPolyphase>(sampleFrames, outL, outR, inL, inR, silent);
    else
        RunSubSteps<Decimation::kOneLine>(sampleFrames, outL, outR, inL, inR, silent);
}

template <Kovatine::Decimation kMode>
void Kovatine::RunSubSteps(int sampleFrames, float* outL, float* outR, const float* inL,
                           const float* inR, bool silent) {
    Module* const* list = synEditor->processList.items;
    const int top = synEditor->processList.top;
    const CableCopy* cables = synEditor->Cables();
    const int numCables = synEditor->NumCableCopies();
    const int factor = subSteps;
    // The modules that also run in the later sub-steps, picked once per block into the list's
    // own spare array (the list cannot change while the lock is held).
    Module** const oversampled = synEditor->processList.scratch;
    int numOversampled = 0;
    for (int i = 0; i <= top; ++i)
        if (list[i]->oversampled) oversampled[numOversampled++] = list[i];
    // The first sub-step runs every module; modules with "No Oversampling" hold their outputs
    // through the others. Every module has run before the cables carry the outputs.
    auto firstSubStep = [&] {
        for (int i = 0; i <= top; ++i) list[i]->ProcessSample();
        for (int c = 0; c < numCables; ++c) std::memcpy(cables[c].in, cables[c].source, 4);
    };
    auto laterSubStep = [&] {
        for (int i = 0; i < numOversampled; ++i) oversampled[i]->ProcessSample();
        for (int c = 0; c < numCables; ++c) std::memcpy(cables[c].in, cables[c].source, 4);
    };

    // Filter state lives in locals for the block: the module calls would otherwise force it
    // through memory on every sub-step.
    const decimation::FirSplit& split = firSplit;
    const float* const kernel = firKernel;
    float* const history = firHistory;
    // The newest frame of line 0 (the write position), and the distance to line 1.
    float* frame = history + 2 * firWritePos;
    const int lineStride = 2 * split.lineCapacity;
    // What the new frames weigh, read once: the modules cannot change it.
    const float newestWeight = split.newestWeight;
    const int news = split.stepTaps;
    int newAt[decimation::kMaxRuns];
    float newWeight[decimation::kMaxRuns];
    for (int i = 0; i < news; ++i) {
        newAt[i] = 2 * split.stepTapAt[i];
        newWeight[i] = split.stepTapWeight[i];
    }
    // A new frame for the line that advances every sub-step (or, with a line per sub-step, for
    // all of them at the first).
    auto advance = [&] {
        if (frame == history) frame = history + 2 * decimation::Rewind(split, history);
        frame -= 2;
    };
    // One sub-step's output, (left, right), as a frame.
    auto store = [](float* at, float xL, float xR) {
        at[0] = xL;
        at[1] = xR;
    };
    const float f = iirCoefficient;
    float g = denormalGuard;
    float b1L = iirLeft[0], l1L = iirLeft[1], b2L = iirLeft[2], l2L = iirLeft[3];
    float b1R = iirRight[0], l1R = iirRight[1], b2R = iirRight[2], l2R = iirRight[3];
    auto iir = [&](float xL, float xR) {
        g = -g;
        l1L += f * b1L;
        b1L += f * (g + xL - l1L - b1L);
        l2L += f * b2L;
        b2L += f * (l1L - l2L - b2L);
        l1R += f * b1R;
        b1R += f * (g + xR - l1R - b1R);
        l2R += f * b2R;
        b2R += f * (l1R - l2R - b2R);
    };

    for (int s = 0; s < sampleFrames; ++s) {
        bus.sampleIndex = s;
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
        firstSubStep();
        if constexpr (kMode == Decimation::kIir) {
            iir(*l, *r);
            for (int k = 1; k < factor; ++k) {
                laterSubStep();
                iir(*l, *r);
            }
            // One bad value must not silence the output for good.
            if (!std::isfinite(b1L + l1L + b2L + l2L)) b1L = l1L = b2L = l2L = 0.f;
            if (!std::isfinite(b1R + l1R + b2R + l2R)) b1R = l1R = b2R = l2R = 0.f;
            *l = l2L;
            *r = l2R;
        } else {
            // The FIR's part over values of earlier host samples: summed here, where the newest
            // of them were stored a whole module pass ago, and overlapping the later sub-steps.
            const decimation::Pair past = decimation::PastSum2(split, kernel, frame);
            advance();
            const float x0L = *l, x0R = *r;
            store(frame, x0L, x0R);
            if constexpr (kMode == Decimation::kPolyphase) {
                // 2X and 4X: each sub-step's frame goes to its own line at the same age. Only
                // the new frames whose weights are not zeros of the kernel are added.
                float xL = x0L, xR = x0R;
                for (int k = 1; k < factor; ++k) {
                    laterSubStep();
                    xL = *l;
                    xR = *r;
                    store(frame + k * lineStride, xL, xR);
                }
                float yL = past.left, yR = past.right;
                if (newestWeight != 0.f) {
                    yL += newestWeight * xL;
                    yR += newestWeight * xR;
                }
                for (int i = 0; i < news; ++i) {
                    const float* at = frame + newAt[i];
                    yL += newWeight[i] * at[0];
                    yR += newWeight[i] * at[1];
                }
                *l = yL;
                *r = yR;
            } else {
                float xL = x0L, xR = x0R;
                for (int k = 1; k < factor; ++k) {
                    laterSubStep();
                    advance();
                    xL = *l;
                    xR = *r;
                    store(frame, xL, xR);
                }
                // The host sample's own frames: the newest from registers, the others (stored a
                // module pass or more ago) as one dot product; a few are summed in place.
                decimation::Pair recent = {newestWeight * xL, newestWeight * xR};
                if (split.earlierSteps > 4) {
                    const decimation::Pair q =
                        decimation::Dot2(split.earlierKernel, split.earlierSteps, frame + 2);
                    recent.left += q.left;
                    recent.right += q.right;
                } else {
                    for (int i = 0; i < split.earlierSteps; ++i) {
                        recent.left += split.earlierKernel[2 * i] * frame[2 + 2 * i];
                        recent.right += split.earlierKernel[2 * i] * frame[3 + 2 * i];
                    }
                }
                *l = past.left + recent.left;
                *r = past.right + recent.right;
            }
        }
    }
    firWritePos = (int)(frame - history) / 2;
    denormalGuard = g;
    iirLeft[0] = b1L;
    iirLeft[1] = l1L;
    iirLeft[2] = b2L;
    iirLeft[3] = l2L;
    iirRight[0] = b1R;
    iirRight[1] = l1R;
    iirRight[2] = b2R;
    iirRight[3] = l2R;
}

VstInt32 Kovatine::processEvents(VstEvents* events) {
    if (!events || events->numEvents <= 0 || !synEditor) return 1;
    DenormalScope denormals;
    os::ScopedLock guard(lock);
    const ModuleList& receivers = synEditor->eventList;
    for (int i = 0; i <= receivers.top; ++i)
        if (receivers[i]->processIndex != -1) receivers[i]->ProcessEvents(events);
    return 1;
}

void Kovatine::setParameter(VstInt32 index, float value) {
    if (!isParameterTag(index) || std::isnan(value)) return;
    value = value >= 0.f ? (value <= 1.f ? value : 1.f) : 0.f;
    // The lock keeps the control alive: the editor deletes modules only while holding it.
    os::ScopedLock guard(lock);
    if (!synEditor) return;
    CControl* control = synEditor->ControlForTag(index);
    if (!control) return;
    control->setValue(value);
    CView* parent = control->getParentView();
    if (parent && parent->isTypeOf("Module")) static_cast<Module*>(parent)->ValueChanged(control);
}

float Kovatine::getParameter(VstInt32 index) {
    if (!isParameterTag(index)) return 0.f;
    os::ScopedLock guard(lock);
    CControl* control = synEditor ? synEditor->ControlForTag(index) : nullptr;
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
        return reinterpret_cast<VstIntPtr>(static_cast<RackAccess*>(synEditor));
    return 0;
}
