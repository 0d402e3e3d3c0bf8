#include "tools/artgen/LabelLayout.h"

#include <algorithm>
#include <cmath>

#include "tools/artgen/Paint.h"

namespace art {

double CairoMetrics::width(const std::string& text, double size) const {
    font(cr, size, true, true);
    return textWidth(cr, text);
}

bool insidePanel(const CRect& r, int width, int height) {
    return r.left >= 1 && r.right <= width - 1 && r.top >= kPanelBandHeight &&
           r.bottom <= height - 1;
}

double distanceTo(double x, double y, const CRect& r) {
    const double dx = std::max({r.left - x, 0.0, x - r.right});
    const double dy = std::max({r.top - y, 0.0, y - r.bottom});
    return std::hypot(dx, dy);
}

bool nearestTo(const CRect& box, const CRect& own, const std::vector<CRect>& others) {
    const double x = (box.left + box.right) / 2.0, y = (box.top + box.bottom) / 2.0;
    const double mine = distanceTo(x, y, own);
    for (const CRect& o : others)
        if (o != own && distanceTo(x, y, o) <= mine) return false;
    return true;
}

bool unambiguous(const CRect& box, const CRect& own, const std::vector<CRect>& others) {
    const double x = (box.left + box.right) / 2.0, y = (box.top + box.bottom) / 2.0;
    for (const CRect& o : others) {
        if (o == own) continue;
        const double dx = std::max({own.left - o.right, 0, o.left - own.right});
        const double dy = std::max({own.top - o.bottom, 0, o.top - own.bottom});
        if (distanceTo(x, y, o) < std::hypot(dx, dy) / 3) return false;
    }
    return true;
}

int overlapArea(const CRect& a, const CRect& b) {
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

CRect grown(const CRect& r, int by) {
    return CRect(r.left - by, r.top - by, r.right + by, r.bottom + by);
}

std::vector<CRect> plateJoin(const CRect& plate, const CRect& footprint) {
    constexpr int kMinFacing = 4;
    const int left = std::max(plate.left, footprint.left);
    const int right = std::min(plate.right, footprint.right);
    const int top = std::max(plate.top, footprint.top);
    const int bottom = std::min(plate.bottom, footprint.bottom);
    std::vector<CRect> out = {footprint};
    CRect strip;
    if (right - left >= kMinFacing)
        strip = footprint.bottom <= plate.top ? CRect(left, footprint.bottom, right, plate.top)
                                              : CRect(left, plate.bottom, right, footprint.top);
    else if (bottom - top >= kMinFacing)
        strip = footprint.right <= plate.left ? CRect(footprint.right, top, plate.left, bottom)
                                              : CRect(plate.right, top, footprint.left, bottom);
    else
        return {};
    if (!strip.isEmpty()) out.push_back(strip);
    return out;
}

namespace {

constexpr double kFullSize = 7;
// Full type, then smaller condensed type.
constexpr double kSizes[] = {kFullSize, 6.5, 6, 5.5};
// The last resort, for the densest panels only, goes smaller still.
constexpr double kLastSizes[] = {kFullSize, 6.5, 6, 5.5, 5, 4.5};
constexpr int kSymbolWidth = 16, kSymbolHeight = 9;

// Capitals only: a line is the cap height plus a pixel above and two below for the baseline.
int lineHeight(double size) {
    return (int)std::ceil(size * 0.75) + 3;
}
int lineStep(double size) {
    return lineHeight(size) - 1;
}

enum Side { kAbove, kBelow, kLeft, kRight };

// A w x h box on one side of a control, `margin` further out so a plate can surround it.
CRect besideControl(const CRect& v, Side side, int w, int h, int margin) {
    const int cx = (v.left + v.right) / 2, cy = (v.top + v.bottom) / 2;
    switch (side) {
        case kAbove:
            return CRect(cx - w / 2, v.top - h - 1 - margin, cx - w / 2 + w, v.top - 1 - margin);
        case kBelow:
            return CRect(cx - w / 2, v.bottom + 1 + margin, cx - w / 2 + w,
                         v.bottom + 1 + margin + h);
        case kLeft:
            return CRect(v.left - w - 2 - margin, cy - h / 2, v.left - 2 - margin, cy - h / 2 + h);
        default:
            return CRect(v.right + 2 + margin, cy - h / 2, v.right + 2 + margin + w,
                         cy - h / 2 + h);
    }
}

// The two-line form of a text: broken at the space that leaves the shorter longest line.
std::vector<std::string> twoLines(const std::string& text, double size, const TextMetrics& m) {
    std::vector<std::string> best;
    double bestWidth = 1e9;
    for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1)) {
        std::vector<std::string> lines = {text.substr(0, at), text.substr(at + 1)};
        const double w = std::max(m.width(lines[0], size), m.width(lines[1], size));
        if (w < bestWidth) {
            bestWidth = w;
            best = std::move(lines);
        }
    }
    return best;
}

class Placer {
public:
    // How a panel is tried: whether nearest spots go first, and which way a box slides first.
    struct Style {
        bool preferNearest = true;
        int slideFirst = 1;  // 1: down or right, -1: up or left
    };

