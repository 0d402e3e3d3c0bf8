// The renderer's Standard MIDI File reader, on files written here byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MidiWriter.h"
#include "tools/midi/MidiFile.h"

namespace {

using midiwriter::Bytes;
using midiwriter::File;
using midiwriter::Track;

midifile::Song Read(const Bytes& f, double fallback = 120) {
    midifile::Song s;
    std::string error;
    EXPECT_TRUE(midifile::Read(f.data(), f.size(), fallback, s, error)) << error;
    return s;
}

// Format 1: a tempo track and two note tracks, merged in time order through the tempo map.
TEST(MidiFile, TracksMergeThroughTheTempoMap) {
    Track tempo;
    tempo.Tempo(0, 120).Tempo(960, 60).End();  // 120 BPM for two beats, then 60
    Track a;
    a.At(0, {0x90, 60, 100}).At(480, {0x80, 60, 0}).At(960, {0x90, 62, 90}).End(480);
    Track b;
    // Running status, a program change (one data byte), and a system exclusive message.
    b.At(240, {0x91, 64, 80}).At(0, {65, 81}).At(0, {0xc1, 5}).At(10, {0xf0, 2, 0x7e, 0xf7});
    b.At(230, {0xb1, 7, 99}).End();
    midifile::Song s = Read(File(1, 480, {tempo, a, b}));
    EXPECT_EQ(s.format, 1);
    EXPECT_EQ(s.tracks, 3);
    struct Expect {
        double seconds;
        uint8_t status, d1;
    } expected[] = {{0.0, 0x90, 60}, {0.25, 0x91, 64}, {0.25, 0x91, 65}, {0.25, 0xc1, 5},
                    {0.5, 0x80, 60}, {0.5, 0xb1, 7},   {2.0, 0x90, 62}};
    ASSERT_EQ(s.events.size(), std::size(expected));
    for (size_t i = 0; i < s.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(s.events[i].seconds, expected[i].seconds);
        EXPECT_EQ(s.events[i].bytes[0], expected[i].status);
        EXPECT_EQ(s.events[i].bytes[1], expected[i].d1);
    }
    EXPECT_EQ(s.events[3].size, 2);
    EXPECT_EQ(s.events[6].bytes[2], 90);
    // Track a ends 480 ticks after its last note, in the 60 BPM part.
    EXPECT_DOUBLE_EQ(s.length, 3.0);
    EXPECT_DOUBLE_EQ(s.TempoAt(0.99), 120);
    EXPECT_DOUBLE_EQ(s.TempoAt(1.0), 60);
    EXPECT_DOUBLE_EQ(s.QuarterNotesAt(1.0), 2.0);
    EXPECT_DOUBLE_EQ(s.QuarterNotesAt(2.0), 3.0);
}

// Without tempo events the fallback tempo times the file; SMPTE time ignores tempo altogether.
TEST(MidiFile, FallbackTempoAndSmpteTime) {
    Track t;
    t.At(0, {0x90, 60, 1}).At(96, {0x80, 60, 0}).End();
    midifile::Song s = Read(File(0, 96, {t}), 90);
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_DOUBLE_EQ(s.events[1].seconds, 60.0 / 90);
    EXPECT_TRUE(s.tempos.empty());
    EXPECT_DOUBLE_EQ(s.TempoAt(5), 90);
    EXPECT_DOUBLE_EQ(s.QuarterNotesAt(2), 3);

    // 25 frames per second, 40 ticks per frame: 1000 ticks per second.
    Track smpte;
    smpte.Tempo(0, 240).At(250, {0x90, 60, 1}).End();
    s = Read(File(0, (uint16_t)((uint8_t)-25 << 8 | 40), {smpte}));
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_DOUBLE_EQ(s.events[0].seconds, 0.25);
    EXPECT_DOUBLE_EQ(s.TempoAt(1), 240);
}

// Damaged files are errors with a reason, at every length and with every kind of damage.
TEST(MidiFile, DamagedFilesFailCleanly) {
    Track tempo;
    tempo.Tempo(0, 100).End();
    Track notes;
    notes.At(0, {0x90, 60, 100}).At(0, {61, 100}).At(100, {0xf0, 3, 1, 2, 0xf7});
    notes.At(0, {0xff, 0x01, 0x02, 'h', 'i'}).At(50, {0x80, 60, 0}).End();
    Bytes good = File(1, 96, {tempo, notes});
    Read(good);
    for (size_t n = 0; n < good.size(); ++n) {
        midifile::Song s;
        std::string error;
        if (!midifile::Read(good.data(), n, 120, s, error)) {
            EXPECT_FALSE(error.empty()) << n;
        }
    }
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"no header", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"format 2", File(2, 96, {notes})},
        {"division 0", File(0, 0, {notes})},
        {"no track", File(1, 96, {})},
        {"data before any status", File(0, 96, {Track().At(0, {60, 100}).End()})},
        {"data byte above 127", File(0, 96, {Track().At(0, {0x90, 200, 1}).End()})},
        {"delta time of five bytes",
         File(0, 96, {Track{{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1}}})},
        {"tempo of zero", File(0, 96, {Track().At(0, {0xff, 0x51, 3, 0, 0, 0}).End()})},
        {"tempo of two bytes", File(0, 96, {Track().At(0, {0xff, 0x51, 2, 1, 1}).End()})},
        {"meta longer than the track", File(0, 96, {Track().At(0, {0xff, 0x01, 0x7f, 'a'})})},
        {"system exclusive longer than the track", File(0, 96, {Track().At(0, {0xf0, 0x7f, 1})})},
        {"status F1", File(0, 96, {Track().At(0, {0xf1, 1}).End()})},
    };
    for (const Case& c : cases) {
        midifile::Song s;
        std::string error;
        EXPECT_FALSE(midifile::Read(c.file.data(), c.file.size(), 120, s, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // A chunk that claims more bytes than the file has.
    Bytes longer = good;
    longer[18] = 0x7f;
    midifile::Song s;
    std::string error;
    EXPECT_FALSE(midifile::Read(longer.data(), longer.size(), 120, s, error));
}

}  // namespace
