// Gates, triggers and clocks: 0 or 1 on the cable, detected at 0.25 against the previous
// sample.
#pragma once

// A gate at or above the threshold. Written as two tests, not as !IsHigh: a NaN is neither.
inline bool IsHigh(float v) {
    return v >= 0.25f;
}
inline bool IsLow(float v) {
    return v < 0.25f;
}

// A rising edge: below 0.25 before, 0.25 or more now.
inline bool RisingEdge(float previous, float now) {
    return IsLow(previous) && IsHigh(now);
}

// A negative pulse starting: above -0.25 before, -0.25 or less now.
inline bool NegativeEdge(float previous, float now) {
    return previous > -0.25f && now <= -0.25f;
}

// NaN counts as low: kept as a previous value it would block every later edge.
inline float GateValue(float v) {
    return v == v ? v : 0.f;
}
