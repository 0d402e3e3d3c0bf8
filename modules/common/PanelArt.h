// What a panel shows beyond its controls' labels: a subtitle, texts at fixed places (position
// marks, dB marks) and small line drawings (waveform symbols, curve sketches). Modules publish
// this as data for the art generator; nothing here draws.
#pragma once

#include <span>

namespace panelart {

// Text centred at (x, y), module coordinates.
struct Text {
    int x, y;
    const char* text;
};

// A point in a drawing's box: x from 0 (left) to 1 (right), y from 0 (bottom) to 1 (top).
struct Point {
    float x, y;
};

// A polyline through `points`, scaled into a w x h box centred at (x, y).
struct Drawing {
    int x, y, w, h;
    std::span<const Point> points;
};

struct Art {
    const char* title;  // null: the module's display name
    const char* subtitle;
    std::span<const Text> texts;
    std::span<const Drawing> drawings;
};

}  // namespace panelart
