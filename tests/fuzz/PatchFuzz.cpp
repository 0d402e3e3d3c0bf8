// libFuzzer entry for patch loading: every input is tried as a host chunk (as it comes and
// behind a preset name), and as a ".srp" file. Whatever loads must save again. Built only in a
// fuzzing build (./run fuzz).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/SynEditor.h"
#include "engine/Kovatine.h"
#include "modules/common/DelayLine.h"

namespace {

VstIntPtr VSTCALL Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

struct Instance {
    Instance() {
        char folder[] = "/tmp/kv-fuzz-XXXXXX";
        if (mkdtemp(folder)) home = folder;
        // No configuration of the user's, no display.
        setenv("HOME", home.c_str(), 1);
        unsetenv("DISPLAY");
        // Delay lines beyond a quarter of the fuzzer's memory limit are refused as a shortage,
        // as beyond half the machine in a host.
        dsp::DelayMemory::SetBudget(((size_t)512 << 20) / sizeof(float));
        file = home + "/input.srp";
        plugin = new Kovatine(Host);
        plugin->open();
        plugin->setSampleRate(48000);
        plugin->setBlockSize(64);
        plugin->resume();
    }
    std::string home, file;
    Kovatine* plugin = nullptr;
};

// After a load, what the rack holds saves as a chunk; a few blocks run it.
void Exercise(Kovatine* plugin) {
    void* data = nullptr;
    if (plugin->getChunk(&data, false) <= 0) std::abort();
    float l[64] = {}, r[64] = {}, oL[64], oR[64];
    float* in[2] = {l, r};
    float* out[2] = {oL, oR};
    for (int i = 0; i < 4; ++i) plugin->processReplacing(in, out, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Instance instance;
    Kovatine* plugin = instance.plugin;
    SynEditor* editor = plugin->Editor();
    if (size > (1u << 20)) return 0;

    std::vector<uint8_t> bytes(data, data + size);
    if (plugin->setChunk(bytes.data(), (VstInt32)bytes.size(), false)) Exercise(plugin);

    static const char kName[] = "fuzz.srp";
    std::vector<uint8_t> chunk(kName, kName + sizeof(kName));
    chunk.insert(chunk.end(), data, data + size);
    if (plugin->setChunk(chunk.data(), (VstInt32)chunk.size(), false)) Exercise(plugin);

    if (FILE* f = std::fopen(instance.file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        if (editor->LoadPatch(instance.file.c_str(), true, 0)) Exercise(plugin);
    }
    editor->messages.clear();
    return 0;
}