    Placer(int width, int height, std::vector<Obstacle> taken, std::vector<CRect> controls,
           const TextMetrics& metrics, Style style)
        : width(width),
          height(height),
          taken(std::move(taken)),
          controls(std::move(controls)),
          metrics(metrics),
          style(style) {}

    PlacedLabel place(const LabelRequest& request) {
        if (request.legends.size() >= 2)
            for (bool strict : {style.preferNearest, false}) {
                nearest = strict;
                PlacedLabel legends = placeLegends(request);
                if (legends.clear) return legends;
            }
        best = Candidate{};
        const std::vector<std::string> whole = {request.text};
        const std::vector<std::string> split = request.symbol
                                                   ? std::vector<std::string>{}
                                                   : twoLines(request.text, kFullSize, metrics);
        // Every spot nearest its own control first; only when none is free, spots that are
        // merely unambiguous.
        for (bool strict : {style.preferNearest, false}) {
            nearest = strict;
            if (findSpot(request, whole, split)) break;
        }
        take(best.box, request);
        return PlacedLabel{{best.box}, best.cost == 0};
    }

private:
    struct Candidate {
        TextBox box;
        int cost = 1 << 30;
    };

    int width, height;
    std::vector<Obstacle> taken;
    std::vector<CRect> controls;
    const TextMetrics& metrics;
    Style style;
    Candidate best;
    bool nearest = true;  // a free spot must be nearest its own control, not just unambiguous

    bool findSpot(const LabelRequest& request, const std::vector<std::string>& whole,
                  const std::vector<std::string>& split) {
        // Full type above or below, then smaller type, then two lines.
        for (double size : kSizes)
            if (tryAt(request, {kAbove, kBelow}, size, whole)) return true;
        for (double size : kSizes)
            if (!split.empty() && tryAt(request, {kAbove, kBelow}, size, split)) return true;
        // Beside, then slid along the control's edge into a gap between its neighbours.
        for (double size : kSizes)
            if (tryAt(request, {kLeft, kRight}, size, whole)) return true;
        for (double size : kSizes)
            if (tryAt(request, {kLeft, kRight, kAbove, kBelow}, size, whole, true)) return true;
        // Anywhere around the control a few pixels out: corners, diagonals, level with a gap.
        for (const std::vector<std::string>* lines : {&whole, &split})
            for (double size : kLastSizes)
                if (!lines->empty() && tryAround(request, size, *lines)) return true;
        return false;
    }

