// The audio calls of the plug-in library allocate nothing. This program interposes malloc and
// its relatives, so every allocation in the process — the plug-in's included — is counted
// while a measurement is armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "editor/EditorAccess.h"
#include "tools/vsthost/plugin.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> armed{false};
std::atomic<long> allocations{0};
void Count() {
    if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    Count();
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    Count();
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    Count();
    return __libc_realloc(p, n);
}
void free(void* p) {
    if (p) Count();
    __libc_free(p);
}
void* memalign(size_t a, size_t n) {
    Count();
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    Count();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    Count();
    *out = __libc_memalign(a, n);
    return *out ? 0 : 12;
}
}

namespace {

TEST(AudioPath, ProcessAndEventsAllocateNothing) {
    vsthost::Plugin host;
    std::string error;
    ASSERT_TRUE(host.load(KOVATINE_PLUGIN_PATH, error)) << error;
    host.open();
    host.setSampleRate(48000);
    host.setBlockSize(256);
    host.resume();
    auto* rack = reinterpret_cast<RackAccess*>(
        host.vendorSpecific(kRackAccessIndex, kRackAccessValue, nullptr, 0));
    ASSERT_NE(rack, nullptr);
    int in = rack->AddModule("SA01 2 From DAW", "Dunmarrow", 0, 0);
    int out = rack->AddModule("SA02 2 DAW", "Dunmarrow", 48, 0);
    int amp = rack->AddModule("SA05 2 DAW 12db Amplifier", "Dunmarrow", 96, 0);
    int clock = rack->AddModule("SA04 Tempo From DAW", "Dunmarrow", 144, 0);
    ASSERT_TRUE(rack->ConnectJacks(in, 1, out, 1, 1));
    ASSERT_TRUE(rack->ConnectJacks(clock, 1, amp, 1, 1));
    ASSERT_TRUE(rack->ConnectJacks(in, 0, amp, 0, 1));

    AEffect* e = host.effect();
    std::vector<float> l(256, 0.25f), r(256, -0.25f), oL(256), oR(256);
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {oL.data(), oR.data()};
    // A note on and off, and two moves of a controller that a knob learns in the first block.
    VstMidiEvent notes[4] = {};
    const char status[4] = {(char)0x90, (char)0x80, (char)0xb3, (char)0xb3};
    for (int i = 0; i < 4; ++i) {
        notes[i].type = kVstMidiType;
        notes[i].byteSize = sizeof(VstMidiEvent);
        notes[i].deltaFrames = 10 * i;
        notes[i].midiData[0] = status[i];
        notes[i].midiData[1] = 60;
        notes[i].midiData[2] = (char)(100 - 20 * i);
    }
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[4];
    } block = {4,
               0,
               {reinterpret_cast<VstEvent*>(&notes[0]), reinterpret_cast<VstEvent*>(&notes[1]),
                reinterpret_cast<VstEvent*>(&notes[2]), reinterpret_cast<VstEvent*>(&notes[3])}};
    auto* editor = reinterpret_cast<EditorAccess*>(
        host.vendorSpecific(kRackAccessIndex, kEditorAccessValue, nullptr, 0));
    ASSERT_NE(editor, nullptr);
    int knob = 0;
    while (knob < rack->NumControls(amp) && !editor->KnobMenuEntries(amp, knob)) ++knob;
    ASSERT_TRUE(editor->PickKnobMenuEntry(amp, knob, "MIDI Learn"));

    // The counter sees allocations made inside the plug-in library.
    armed = true;
    int extra = rack->AddModule("SA11 Audio/CV From DAW", "Dunmarrow", 192, 0);
    armed = false;
    ASSERT_GE(extra, 0);
    EXPECT_GT(allocations.load(), 0);

    // Warm up once, then measure many blocks, with odd sizes beyond the announced one.
    e->processReplacing(e, ins, outs, 256);
    allocations = 0;
    armed = true;
    for (int i = 0; i < 200; ++i) {
        e->dispatcher(e, effProcessEvents, 0, 0, &block, 0);
        e->processReplacing(e, ins, outs, 1 + (i * 37) % 256);
    }
    armed = false;
    EXPECT_EQ(allocations.load(), 0);
    // The rack really ran: the output carries the input, and the knob learned its controller.
    EXPECT_NE(oL[5], 0.f);
    EXPECT_NE(std::string(editor->KnobMenuEntries(amp, knob)).find("(CC 60 / Ch 4)"),
              std::string::npos);

    // Oversampled, with each way of decimating (a line per sub-step, one line, folded, more
    // sub-steps than taps so the lines move back to their tops, the IIR).
    struct {
        int factor, filter;
    } settings[] = {{2, 1}, {4, 1}, {16, 1}, {8, 2}, {256, 3}, {4, 0}};
    for (const auto& s : settings) {
        ASSERT_TRUE(rack->SetOversampling(s.factor, s.filter));
        e->processReplacing(e, ins, outs, 256);
        allocations = 0;
        armed = true;
        for (int i = 0; i < 40; ++i) {
            e->dispatcher(e, effProcessEvents, 0, 0, &block, 0);
            e->processReplacing(e, ins, outs, 1 + (i * 37) % 256);
        }
        armed = false;
        EXPECT_EQ(allocations.load(), 0) << s.factor << "X, filter " << s.filter;
    }
    EXPECT_FALSE(rack->SetOversampling(3, 1));
    EXPECT_FALSE(rack->SetOversampling(2, 20));
}

}  // namespace
