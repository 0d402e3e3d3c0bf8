// Audio and MIDI helpers for driving a plug-in.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vst/aeffect.h"

namespace vsthost {

// A MIDI event record as hosts send it (32 bytes, no note length, not flagged realtime).
VstMidiEvent midi(int deltaFrames, uint8_t status, uint8_t data1, uint8_t data2);

// Channels x frames of float, zeroed, with the float** view the process calls take.
class AudioBuffers {
public:
    AudioBuffers(int channels, int frames);
    AudioBuffers(const AudioBuffers&) = delete;
    AudioBuffers& operator=(const AudioBuffers&) = delete;

    float** data() { return pointers_.data(); }
    float* channel(int index) { return pointers_[size_t(index)]; }
    const float* channel(int index) const { return pointers_[size_t(index)]; }
    int channels() const { return int(pointers_.size()); }
    int frames() const { return frames_; }
    void clear();

private:
    int frames_;
    std::vector<float> samples_;
    std::vector<float*> pointers_;
};

}  // namespace vsthost
