// The modulators, amplifiers, mixers, effects, clock, logic and CV tools: what each costs per
// sample at 48 kHz, with its inputs fed moving signals and its outputs cabled, engine call and
// cable copies included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "BenchRack.h"
#include "framework/ModuleControls.h"

namespace {

// Moving test signals: a triangle, a gate and a clock of different periods.
class SignalSource : public Module {
public:
    // Values used by ModuleCase::inputs; Out maps every value other than kTriangle and kGate to
    // the clock, so BM_Modulator routes kMidi to a MidiSignal instead of calling Out.
    enum Signal { kNone = 0, kTriangle, kGate, kClock, kMidi };
    explicit SignalSource(SynEditor* editor)
        : Module(CRect(0, 0, 12, 291), editor->getFrame(), nullptr, &editor->Services()) {
        listener = editor;
        triangle = AddOutput(6, 40, "Tri");
        gate = AddOutput(6, 80, "Gate");
        clock = AddOutput(6, 120, "Clock");
    }
    void ProcessSample() override {
        // The counter runs 0 to 47999 and wraps to 0; 48000 is a multiple of both 2400 and 480, so
        // the gate and clock keep their periods across the wrap.
        n = n + 1 < 48000 ? n + 1 : 0;
        const int t = n % 4801;
        // A triangle of period 4801 samples between -1 and 1: t = 0 gives -1, t = 1200 gives 0, t
        // = 2400 gives 1, t = 4800 gives -1 again.
        triangle->out = t < 2400 ? t / 1200.f - 1.f : 3.f - t / 1200.f;
        // Gate of period 2400 samples, high for the first 1200.
        gate->out = n % 2400 < 1200 ? 1.f : 0.f;
        // Clock: a one-sample pulse every 480 samples, 100 per second at 48 kHz.
        clock->out = n % 480 == 0 ? 1.f : 0.f;
    }
    PatchPoint* Out(int signal) {
        // Returns the same jack for every copy, so one source fans out to all the modules under
        // test.
        return signal == kTriangle ? triangle : signal == kGate ? gate : clock;
    }
    PatchPoint* triangle;
    PatchPoint* gate;
    PatchPoint* clock;
    // Sample counter shared by all three outputs, so they stay in step with each other.
    int n = 0;
};

// A MIDI link for the MIDI modules: a note every 240 samples, released 120 samples later,
// walking up four octaves; nothing in between.
class MidiSignal : public Module {
public:
    // Has only a MIDI output, which BM_Modulator cables to each copy's kMidi inputs.
    explicit MidiSignal(SynEditor* editor)
        : Module(CRect(0, 0, 12, 291), editor->getFrame(), nullptr, &editor->Services()) {
        listener = editor;
        midi = AddMidiOutput(6, 40, "MIDI");
    }
    void ProcessSample() override {
        n = n + 1 < 48000 ? n + 1 : 0;
        // Steps one semitone per 240 samples from 36 through 83, then back to 36: n = 479 gives
        // 37, n = 11520 gives 36 + 48 % 48 = 36. The note-off at n % 240 == 120 computes the same
        // note as its note-on.
        const uint8_t note = (uint8_t)(36 + n / 240 % 48);
        if (n % 240 == 0)
            WriteMidi(midi->out, 0x90, note, 100);
        else if (n % 240 == 120)
            WriteMidi(midi->out, 0x80, note, 0);
        else
            WriteMidi(midi->out, 0);
    }
    PatchPoint* midi;
    // Separate from SignalSource's counter; both start at 0 and wrap at 48000.
    int n = 0;
};

// One benchmark case: the registered module name to create, the inputs to cable from the test
// signals, and the saved controls to set after cabling.
struct ModuleCase {
    const char* label;
    const char* name;
    std::vector<std::pair<int, int>> inputs;      // jack number, signal
    std::vector<std::pair<int, float>> controls;  // saved-control index, value
};

using S = SignalSource;
// Each entry's index is the argument BM_Modulator reads, and the DenseRange below covers every
// entry, so inserting a case renumbers those after it; an entry with no inputs, like S709, runs
// with only its outputs cabled.
const ModuleCase kCases[] = {
    {"S515 clocked, quantised",
     "S515 VCLFO",
     {{0, S::kClock}, {1, S::kTriangle}, {2, S::kTriangle}, {3, S::kGate}},
     {{2, 0.3f}, {3, 0.75f}}},
    {"S515 free", "S515 VCLFO", {{1, S::kTriangle}}, {{3, 0.35f}}},
    {"S516 free", "S516 R-S&H", {{4, S::kTriangle}, {6, S::kTriangle}}, {{0, 0.9f}}},
    {"S516 clocked", "S516 R-S&H", {{3, S::kClock}, {6, S::kTriangle}}, {}},
    {"S525 LFO+RTZ",
     "S525 VC Envelope Generator/LFO",
     {{0, S::kTriangle},
      {1, S::kTriangle},
      {2, S::kTriangle},
      {3, S::kTriangle},
      {4, S::kGate},
      {5, S::kClock}},
     {{0, 0.5f},
      {1, 0.5f},
      {2, 0.5f},
      {3, 0.5f},
      {6, 0.5f},
      {8, 0.3f},
      {27, 1},
      {28, 1},
      {29, 1},
      {31, 0},
      {32, 0}}},
    {"S400",
     "S400 Dual VCA",
     {{0, S::kTriangle}, {1, S::kTriangle}, {3, S::kTriangle}, {4, S::kGate}},
     {}},
    {"S401",
     "S401 Multi db VCA/Attenuator",
     {{0, S::kTriangle}, {1, S::kTriangle}, {3, S::kTriangle}},
     {{5, 1.f}}},
    {"S102",
     "S102 Unity Mixer",
     {{0, S::kTriangle}, {1, S::kGate}, {2, S::kTriangle}, {3, S::kClock}},
     {}},
    {"S110",
     "S110 Dual VC Panner",
     {{0, S::kTriangle}, {1, S::kTriangle}, {2, S::kGate}, {3, S::kTriangle}},
     {{1, 0.5f}, {3, 0.5f}}},
    {"S116",
     "S116 VC Cross Fader",
     {{0, S::kTriangle}, {1, S::kGate}, {2, S::kClock}, {3, S::kTriangle}},
     {{1, 0.5f}}},
    {"S602", "S602 VC Delay", {{0, S::kTriangle}}, {}},
    {"S602 CV",
     "S602 VC Delay",
     {{0, S::kTriangle}, {1, S::kTriangle}, {2, S::kTriangle}},
     {{1, 0.5f}}},
    {"S602 clock", "S602 VC Delay", {{0, S::kTriangle}, {3, S::kClock}}, {}},
    {"S605", "S605 RM/AM", {{0, S::kTriangle}, {1, S::kTriangle}}, {}},
    {"S606 CV",
     "S606 VC Ring Modulator",
     {{1, S::kTriangle}, {2, S::kGate}, {3, S::kTriangle}, {4, S::kTriangle}},
     {{1, 0.5f}, {3, 0.5f}}},
    {"S607 soft", "S607 Aliasing Waveshaper", {{1, S::kTriangle}}, {{1, 0.2f}}},
    {"S607 hard, CV",
     "S607 Aliasing Waveshaper",
     {{1, S::kTriangle}, {2, S::kTriangle}, {3, S::kGate}, {4, S::kTriangle}},
     {{9, 1}}},
    {"S609", "S609 VC Bit Crusher", {{0, S::kTriangle}}, {{0, 0.5f}}},
    {"S609 CV",
     "S609 VC Bit Crusher",
     {{0, S::kTriangle}, {1, S::kTriangle}, {2, S::kGate}, {3, S::kTriangle}},
     {{1, 0.5f}, {3, 0.5f}}},
    {"S616 12 lines", "S616 Stereo Reverb", {{0, S::kTriangle}, {3, S::kTriangle}}, {}},
    {"S616 20 lines, short, CV",
     "S616 Stereo Reverb",
     {{0, S::kTriangle}, {1, S::kTriangle}, {2, S::kGate}, {3, S::kTriangle}},
     {{1, 0.3f}, {7, 1.f}, {14, 0.5f}}},
    {"S612 2 lines", "S612 Octet Chorus", {{0, S::kTriangle}}, {}},
    {"S612 8 lines, CV",
     "S612 Octet Chorus",
     {{0, S::kTriangle}, {1, S::kTriangle}, {2, S::kTriangle}, {3, S::kGate}, {4, S::kTriangle}},
     {{0, 0.5f}, {1, 0.5f}, {7, 1}}},
    {"S620", "S620 Frequency Shifter", {{0, S::kTriangle}}, {{1, 0.3f}, {4, 0.7f}}},
    {"S620 CV",
     "S620 Frequency Shifter",
     {{0, S::kTriangle}, {1, S::kTriangle}, {2, S::kTriangle}, {3, S::kTriangle}},
     {{0, 0.3f}, {1, 0.3f}, {3, 0.5f}, {4, 0.7f}}},
    {"S626", "S626 Dual Band Phaser", {{0, S::kTriangle}, {4, S::kTriangle}}, {}},
    {"S626 CV",
     "S626 Dual Band Phaser",
     {{0, S::kTriangle},
      {1, S::kTriangle},
      {2, S::kTriangle},
      {3, S::kTriangle},
      {4, S::kTriangle},
      {5, S::kTriangle},
      {6, S::kTriangle},
      {7, S::kTriangle}},
     {{3, 0.5f}, {8, 0.5f}}},
    {"S626 0 stages", "S626 Dual Band Phaser", {{0, S::kTriangle}}, {{13, 0}, {14, 0}}},
    {"S626 10 + 10 stages", "S626 Dual Band Phaser", {{0, S::kTriangle}}, {{13, 1}, {14, 1}}},
    {"S703 n = 3", "S703 Clock Divider", {{0, S::kClock}}, {{1, 0.5f}}},
    {"SC03", "SC03 Logic Tools", {{3, S::kGate}, {8, S::kClock}, {10, S::kTriangle}}, {}},
    {"S702", "S702 Reset Clock Divider", {{0, S::kClock}, {1, S::kGate}}, {}},
    {"S704", "S704 Dual Gate to Trigger Converter", {{0, S::kGate}, {2, S::kClock}}, {}},
    {"S705 time", "S705 Gate Length Processor", {{0, S::kTriangle}, {1, S::kClock}}, {}},
    {"S709", "S709 Manual Trigger/Gate", {}, {}},
    {"S713 div, mult, swing, rotate CV",
     "S713 Swing/Rotate Clock Divider/Multiplier",
     {{0, S::kClock}, {2, S::kTriangle}},
     {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {5, 0.3f}, {6, 0.3f}, {17, 1}, {18, 1}}},
    {"SB11 8x2 ping-pong, unquantised",
     "SB11 CV Sequencer",
     {{5, S::kClock}, {7, S::kTriangle}},
     {{1, 0.3f}, {2, 0.6f}, {9, 0.9f}, {43, 1}, {44, 0.5f}, {45, 1}}},
    {"SB12 4x4 ratchets, swing",
     "SB12 Ratcheting Trigger Sequencer",
     {{5, S::kClock}},
     {{0, 0.4f}, {5, 1}, {10, 0.3f}, {15, 0.7f}, {42, 1}, {44, 1}, {45, 0.25f}}},
    {"S806", "S806 VC Sequential Switch", {{0, S::kClock}, {5, S::kTriangle}}, {}},
    {"S902 LFO in", "S902 EG/LFO Level Converter", {{1, S::kTriangle}}, {}},
    {"S903",
     "S903 Dual Offset Generator",
     {{0, S::kTriangle}, {2, S::kGate}},
     {{0, 0.7f}, {1, 0.2f}}},
    {"S904 CV", "S904 VC Attenuator/Inverter", {{0, S::kTriangle}, {1, S::kGate}}, {{0, 0.8f}}},
    {"S905 time", "S905 Slew Limiter", {{0, S::kTriangle}, {2, S::kGate}}, {{0, 0.05f}, {1, 0}}},
    {"S905 rate", "S905 Slew Limiter", {{0, S::kTriangle}, {2, S::kGate}}, {{0, 0.9f}}},
    {"S906", "S906 Envelope Follower", {{4, S::kTriangle}}, {}},
    {"S910",
     "S910 Unary Tools",
     {{3, S::kTriangle}, {4, S::kTriangle}, {5, S::kTriangle}, {6, S::kTriangle}, {7, S::kGate}},
     {}},
    {"S911", "S911 Binary Tools", {{5, S::kTriangle}, {6, S::kGate}}, {}},
    {"S913", "S913 Pitch Transpose", {{0, S::kTriangle}, {2, S::kTriangle}}, {{10, 1}, {12, 0}}},
    {"S914 free", "S914 Tunable Quantizer", {{0, S::kTriangle}}, {{13, 1}, {15, 1}}},
    {"S914 triggered",
     "S914 Tunable Quantizer",
     {{0, S::kTriangle}, {2, S::kGate}},
     {{13, 1}, {15, 1}}},
    {"S921",
     "S921 Quad Mixing Polarizer",
     {{0, S::kTriangle}, {1, S::kTriangle}, {3, S::kGate}},
     {{0, 0.8f}, {2, 0.3f}}},
    {"SE01 7 samples", "SE01 Sample Delay", {{0, S::kTriangle}}, {{4, 7}}},
    {"SE06 tables",
     "SE06 Hardware Tuner",
     {{2, S::kTriangle}, {3, S::kTriangle}, {4, S::kTriangle}},
     {}},
    {"SE06 step 1",
     "SE06 Hardware Tuner",
     {{2, S::kTriangle}, {3, S::kTriangle}, {4, S::kTriangle}},
     {{11, 1}, {5, 1}}},
    {"SE10 DC", "SE10 Dual Volt Meter", {{0, S::kTriangle}, {2, S::kGate}}, {{6, 1}}},
    {"SE10 AC",
     "SE10 Dual Volt Meter",
     {{0, S::kTriangle}, {2, S::kGate}},
     {{4, 1}, {5, 1}, {6, 1}}},
    {"SA06", "SA06 MIDI To DAW", {{0, S::kMidi}}, {}},
    {"SD05 8 voices", "SD05 MIDI Poly Chainer", {{0, S::kMidi}}, {}},
};

// `copies` instances of the module, all fed from one source and cabled to sinks.
void BM_Modulator(benchmark::State& state) {
    // The argument is an index into kCases, kept in bounds by the DenseRange registration.
    const ModuleCase& c = kCases[state.range(0)];
    // The per-module figure divides by frames times copies: with the default 512-frame block, 4096
    // module-samples per iteration.
    const int copies = 8;
    state.SetLabel(c.label);
    bench::BenchRack rack;
    SynEditor* e = rack.editor;
    auto* source = rack.Insert(new SignalSource(e));
    MidiSignal* midi = nullptr;
    // A MidiSignal is inserted only when some input asks for kMidi, and at most once; otherwise
    // midi stays null and is never read.
    for (auto [jack, signal] : c.inputs)
        if (signal == S::kMidi && !midi) midi = rack.Insert(new MidiSignal(e));
    for (int k = 0; k < copies; ++k) {
        // Created by name, then inserted through BenchRack::Insert like the helper modules.
        Module* m = e->Model().CreateModule(c.name, "Dunmarrow");
        rack.Insert(m);
        // First pass counts output jacks; JackOf returning null past the last jack ends both
        // loops.
        int outputs = 0;
        for (int j = 0; PatchPoint* jack = RackModel::JackOf(m, j); ++j)
            outputs += jack->kind == PatchPoint::kOutput;
        // At least nine sink inputs, and one per output beyond that, so every output gets its own
        // sink input: a module with three outputs gets nine, six left uncabled.
        auto* sink = rack.Insert(new bench::CopyModule(e, std::max(outputs, 9)));
        int sunk = 0;
        // Outputs are cabled in panel order to consecutive sink inputs, sunk counting up from 0.
        for (int j = 0; PatchPoint* jack = RackModel::JackOf(m, j); ++j)
            if (jack->kind == PatchPoint::kOutput)
                e->Model().Connect(jack, sink->inputs[sunk++], 1);
        // Jack numbers in the case are panel-order indices; kMidi inputs take the MIDI link, every
        // other signal the matching SignalSource output.
        for (auto [jack, signal] : c.inputs)
            e->Model().Connect(signal == S::kMidi ? midi->midi : source->Out(signal),
                               RackModel::JackOf(m, jack), 1);
        // Each copy gets the same control values, applied after its cables are made.
        for (auto [index, value] : c.controls) bench::SetControl(m, index, value);
    }
    // Only the block call is timed; creating modules and cables above happens before timing
    // starts.
    for (auto _ : state) rack.Block();
    state.counters["ns_per_module_sample"] = bench::PerUnit(state, rack.frames * copies);
}
// One run per case, arguments 0 through the last index of kCases.
BENCHMARK(BM_Modulator)->DenseRange(0, (int)(sizeof(kCases) / sizeof(kCases[0])) - 1);

// The source and sinks around modules that do nothing: the share of the figures above that is
// the test setup's, not the modules'.
void BM_ModulatorBaseline(benchmark::State& state) {
    // The same eight copies as BM_Modulator, so the two per-module figures use the same divisor.
    const int copies = 8;
    bench::BenchRack rack;
    SynEditor* e = rack.editor;
    auto* source = rack.Insert(new SignalSource(e));
    for (int k = 0; k < copies; ++k) {
        // A four-input CopyModule stands in for the module: every input is cabled, but it only
        // copies input 0 to its output.
        auto* idle = rack.Insert(new bench::CopyModule(e, 4));
        // Eight-input sink of which only input 0 is cabled.
        auto* sink = rack.Insert(new bench::CopyModule(e, 8));
        for (int i = 0; i < 4; ++i) e->Model().Connect(source->triangle, idle->inputs[i], 1);
        e->Model().Connect(idle->output, sink->inputs[0], 1);
    }
    for (auto _ : state) rack.Block();
    state.counters["ns_per_module_sample"] = bench::PerUnit(state, rack.frames * copies);
}
BENCHMARK(BM_ModulatorBaseline);

}  // namespace
