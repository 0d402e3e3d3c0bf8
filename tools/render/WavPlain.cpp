// WAV files without a sound-file library, where none is at hand (the Windows build): PCM of
// 16, 24 or 32 bits and 32-bit float in, 32-bit float out, through the UTF-8 file layer.
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/os/files.h"
#include "tools/render/WavFile.h"

namespace {

// Builds the value from the last byte back to the first, so the bytes 0x34 0x12 give 0x1234.
// Nothing is bounds-checked: callers keep at + bytes within b.
uint32_t le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

// Appends the low `bytes` bytes of v, lowest first. It is the inverse of le.
void put(std::string& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += char(v >> (8 * i) & 0xff);
}

// Format tags from the fmt chunk: integer PCM, IEEE float, and the extensible header that names
// its real format further in.
constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xfffe;

}  // namespace

bool ReadWav(const std::string& path, Input& input, std::string& error) {
    // The whole file is read into memory, up to 2^31 bytes.
    const std::optional<std::string> file = os::readFile(path, size_t(1) << 31);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    const std::string& b = *file;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        error = "cannot read " + path + ": not a WAV file";
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t data = 0, dataSize = 0;
    // Walks the chunks after the 12-byte RIFF header, each an 8-byte id and size. Unknown chunks
    // are skipped. A later fmt or data chunk replaces an earlier one.
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = le(b, at + 4, 4);
        const size_t body = at + 8;
        // Written as a subtraction from the size, so a huge declared size cannot overflow. The
        // walk stops at the first chunk that runs past the end of the file.
        if (size > b.size() - body) break;
        if (b.compare(at, 4, "fmt ") == 0 && size >= 16) {
            format = uint16_t(le(b, body, 2));
            channels = uint16_t(le(b, body + 2, 2));
            rate = le(b, body + 4, 4);
            bits = uint16_t(le(b, body + 14, 2));
            // The extensible header names the real format in its sub-format's first bytes.
            if (format == kExtensible && size >= 26) format = uint16_t(le(b, body + 24, 2));
        } else if (b.compare(at, 4, "data") == 0) {
            data = body;
            dataSize = size;
        }
        // For example, a chunk of size 3 is followed by the next header at body + 4.
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    const bool known = (format == kFloat && bits == 32) ||
                       (format == kPcm && (bits == 16 || bits == 24 || bits == 32));
    // data stays 0 when no data chunk was found, since a chunk body can never start before offset
    // 20.
    if (!known || channels < 1 || rate < 1 || rate > 1u << 24 || data == 0) {
        error = "cannot read " + path + ": no PCM or float audio in it";
        return false;
    }
    const size_t bytes = bits / 8u, frameBytes = bytes * channels;
    // A trailing partial frame is dropped. For example, 10 bytes of stereo 16-bit audio, at 4
    // bytes a frame, give 2 frames.
    const size_t frames = dataSize / frameBytes;
    input.rate = int(rate);
    input.left.resize(frames);
    input.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        float sample[2];
        for (size_t c = 0; c < 2; ++c) {
            // The min maps channel 1 of mono to channel 0, so mono fills both sides. Channels past
            // the second are never read.
            const size_t at = data + i * frameBytes + std::min<size_t>(c, channels - 1u) * bytes;
            const uint32_t raw = le(b, at, int(bytes));
            if (format == kFloat) {
                // Float samples are the raw 32 bits reinterpreted, not converted.
                std::memcpy(&sample[c], &raw, 4);
            } else {
                // Sign-extend from the top bit, then scale to [-1, 1).
                const int32_t value = int32_t(raw << (32 - bits)) >> (32 - bits);
                // For 16 bits, raw 0x8000 becomes -32768 and so -1.0, and 0x7fff becomes
                // 32767/32768. For 32 bits both shifts are 0.
                sample[c] = float(double(value) / double(1u << (bits - 1)));
            }
        }
        input.left[i] = sample[0];
        input.right[i] = sample[1];
    }
    return true;
}

bool WriteWav(const std::string& path, const std::vector<float>& interleaved, int rate,
              std::string& error) {
    // Four bytes per float, counting both channels.
    const size_t dataBytes = interleaved.size() * 4;
    if (dataBytes > 0xffffffffu - 64) {
        error = "cannot write all of " + path + ": too long for a WAV file";
        return false;
    }
    std::string b;
    // 58 header bytes: RIFF/WAVE 12, fmt chunk 8 + 18, fact chunk 12, data header 8.
    b.reserve(dataBytes + 58);
    b += "RIFF";
    // The RIFF size counts everything after its own 8 bytes: "WAVE", the fmt and fact chunks, the
    // data header and the samples.
    put(b, uint32_t(4 + 26 + 12 + 8 + dataBytes), 4);
    b += "WAVEfmt ";
    // The fmt body is the 16 standard bytes plus a 2-byte extension size, which is 0.
    put(b, 18, 4);
    put(b, kFloat, 2);
    put(b, 2, 2);  // channels
    put(b, uint32_t(rate), 4);
    // 2 channels of 4 bytes each give 8 bytes per frame.
    put(b, uint32_t(rate) * 8, 4);  // bytes per second
    put(b, 8, 2);                   // bytes per frame
    put(b, 32, 2);                  // bits
    put(b, 0, 2);                   // no extension
    b += "fact";
    put(b, 4, 4);
    // The fact chunk holds the frame count, which is the number of samples per channel.
    put(b, uint32_t(interleaved.size() / 2), 4);
    b += "data";
    put(b, uint32_t(dataBytes), 4);
    // The floats' bytes go in exactly as they lie in memory.
    b.append(reinterpret_cast<const char*>(interleaved.data()), dataBytes);
    if (!os::writeFileAtomically(path, b)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
