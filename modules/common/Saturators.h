// The filters' saturators and limiters. Each keeps its input where the curve is linear and is
// continuous everywhere; NaN lands on the negative ceiling, so it never reaches a filter state.
#pragma once

namespace dsp {

// Soft knee: v passes within +-knee; above it the excess e = v - knee becomes
// e / ((e / width)^2 + 1), reaching knee + width / 2 at knee + width and staying there beyond;
// mirrored below -knee. The ratio e / width is taken to single precision.
template <class T>
inline T SoftKnee(T v, T knee, T width) {
    if (v >= -knee && v <= knee) return v;
    const T ceiling = knee + width * T(0.5);
    if (v > knee) {
        if (v > knee + width) return ceiling;
        const T e = v - knee;
        const float u = (float)(e / width);
        return e / (T)(u * u + 1.f) + knee;
    }
    if (v >= -(knee + width)) {
        const T e = v + knee;
        const float u = (float)(e / width);
        return e / (T)(u * u + 1.f) - knee;
    }
    return -ceiling;
}

// Folds back what exceeds +-threshold: the excess e becomes e - e^3.
inline double FoldBeyond(double y, double threshold) {
    if (y > threshold) {
        const double e = y - threshold;
        return (e - e * e * e) + threshold;
    }
    if (y < -threshold) {
        const double e = y + threshold;
        return (e - e * e * e) - threshold;
    }
    return y;
}

// Parabolic limiter: y passes within +-0.8125, then a parabola of slope 1 at the knee rises to
// +-2.4375 at +-4.0625, where it is flat, and stays there beyond. The parabola's argument is
// taken to single precision.
inline double ParabolicLimit(double y) {
    if (y >= -0.8125 && y <= 0.8125) return y;
    if (y > 0.8125) {
        if (y > 4.0625) return 2.4375;
        const float t = (float)(((y - 0.8125) + 3.25) / 6.5 - 1.0);
        return 2.4375 - 6.5 * (double)(t * t);
    }
    if (y >= -4.0625) {
        const float t = (float)((3.25 - (y + 0.8125)) / 6.5 - 1.0);
        return 6.5 * (double)(t * t) - 2.4375;
    }
    return -2.4375;
}

}  // namespace dsp
