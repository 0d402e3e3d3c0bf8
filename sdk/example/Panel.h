// The library's panel look, drawn in code: a library has none of the plug-in's panel images.
#pragma once

#include "sdk/LibraryModule.h"

namespace quillmoor {

constexpr const char* kVendor = "Quillmoor Labs";

struct PanelLabel {
    int cx, cy;
    const char* text;
};

struct PanelDesign {
    const char* title;
    const char* subtitle;
    const PanelLabel* labels;
    int numLabels;
};

// A panel `width` wide with the title, subtitle and labels of the design.
CBitmap* DrawPanel(int width, const PanelDesign& design);

}  // namespace quillmoor
