// The four playheads of a 16-step sequencer that runs as one track of 16, two of 8 or four of
// 4, forward, backward or back and forth. Head k drives output k; in the longer layouts the
// heads that play no track of their own follow a quarter of one and hold its last step.
#pragma once

#include <cstdint>

struct StepHeads {
    enum Layout { k16x1, k8x2, k4x4 };
    enum Direction { kForward = 1, kReverse = 2, kPingPong = 3 };

    // A three-position switch: top, middle, bottom.
    static int Position(float v) { return v < 0.5f ? 0 : v < 1.f ? 1 : 2; }

    void Reset() {
        for (int k = 0; k < 4; ++k) head[k] = 4 * k + 3;
    }
    // Forward and reverse fix the ping-pong step; ping-pong keeps the one it has.
    void SetDirection(int d) {
        direction = d;
        if (d == kForward) increment = 1;
        if (d == kReverse) increment = -1;
    }
    // Bit i set: step i's LED shows a playhead in this layout.
    uint32_t Lit(int layout) const {
        if (layout == k4x4) return Bit(0) | Bit(1) | Bit(2) | Bit(3);
        if (layout == k8x2) return Bit(1) | Bit(3);
        return Bit(3);
    }
    // One clock edge. Every head is masked into its track, so it stays within 0 .. 15 whatever
    // it held before.
    void Advance(int layout) {
        if (layout == k4x4) {
            int h = head[0] & 3;
            if (direction == kPingPong) {
                h += increment;
                if (h >= 4) h = 2, increment = -1;
                if (h < 0) h = 1, increment = 1;
                for (int k = 0; k < 4; ++k) head[k] = 4 * k + h;
            } else {
                const int step = direction == kReverse ? 3 : 1;
                for (int k = 0; k < 4; ++k) head[k] = 4 * k + (((head[k] & 3) + step) & 3);
            }
        } else if (layout == k8x2) {
            if (direction == kPingPong) {
                int h = (head[1] & 7) + increment;
                if (h < 0) h = 1, increment = 1;
                if (h >= 8) h = 6, increment = -1;
                head[1] = h;
                head[3] = 8 + h;
            } else {
                const int step = direction == kReverse ? 7 : 1;
                head[1] = ((head[1] & 7) + step) & 7;
                head[3] = 8 + (((head[3] & 7) + step) & 7);
            }
            head[0] = head[1] <= 3 ? head[1] : 3;
            head[2] = head[3] <= 11 ? head[3] : 11;
        } else {
            int h = head[3] & 15;
            if (direction == kPingPong) {
                h += increment;
                if (h >= 16) h = 14, increment = -1;
                if (h < 0) h = 1, increment = 1;
            } else {
                h = (h + (direction == kReverse ? 15 : 1)) & 15;
            }
            head[3] = h;
            head[0] = h < 4 ? h : 3;
            head[1] = h >= 4 && h < 8 ? h : 7;
            head[2] = h >= 8 && h < 12 ? h : 11;
        }
    }

    int32_t head[4] = {3, 7, 11, 15};
    int32_t increment = 1;
    int direction = kForward;

private:
    uint32_t Bit(int k) const { return 1u << (head[k] & 15); }
};
