// Hosts load and unload a plug-in library many times in one process (scans, sessions): what a
// cycle leaves allocated must not add up.
#include <gtest/gtest.h>
#include <malloc.h>

#include "Validation.h"

using namespace validation;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif

// Bytes the process's allocator has handed out and not had back.
size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// One host session: load, open, play a preset, save it, close and unload.
void Cycle(const Subject& s) {
    vsthost::Plugin host;
    std::string error;
    ASSERT_TRUE(Start(host, 48000, 256, error)) << error;
    ASSERT_EQ(host.setChunk(s.chunk.data(), s.chunk.size(), false), 1);
    host.processEvents(Chord(true));
    Bad bad;
    Render(host, 2048, 256, bad);
    ASSERT_FALSE(host.getChunk(false).empty());
    host.unload();
}

TEST(Unload, HundredCyclesLeaveTheHeapAsTheyFoundIt) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
    const Subject& s = Subjects().front();
    // The first cycles fill what the process keeps for good (the loader's and the C
    // library's tables).
    for (int i = 0; i < 5; ++i) Cycle(s);
    const size_t before = HeapInUse();
    for (int i = 0; i < 100; ++i) Cycle(s);
    const long long grown = (long long)HeapInUse() - (long long)before;
    RecordProperty("heap_growth_bytes", std::to_string(grown));
    std::printf("heap grew by %lld bytes over 100 cycles\n", grown);
    EXPECT_LT(grown, 32 * 1024);
}

}  // namespace
