// What the integration tests share: the programs built beside the plug-in, run with their output
// captured; the files they read and write (float WAV through libsndfile, Standard MIDI files,
// patches); and temporary folders that remove themselves.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/os/TempFolder.h"

namespace support {

using Bytes = std::vector<uint8_t>;

// A program or file built beside the plug-in library under test.
std::string BuiltFile(const std::string& name);

struct ToolResult {
    int exit = -1;  // -1 when the program did not exit by itself
    std::string out, err;
};

// Runs argv[0] (looked up on PATH when it has no slash) with `env` ("NAME=value") set on top of
// this process's environment, and no input; waits for it.
ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

struct Wav {
    int rate = 0;
    int channels = 0;
    int format = 0;              // the libsndfile sample format, SF_FORMAT_FLOAT for 32-bit float
    std::vector<float> samples;  // interleaved
    float at(size_t frame, int channel) const {
        return samples[frame * (size_t)channels + (size_t)channel];
    }
    size_t frames() const { return channels ? samples.size() / (size_t)channels : 0; }
};

// No channels and no samples when the file cannot be read.
Wav ReadWav(const std::string& path);
// A 32-bit float WAV file.
bool WriteWav(const std::string& path, int rate, int channels, const std::vector<float>& samples);

// Jack and control numbers (panel order) of the modules the tests cable: RackAccess has no
// label lookup, so each number is named once here.
constexpr int kFromDawOutR = 0, kFromDawOutL = 1;  // SA01 2 From DAW
constexpr int kToDawInR = 0, kToDawInL = 1;        // SA02 2 DAW
constexpr int kToDawLevelR = 0, kToDawLevelL = 2;  // SA02's level knobs (controls)
constexpr int kTempoClockOut = 1;                  // SA04 Tempo From DAW
constexpr int kMidiSyncOut = 0;                    // SA03 MIDI/Sync From DAW
constexpr int kMidiCvIn = 2, kMidiCvGate = 3, kMidiCvNote = 4, kMidiCvPitch = 6;  // SD02
constexpr int kMixerIn1 = 0, kMixerIn2 = 1, kMixerOut = 4;                        // S101
constexpr int kVcoCv = 0;                                                         // S310

// A type 1 file with a tempo track (its changes, in BPM, at given ticks) and a note track.
struct MidiEvent {
    uint32_t tick;
    uint8_t status, d1, d2;
};
Bytes MidiFile(int ppq, const std::vector<std::pair<uint32_t, double>>& tempos,
               const std::vector<MidiEvent>& events, uint32_t endTick);

// The patch in a host state chunk, as a ".srp" file holds it: what follows the preset path and
// its NUL. Empty when the chunk has no NUL.
Bytes PatchOf(const Bytes& chunk);

}  // namespace support