    // Every box whose gap to the control is `gap` pixels, for growing gaps, nearest to the
    // control's centre first. A plate label may touch its plate: its margin lies on it.
    bool tryAround(const LabelRequest& r, double size, const std::vector<std::string>& lines) {
        constexpr int kMaxGap = 4;
        const TextBox shape = boxAt(r, kAbove, size, lines);
        const int w = shape.rect.width(), h = shape.rect.height();
        const CRect& v = r.owner;
        const double cx = (v.left + v.right) / 2.0, cy = (v.top + v.bottom) / 2.0;
        for (int gap = r.plate ? 0 : 1; gap <= kMaxGap; ++gap) {
            std::vector<std::pair<double, CRect>> ring;
            auto add = [&](int x, int y) {
                const CRect b(x, y, x + w, y + h);
                ring.push_back({std::hypot((x + w / 2.0) - cx, (y + h / 2.0) - cy), b});
            };
            const int x0 = v.left - gap - w, x1 = v.right + gap;
            const int y0 = v.top - gap - h, y1 = v.bottom + gap;
            for (int x = x0; x <= x1; ++x) {
                add(x, y0);
                add(x, y1);
            }
            for (int y = y0 + 1; y < y1; ++y) {
                add(x0, y);
                add(x1, y);
            }
            std::stable_sort(ring.begin(), ring.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [distance, rect] : ring) {
                TextBox box = shape;
                box.rect = rect;
                if (tryBox(r, box)) return true;
            }
        }
        return false;
    }

    TextBox boxAt(const LabelRequest& r, Side side, double size,
                  const std::vector<std::string>& lines) const {
        int w = kSymbolWidth, h = kSymbolHeight;
        if (!r.symbol) {
            double widest = 0;
            for (const std::string& l : lines) widest = std::max(widest, metrics.width(l, size));
            w = (int)std::ceil(widest) + 2;
            h = lineHeight(size) + lineStep(size) * ((int)lines.size() - 1);
        }
        return TextBox{besideControl(r.owner, side, w, h, r.margin), size, lines};
    }

    static CRect coreOf(const LabelRequest& r) { return r.core.isEmpty() ? r.owner : r.core; }

    // Zero when the box is free: inside the panel, off its own control, with its margin clear
    // of everything else, and nearer to its own control than to any other (or, in the second
    // pass, at least not crowding another one).
    int cost(const CRect& box, const LabelRequest& r) const {
        const CRect outer = grown(box, r.margin);
        int c = insidePanel(outer, width, height) ? 0 : 10000;
        c += overlapArea(box, r.owner) * 10;
        if (!r.plate) {
            for (const Obstacle& t : taken)
                if (t.rect != r.owner) c += overlapArea(outer, t.rect) * 10;
        } else {
            // The label's own plate, and the strip joining it to the control's, lie on other
            // plates at most; the part on its own plate is free.
            const std::vector<CRect> parts = plateJoin(r.owner, outer);
            if (parts.empty()) c += 10000;
            for (const CRect& part : parts)
                for (const Obstacle& t : taken)
                    if (t.rect != r.owner)
                        c += (overlapArea(part, t.core) - mineAlready(part, r.owner, t.core)) * 10;
        }
        if (!(nearest ? nearestTo : unambiguous)(box, coreOf(r), controls)) c += 1;
        return c;
    }

    bool tryBox(const LabelRequest& r, const TextBox& box) {
        const int c = cost(box.rect, r);
        if (c < best.cost) best = Candidate{box, c};
        return c == 0;
    }

    bool tryAt(const LabelRequest& r, std::initializer_list<Side> sides, double size,
               const std::vector<std::string>& lines, bool slide = false) {
        for (Side side : sides) {
            const TextBox centred = boxAt(r, side, size, lines);
            // Sliding moves the box along the edge until it only just touches the control.
            const bool across = side == kAbove || side == kBelow;
            const int reach = slide ? (across ? centred.rect.width() + r.owner.width()
                                              : centred.rect.height() + r.owner.height()) /
                                          2
                                    : 0;
            for (int by = 0; by <= reach; by += 1)
                for (int sign : {style.slideFirst, -style.slideFirst}) {
                    if (slide && by == 0) continue;
                    TextBox box = centred;
                    box.rect.offset(across ? sign * by : 0, across ? 0 : sign * by);
                    if (tryBox(r, box)) return true;
                }
        }
        return false;
    }

    // What of `part` lying on `r`'s own plate already covered of `t`.
    static int mineAlready(const CRect& part, const CRect& own, const CRect& t) {
        const CRect on(std::max(part.left, own.left), std::max(part.top, own.top),
                       std::min(part.right, own.right), std::min(part.bottom, own.bottom));
        return on.isEmpty() ? 0 : overlapArea(on, t);
    }

