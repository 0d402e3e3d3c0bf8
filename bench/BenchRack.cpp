/*
 * Provides the host callback, which answers only the version and time queries, the CopyModule
 * constructor, and BenchRack's lifetime: it opens and sizes the plug-in and acquires shared
 * resources, then closes, deletes and releases them.
 */
#include "BenchRack.h"

namespace bench {

VstIntPtr VSTCALL HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    // Built once on first call; its address is handed out, so it must outlive every call.
    static VstTimeInfo time = [] {
        VstTimeInfo t{};
        t.tempo = 120;
        t.sampleRate = 48000;
        t.flags = kVstTempoValid | kVstTransportPlaying;
        return t;
    }();
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&time);
    return 0;
}

CopyModule::CopyModule(SynEditor* editor, int n)
    : Module(CRect(0, 0, 12, 291), editor->getFrame(), nullptr, &editor->Services()) {
    listener = editor;
    for (int i = 0; i < n; ++i) inputs.push_back(AddInput(6, 20 + i, "In"));
    first = inputs.empty() ? nullptr : inputs[0];
    output = AddOutput(6, 280, "Out");
    // With zero inputs, first points at the output jack, so ProcessSample never reads through
    // null.
    if (!first) first = output;
}

BenchRack::BenchRack(float rate, int block)
    : frames(block), l(block, 0.1f), r(block, 0.2f), oL(block), oR(block) {
    plugin = new Kovatine(HostCallback);
    plugin->open();
    plugin->setSampleRate(rate);
    plugin->setBlockSize(block);
    editor = plugin->Editor();
    shared::acquire();
    in[0] = l.data();
    in[1] = r.data();
    out[0] = oL.data();
    out[1] = oR.data();
}

BenchRack::~BenchRack() {
    plugin->close();
    delete plugin;
    shared::release();
}

}  // namespace bench
