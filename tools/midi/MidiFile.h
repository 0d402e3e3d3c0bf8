// A small Standard MIDI File reader (formats 0 and 1): the channel messages of every track in
// time order, in seconds through the file's tempo map, and that tempo map for a host transport.
// Every length and count is checked against the bytes that remain, so a damaged file is an
// error, never a crash.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace midifile {

struct Event {
    double seconds = 0;
    uint64_t tick = 0;
    uint8_t bytes[3] = {0, 0, 0};
    int size = 0;  // 2 or 3
    int track = 0;
};

// The tempo from a moment on.
struct TempoChange {
    double seconds = 0;
    double bpm = 120;
};

struct Song {
    int format = 0;
    int tracks = 0;
    int division = 0;  // ticks per quarter note; for SMPTE time the raw (negative) word
    std::vector<Event> events;
    std::vector<TempoChange> tempos;  // empty when the file sets no tempo
    double length = 0;                // seconds up to the last event or end of track
    double fallbackBpm = 120;         // in force where the file sets no tempo

    double TempoAt(double seconds) const {
        double bpm = fallbackBpm;
        for (const TempoChange& t : tempos) {
            if (t.seconds > seconds) break;
            bpm = t.bpm;
        }
        return bpm;
    }

    // Quarter notes from the start to a moment, through the tempo changes on the way.
    double QuarterNotesAt(double seconds) const {
        double quarters = 0, from = 0, bpm = fallbackBpm;
        for (const TempoChange& t : tempos) {
            if (t.seconds >= seconds) break;
            quarters += (t.seconds - from) * bpm / 60.0;
            from = t.seconds;
            bpm = t.bpm;
        }
        return quarters + (seconds - from) * bpm / 60.0;
    }
};

namespace detail {

class Cursor {
public:
    Cursor(const uint8_t* p, size_t n) : p(p), end(p + n) {}
    size_t Left() const { return (size_t)(end - p); }
    bool Byte(uint8_t& b) {
        if (p >= end) return false;
        b = *p++;
        return true;
    }
    bool Peek(uint8_t& b) const {
        if (p >= end) return false;
        b = *p;
        return true;
    }
    bool Skip(size_t n) {
        if (n > Left()) return false;
        p += n;
        return true;
    }
    bool Be(int bytes, uint32_t& v) {
        if (Left() < (size_t)bytes) return false;
        v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | *p++;
        return true;
    }
    // A variable-length quantity: at most four bytes, 28 bits.
    bool Vlq(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!Byte(b)) return false;
            v = v << 7 | (b & 0x7f);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    const uint8_t* Here() const { return p; }

private:
    const uint8_t* p;
    const uint8_t* end;
};

struct Tempo {
    uint64_t tick;
    uint32_t microsPerQuarter;
    int track;
    size_t order;
};

inline bool Fail(std::string& error, const std::string& what) {
    error = what;
    return false;
}

inline bool ReadTrack(Cursor c, int track, std::vector<Event>& events, std::vector<Tempo>& tempos,
                      uint64_t& lastTick, std::string& error) {
    const std::string where = "track " + std::to_string(track + 1) + ": ";
    uint64_t tick = 0;
    uint8_t running = 0;
    while (c.Left() > 0) {
        uint32_t delta;
        if (!c.Vlq(delta)) return Fail(error, where + "a delta time is damaged");
        tick += delta;
        uint8_t status;
        if (!c.Peek(status)) return Fail(error, where + "an event is cut off");
        if (status & 0x80) {
            c.Byte(status);
        } else if (running) {
            status = running;
        } else {
            return Fail(error, where + "data without a status byte");
        }
        if (status < 0xf0) {
            running = status;
            Event e;
            e.tick = tick;
            e.track = track;
            e.bytes[0] = status;
            e.size = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 2 : 3;
            for (int i = 1; i < e.size; ++i)
                if (!c.Byte(e.bytes[i]) || (e.bytes[i] & 0x80))
                    return Fail(error, where + "a channel message is damaged");
            events.push_back(e);
        } else if (status == 0xf0 || status == 0xf7) {
            running = 0;
            uint32_t length;
            if (!c.Vlq(length) || !c.Skip(length))
                return Fail(error, where + "a system exclusive message is cut off");
        } else if (status == 0xff) {
            running = 0;
            uint8_t type;
            uint32_t length;
            if (!c.Byte(type) || !c.Vlq(length) || length > c.Left())
                return Fail(error, where + "a meta event is cut off");
            const uint8_t* data = c.Here();
            c.Skip(length);
            if (type == 0x51) {
                if (length != 3) return Fail(error, where + "a tempo event is damaged");
                uint32_t micros = (uint32_t)data[0] << 16 | (uint32_t)data[1] << 8 | data[2];
                if (micros == 0) return Fail(error, where + "a tempo of zero");
                tempos.push_back({tick, micros, track, tempos.size()});
            } else if (type == 0x2f) {
                break;
            }
        } else {
            return Fail(error, where + "an unknown status byte");
        }
    }
    lastTick = std::max(lastTick, tick);
    return true;
}

}  // namespace detail