    // Other plate labels may lie on a label's plate, but not on its text.
    void take(const TextBox& box, const LabelRequest& r) {
        const CRect outer = grown(box.rect, r.margin);
        if (!r.plate) return taken.push_back(outer);
        const std::vector<CRect> parts = plateJoin(r.owner, outer);
        for (size_t i = 0; i < parts.size(); ++i)
            taken.push_back(Obstacle(parts[i], i == 0 ? parts[i] : CRect(), false));
        if (parts.empty()) taken.push_back(outer);
    }

    // One legend per switch position: top above, a middle one to the right, bottom below; else
    // all of them stacked beside the switch, each level with its own position.
    PlacedLabel placeLegends(const LabelRequest& r) {
        PlacedLabel out = legendsAround(r);
        for (Side side : {kRight, kLeft})
            if (!out.clear) out = legendsBeside(r, side);
        return out;
    }

    PlacedLabel legendsAround(const LabelRequest& r) {
        const size_t n = r.legends.size();
        PlacedLabel out{{}, true};
        const size_t mark = taken.size();
        for (size_t i = 0; i < n && out.clear; ++i) {
            const Side side = i == 0 ? kAbove : i + 1 == n ? kBelow : kRight;
            best = Candidate{};
            bool found = false;
            for (double size : kSizes) found = found || tryAt(r, {side}, size, {r.legends[i]});
            out.clear = found;
            out.boxes.push_back(best.box);
            take(best.box, r);
        }
        if (!out.clear) taken.resize(mark);
        return out;
    }

    PlacedLabel legendsBeside(const LabelRequest& r, Side side) {
        const size_t n = r.legends.size();
        const double step = (double)r.owner.height() / (double)n;
        for (double size : kSizes) {
            PlacedLabel out{{}, true};
            const size_t mark = taken.size();
            for (size_t i = 0; i < n && out.clear; ++i) {
                TextBox box = boxAt(r, side, size, {r.legends[i]});
                const int level = (int)std::lround(r.owner.top + (i + 0.5) * step);
                box.rect.offset(0, level - (box.rect.top + box.rect.bottom) / 2);
                best = Candidate{};
                out.clear = tryBox(r, box);
                out.boxes.push_back(box);
                take(box, r);
            }
            taken.resize(mark);
            if (out.clear) {
                for (const TextBox& b : out.boxes) take(b, r);
                return out;
            }
        }
        return PlacedLabel{{}, false};
    }
};

}  // namespace

double lineBaseline(const TextBox& box, size_t index) {
    const size_t fromLast = box.lines.size() - 1 - index;
    return box.rect.bottom - 2 - (double)fromLast * lineStep(box.size);
}

std::vector<PlacedLabel> layoutLabels(int width, int height, std::vector<Obstacle> taken,
                                      const std::vector<LabelRequest>& labels,
                                      const TextMetrics& metrics) {
    std::vector<CRect> controls;
    for (const Obstacle& t : taken)
        if (t.control) controls.push_back(t.core);
    for (const LabelRequest& r : labels) controls.push_back(r.core.isEmpty() ? r.owner : r.core);
    // Child order first; labels left without a free spot then go first, since the ones placed
    // before them often had other spots to choose from. A crowded panel may also need its labels
    // slid the other way, or to give up nearest spots for free ones.
    std::vector<PlacedLabel> best;
    size_t bestMisses = labels.size() + 1;
    for (const Placer::Style style : {Placer::Style{true, 1}, Placer::Style{true, -1},
                                      Placer::Style{false, 1}, Placer::Style{false, -1}}) {
        std::vector<size_t> order(labels.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        for (int round = 0; round < 4 && bestMisses > 0; ++round) {
            Placer placer(width, height, taken, controls, metrics, style);
            std::vector<PlacedLabel> out(labels.size());
            for (size_t i : order) out[i] = placer.place(labels[i]);
            std::vector<size_t> missed, rest;
            for (size_t i : order) (out[i].clear ? rest : missed).push_back(i);
            if (missed.size() < bestMisses) {
                bestMisses = missed.size();
                best = std::move(out);
            }
            order = missed;
            order.insert(order.end(), rest.begin(), rest.end());
        }
    }
    return best;
}

}  // namespace art
