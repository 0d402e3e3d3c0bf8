// The two meters of SE10: a shared reading window, per meter a window mean (DC) or half the
// peak-to-peak span (AC) with a DC blocker whose slow part feeds the DC output.
#pragma once

#include <cmath>

struct SE10Dsp {
    static constexpr int kMeters = 2;
    static constexpr double kEmptyMax = -1e10;
    static constexpr double kEmptyMin = 1e10;

    struct Meter {
        bool dc = true;
        double accumulator = 0.0;
        double maximum = kEmptyMax;
        double minimum = kEmptyMin;
        float blockIn = 0.f;
        float blockOut = 0.f;
        // The last reading: its magnitude and, in DC mode, its sign (0 minus, 0.5 plus).
        double reading = 0.0;
        float sign = 0.5f;
    };

    // `factor` is the oversampling factor: a window is counted in host samples.
    void SetRate(float dawRate, int factor);
    // Display speed 0 .. 1: 2 .. 15 readings per second.
    void SetSpeed(float v);
    // The reaction to a meter's switch; the module updates DC Out and the sign itself.
    void SetMode(int k, bool dc);
    // Nothing cabled any more: both meters start from empty windows.
    void Clear();
    void Restart();

    bool AnyAc() const { return !meter[0].dc || !meter[1].dc; }

    // One sample of both meters. `noise` is the shared tiny offset (used in AC mode only);
    // `dcOut` is written for meters in AC mode. Returns a bit per meter with a new reading.
    [[gnu::always_inline]] unsigned Process(const float* in, float* dcOut, double noise) {
        counter += increment;
        const bool windowEnd = counter >= threshold;
        unsigned readings = 0;
        for (int k = 0; k < kMeters; ++k) {
            Meter& m = meter[k];
            if (m.dc) {
                if (!windowEnd) {
                    m.accumulator += (double)in[k];
                    continue;
                }
                double a = (m.accumulator + (double)in[k]) * increment / threshold;
                // A broken input must not stay in the carried magnitude.
                if (!std::isfinite(a)) a = 0.0;
                m.sign = a < 0.0 ? 0.f : 0.5f;
                m.accumulator = std::fabs(a);
                m.reading = m.accumulator;
                readings |= 1u << k;
                continue;
            }
            const double x = (double)in[k] + noise;
            const float xf = (float)x;
            float y = (xf - m.blockIn) + 0.999f * m.blockOut;
            if (!std::isfinite(y)) {
                m.blockIn = 0.f;
                m.blockOut = 0.f;
            } else {
                m.blockIn = xf;
                m.blockOut = y;
            }
            dcOut[k] = (float)(x - (double)y);
            if (windowEnd) {
                m.reading = (m.maximum - m.minimum) * 0.5;
                m.maximum = kEmptyMax;
                m.minimum = kEmptyMin;
                readings |= 1u << k;
            } else {
                if (x > m.maximum) m.maximum = x;
                if (x < m.minimum) m.minimum = x;
            }
        }
        if (windowEnd) counter -= threshold;
        return readings;
    }

    // A reading split for the displays: the integer digit and the thousandths (truncated by
    // the display). An empty or broken window reads 0.
    static void Readout(double v, float& integer, float& thousandths);

    Meter meter[kMeters];

private:
    double counter = 0.0;
    double increment = 0.0;
    double threshold = 1.0;
    double slowest = 0.0;
    double fastest = 0.0;
    float speed = 0.5f;
};
