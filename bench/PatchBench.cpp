// Whole patches through the plug-in: a voice into every effect module, while it plays and once
// its tail has died away. Silence must not cost more than sound (no denormal slowdown).
#include "BenchRack.h"

namespace {

// Arg 0: a held note; arg 1: the note released and ten seconds of tail run first.
void BM_EveryEffect(benchmark::State& state) {
    bench::BenchRack rack;
    if (!rack.editor->LoadPresetFile(KOVATINE_EVERY_EFFECT)) {
        state.SkipWithError("cannot load " KOVATINE_EVERY_EFFECT);
        return;
    }
    std::fill(rack.l.begin(), rack.l.end(), 0.f);
    std::fill(rack.r.begin(), rack.r.end(), 0.f);
    auto send = [&](unsigned char status, unsigned char velocity) {
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.byteSize = sizeof(VstMidiEvent);
        note.midiData[0] = (char)status;
        note.midiData[1] = 48;
        note.midiData[2] = (char)velocity;
        struct {
            VstInt32 numEvents;
            VstIntPtr reserved;
            VstEvent* events[1];
        } list{1, 0, {reinterpret_cast<VstEvent*>(&note)}};
        rack.plugin->processEvents(reinterpret_cast<VstEvents*>(&list));
    };
    send(0x90, 110);
    for (int i = 0; i < 100; ++i) rack.Block();
    if (state.range(0) == 1) {
        send(0x80, 0);
        for (int i = 0; i < 10 * 48000 / rack.frames; ++i) rack.Block();
    }
    for (auto _ : state) rack.Block();
    state.counters["ns_per_sample"] = bench::PerUnit(state, rack.frames);
    state.counters["realtime_factor"] = bench::RealtimeFactor(state, rack.frames);
}
BENCHMARK(BM_EveryEffect)->ArgName("tail")->Arg(0)->Arg(1);

}  // namespace
