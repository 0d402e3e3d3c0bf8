// Gates, triggers and clocks: 0 or 1 on the cable, detected at 0.25 against the previous
// sample.
#pragma once

// A rising edge: below 0.25 before, 0.25 or more now.
inline bool RisingEdge(float previous, float now) {
    return previous < 0.25f && now >= 0.25f;
}

// NaN counts as low: kept as a previous value it would block every later edge.
inline float GateValue(float v) {
    return v == v ? v : 0.f;
}