// Reads a whole file held in memory. `fallbackBpm` is the tempo wherever the file sets none.
inline bool Read(const uint8_t* data, size_t size, double fallbackBpm, Song& song,
                 std::string& error) {
    using namespace detail;
    song = Song{};
    song.fallbackBpm = fallbackBpm > 0 ? fallbackBpm : 120;
    Cursor c(data, data ? size : 0);
    uint32_t id, length, format, tracks, division;
    if (!c.Be(4, id) || id != 0x4d546864 || !c.Be(4, length) || length < 6 || !c.Be(2, format) ||
        !c.Be(2, tracks) || !c.Be(2, division) || !c.Skip(length - 6))
        return Fail(error, "not a Standard MIDI File (no proper MThd header)");
    if (format > 1)
        return Fail(error, "MIDI file format " + std::to_string(format) +
                               " is not supported (only 0 and 1)");
    if (division == 0) return Fail(error, "the MIDI file's time division is 0");
    song.format = (int)format;
    song.division = (division & 0x8000) ? (int)(int16_t)division : (int)division;

    std::vector<Event> events;
    std::vector<Tempo> tempos;
    uint64_t lastTick = 0;
    int track = 0;
    while (c.Left() > 0) {
        uint32_t chunk, chunkLength;
        if (!c.Be(4, chunk) || !c.Be(4, chunkLength) || chunkLength > c.Left())
            return Fail(error, "a chunk of the MIDI file is cut off");
        if (chunk == 0x4d54726b) {
            if (!ReadTrack(Cursor(c.Here(), chunkLength), track, events, tempos, lastTick, error))
                return false;
            ++track;
        }
        c.Skip(chunkLength);
    }
    if (track == 0) return Fail(error, "the MIDI file has no track");
    song.tracks = track;

    // Ticks to seconds: through the tempo map with ticks per quarter note, at a fixed rate with
    // SMPTE time.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    double ticksPerSecond = 0;
    if (song.division < 0) {
        int fps = -(song.division >> 8);
        int perFrame = song.division & 0xff;
        ticksPerSecond = (fps == 29 ? 29.97 : fps) * perFrame;
        if (!(ticksPerSecond > 0)) return Fail(error, "the MIDI file's SMPTE division is damaged");
    }
    // Segments of constant tempo: the tick where each starts, its time and its tempo.
    struct Segment {
        uint64_t tick;
        double seconds;
        double micros;
    };
    std::vector<Segment> segments{{0, 0.0, 60e6 / song.fallbackBpm}};
    for (const Tempo& t : tempos) {
        const Segment& last = segments.back();
        double at = last.seconds + (double)(t.tick - last.tick) * last.micros / song.division / 1e6;
        if (t.tick == last.tick)
            segments.back().micros = t.microsPerQuarter;
        else
            segments.push_back({t.tick, at, (double)t.microsPerQuarter});
    }
    auto seconds = [&](uint64_t tick) {
        if (ticksPerSecond > 0) return (double)tick / ticksPerSecond;
        auto next = std::upper_bound(segments.begin(), segments.end(), tick,
                                     [](uint64_t t, const Segment& s) { return t < s.tick; });
        const Segment& s = *(next - 1);
        return s.seconds + (double)(tick - s.tick) * s.micros / song.division / 1e6;
    };
    for (const Tempo& t : tempos)
        song.tempos.push_back({seconds(t.tick), 60e6 / t.microsPerQuarter});
    for (Event& e : events) e.seconds = seconds(e.tick);
    song.events = std::move(events);
    song.length = seconds(lastTick);
    return true;
}

inline bool ReadFile(const std::string& path, double fallbackBpm, Song& song, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return detail::Fail(error, "cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    if (f.bad()) return detail::Fail(error, "cannot read " + path);
    if (!Read(bytes.data(), bytes.size(), fallbackBpm, song, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace midifile
