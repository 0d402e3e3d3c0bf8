// WAV files for the renderer: stereo 32-bit float out, any common WAV in.
#pragma once

#include <string>
#include <vector>

struct Input {
    std::vector<float> left, right;
    int rate = 0;
};

// Mono goes to both channels; a third channel and on are dropped.
bool ReadWav(const std::string& path, Input& input, std::string& error);
// Stereo 32-bit float; no PEAK chunk or anything else with a time stamp, so identical renders
// give identical files.
bool WriteWav(const std::string& path, const std::vector<float>& interleaved, int rate,
              std::string& error);
