/*
 * Builds MIDI event records for sending to a plug-in, and a zeroed planar float buffer whose
 * per-channel pointers point into one contiguous vector.
 */
#include "tools/vsthost/buffers.h"

#include <algorithm>

namespace vsthost {

VstMidiEvent midi(int deltaFrames, uint8_t status, uint8_t data1, uint8_t data2) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    event.midiData[0] = char(status);
    event.midiData[1] = char(data1);
    event.midiData[2] = char(data2);
    return event;
}

// Negative counts become zero. Channel c starts c × frames into samples_, so with 2 × 512 channel
// 1 starts at offset 512. samples_ is never resized, so the pointers stay valid.
AudioBuffers::AudioBuffers(int channels, int frames)
    : frames_(std::max(frames, 0)),
      samples_(size_t(std::max(channels, 0)) * size_t(frames_), 0.0f),
      pointers_(size_t(std::max(channels, 0))) {
    for (size_t c = 0; c < pointers_.size(); ++c) pointers_[c] = samples_.data() + c * frames_;
}

void AudioBuffers::clear() {
    std::fill(samples_.begin(), samples_.end(), 0.0f);
}

}  // namespace vsthost
