// Standard MIDI Files written byte by byte, for tests that feed the renderer's reader.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace midiwriter {

using Bytes = std::vector<uint8_t>;

// A variable-length quantity: seven bits a byte, most significant first.
inline void Vlq(Bytes& out, uint32_t v) {
    uint8_t parts[4];
    int n = 0;
    do {
        parts[n++] = v & 0x7f;
        v >>= 7;
    } while (v);
    while (n--) out.push_back(parts[n] | (n ? 0x80 : 0));
}

inline void Be(Bytes& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back((uint8_t)(v >> (8 * i)));
}

// One track's events, each after its delta time; the bytes go in as given, broken or not.
struct Track {
    Bytes data;
    Track& At(uint32_t delta, std::initializer_list<uint8_t> bytes) {
        Vlq(data, delta);
        data.insert(data.end(), bytes);
        return *this;
    }
    Track& Tempo(uint32_t delta, double bpm) {
        uint32_t micros = (uint32_t)(60e6 / bpm + 0.5);
        return At(delta, {0xff, 0x51, 0x03, (uint8_t)(micros >> 16), (uint8_t)(micros >> 8),
                          (uint8_t)micros});
    }
    Track& End(uint32_t delta = 0) { return At(delta, {0xff, 0x2f, 0x00}); }
};

inline Bytes File(int format, uint16_t division, const std::vector<Track>& tracks) {
    Bytes f = {'M', 'T', 'h', 'd'};
    Be(f, 6, 4);
    Be(f, (uint32_t)format, 2);
    Be(f, (uint32_t)tracks.size(), 2);
    Be(f, division, 2);
    for (const Track& t : tracks) {
        f.insert(f.end(), {'M', 'T', 'r', 'k'});
        Be(f, (uint32_t)t.data.size(), 4);
        f.insert(f.end(), t.data.begin(), t.data.end());
    }
    return f;
}

}  // namespace midiwriter
