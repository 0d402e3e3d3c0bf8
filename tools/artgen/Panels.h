// A module panel as the art generator lays it out before drawing: what sits on it and where
// each label goes. The drawing and the label test share this one plan.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/Catalogue.h"
#include "tools/artgen/Art.h"
#include "tools/artgen/LabelLayout.h"

class Module;

namespace art {

constexpr int kPanelHeight = 291;

struct PanelPlan {
    int width = 0;
    // Everything printed labels keep clear of: controls as the eye sees them (outputs with
    // their plate), screws, the module's own marks and drawings, the title block.
    struct Item {
        std::string name;  // for messages: kind and label
        CRect rect;
        // An output's jack without its plate, where plate labels may not go; empty for a strip
        // joining two plates; else `rect`.
        CRect core;
        bool control = false;  // a label must be nearer its own control than this one
    };
    std::vector<Item> items;
    // Strips of plate joining neighbouring outputs of a column into one plate.
    std::vector<CRect> bridges;
    struct Label {
        size_t owner = 0;  // index into items
        std::string text;
        bool plate = false;   // on an output's plate: light ink
        bool symbol = false;  // a waveform instead of text
        int margin = 0;
        PlacedLabel placed;
        // The dark plate behind an output's label: rounded rectangles, and strips joining them.
        std::vector<CRect> plates, joins;
    };
    std::vector<Label> labels;
    // The title block: module name and subtitle.
    std::string title, subtitle;
    CRect header;
    double titleSize = 11, subtitleSize = 6.5;
};

// Lays out the panel of a built module.
PanelPlan planPanel(cairo_t* cr, const catalogue::Entry& entry, Module* m, const PanelTable& table);

// Visits every catalogue class with its module built headless, or null where the class cannot be
// built; stops when `visit` returns false. Each module lives only for its visit.
void forEachPanelClass(const std::function<bool(const catalogue::Entry&, Module*)>& visit);

// The subtitle a class's panel prints.
std::string subtitleOf(const catalogue::Entry& entry, const PanelTable& table);

}  // namespace art
