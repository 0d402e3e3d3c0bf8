// Where a panel's control labels go: every label gets a box clear of every control, of every
// other label and of the panel's edges, trying the roomiest look first.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/gui/cbase.h"

namespace art {

// Text widths in the labels' type (bold condensed) at a given size.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual double width(const std::string& text, double size) const = 0;
};

// The metrics the panels are drawn with.
class CairoMetrics : public TextMetrics {
public:
    explicit CairoMetrics(cairo_t* cr) : cr(cr) {}
    double width(const std::string& text, double size) const override;

private:
    cairo_t* cr;
};

struct LabelRequest {
    std::string text;  // as printed
    CRect owner;       // what the eye sees of the control it names
    // The control itself, without its plate: where nearness to it is measured. Empty: `owner`.
    CRect core;
    // Switch legends, one per position from the top: printed beside each position when all of
    // them fit, else `text` is placed like any other label.
    std::vector<std::string> legends;
    int margin = 0;       // space kept clear around the box (labels on output plates)
    bool symbol = false;  // a waveform drawn in a fixed box instead of text
    bool plate = false;   // printed on a dark plate: may lie on other plates, not on their jacks
};

// Something a label keeps clear of. A plate label only keeps clear of `core`: the rest is plate
// surface it may share (neighbouring output plates, the strips joining them).
struct Obstacle {
    Obstacle() = default;
    Obstacle(const CRect& r, bool control = false) : rect(r), core(r), control(control) {}
    Obstacle(const CRect& r, const CRect& core, bool control)
        : rect(r), core(core), control(control) {}
    CRect rect, core;
    // A control: a label must sit nearer to its own control than to any of these.
    bool control = false;
};

struct TextBox {
    CRect rect;
    double size = 7;
    std::vector<std::string> lines;  // one or two
};

struct PlacedLabel {
    std::vector<TextBox> boxes;  // one, or one per legend
    bool clear = false;          // false: no free spot was found; the least bad one is kept
};

// Labels are placed in request order; each takes the first free candidate of: above or below
// in full type, the same in smaller type, on two lines, left or right of the control, slid
// along its edges, then anywhere a few pixels around it, down to 4.5 px type. A free candidate
// is clear of everything and nearer to its own control than to any other; when no candidate
// is, the first one that is clear and unambiguous. A panel with labels left over is laid out
// again in other orders and styles, and the one leaving the fewest is kept.
// `taken` holds the controls, the title and anything else already printed on the panel; every
// request's owner counts as a control.
std::vector<PlacedLabel> layoutLabels(int width, int height, std::vector<Obstacle> taken,
                                      const std::vector<LabelRequest>& labels,
                                      const TextMetrics& metrics);

// The top edge carries the category band; nothing printed may reach into it.
constexpr int kPanelBandHeight = 3;

// Inside the panel, clear of its band and of its one-pixel border.
bool insidePanel(const CRect& r, int width, int height);

// Distance from a point to the nearest pixel of a rectangle; zero inside.
double distanceTo(double x, double y, const CRect& r);

// True when the box's centre lies nearer to `own` than to every rectangle in `others` (those
// equal to `own` aside).
bool nearestTo(const CRect& box, const CRect& own, const std::vector<CRect>& others);

// True unless the box's centre lies closer to another control than a third of the gap between
// that control and `own`: a label squeezed between two controls still reads as `own`'s.
bool unambiguous(const CRect& box, const CRect& own, const std::vector<CRect>& others);

// A rectangle grown by `by` pixels on every side.
CRect grown(const CRect& r, int by);

// Overlap of two rectangles in pixels.
int overlapArea(const CRect& a, const CRect& b);

// The plate behind a plate label: the label's footprint and the strip joining it to its control's
// plate, when the two face each other along at least a few pixels of an edge; else empty.
std::vector<CRect> plateJoin(const CRect& plate, const CRect& footprint);

// Baseline of line `index` of a box.
double lineBaseline(const TextBox& box, size_t index);

}  // namespace art
