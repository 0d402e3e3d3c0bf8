// Minimum-phase band-limited steps: the table every band-limited oscillator shares and the
// correction ring into which an oscillator writes the residual of each discontinuity of its
// naive waveform.
#pragma once

namespace dsp {

// The integrated minimum-phase windowed sinc, 12 zero crossings at 16 points each: 385 values
// rising from about 0 to exactly 1. Built once per process on first use (not on the audio
// thread: oscillators ask for it in their constructor), then shared read-only.
struct MinBlep {
    static constexpr int kZeroCrossings = 12;
    static constexpr int kOversampling = 16;  // table points per output sample at step 16
    static constexpr int kLength = 2 * kZeroCrossings * kOversampling;  // 384, used for stepping
    static constexpr int kPoints = kLength + 1;                         // 385, allocated

    static const float* Table();
};

// A ring of pending corrections for one waveform. The table step sets the band limit: 16 puts
// it at the oscillator's own Nyquist frequency, smaller steps lower it (an oversampled
// oscillator that wants to be band-limited near the host's Nyquist frequency uses 16 / factor).
class BlepRing {
public:
    static constexpr int kMaxSize = MinBlep::kPoints + 3;  // the ring at table step 1

    BlepRing() { Configure(MinBlep::kOversampling); }

    // Sets the table step (1 ... 16), clears the ring and restarts it at index 0.
    void Configure(int tableStep);

    // Adds a step of the naive wave that happened t samples before the current one
    // (0 <= t <= 1; anything else is limited to that). A downward jump of the naive wave by
    // 2 is inserted with height +2: the ring holds what the band-limited wave still lacks.
    void Insert(float height, float t);

    // The correction for the current sample; the slot is cleared and the ring moves on.
    float Take() {
        float v = ring[index];
        ring[index] = 0;
        if (++index >= size) index = 0;
        return v;
    }

    int Size() const { return size; }
    int Step() const { return step; }

private:
    const float* table = MinBlep::Table();
    float ring[kMaxSize];
    int size = 0;
    int index = 0;
    int step = MinBlep::kOversampling;
};

}  // namespace dsp
