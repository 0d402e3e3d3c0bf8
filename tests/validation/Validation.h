// What the validation suite shares: the plug-in loaded only through its entry point, the patches
// it is tried with (every factory preset and a rack of every built module, as host chunks), and
// the check every rendered sample passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vsthost/plugin.h"

namespace validation {

using Bytes = std::vector<uint8_t>;

struct Subject {
    std::string name;
    Bytes chunk;
};

// Every factory preset and the rack of every built module, each once per process.
const std::vector<Subject>& Subjects();

// Loads, opens and resumes an instance at that rate and announced block; false with the reason
// on failure.
bool Start(vsthost::Plugin& host, float rate, int block, std::string& error);

// A short chord on channel 1 at frame 0, so voices and envelopes run.
std::vector<VstMidiEvent> Chord(bool on);

// Counts of samples that are not finite or are subnormal.
struct Bad {
    long long nonFinite = 0, subnormal = 0;
    bool any() const { return nonFinite || subnormal; }
    void add(const float* samples, int frames);
};

// Renders `frames` in calls of `block` frames, a noisy input on both sides; adds the outputs'
// bad samples to `bad` and answers the output's peak.
float Render(vsthost::Plugin& host, long long frames, int block, Bad& bad);

}  // namespace validation
