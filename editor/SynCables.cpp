// Cable geometry and drawing: where cables end, which area they may cover, and the two styles
// (anti-aliased splines with transparency, shadow and plugs, or three plain Bézier strokes).
#include <algorithm>
#include <cstdlib>

#include "editor/SynEditor.h"

namespace {

// Anti-aliased style, ARGB; the "CPU Lite Cables" style uses the same RGB, opaque.
constexpr uint32_t kPalette[8] = {0x32000000, 0xFF7D0A0A, 0xFF195A19, 0xFF0A0A7D,
                                  0xFF505050, 0xFF995104, 0xFF592C68, 0xFF0A0A0A};
// Indexed by the "Transparency" menu entry 0..4. Entry 0 keeps cables opaque, and
// TransparencyAlpha gives 255 for any entry outside the table.
constexpr int kTransparencyAlphas[5] = {255, 150, 100, 70, 40};
// A float copy of the row height (RackModel::kRowHeight), so the sag formulas in CableArea and
// DrawCable stay in floating point.
constexpr float kRowHeightF = 291.f;

// Turns integer rack points into the double-precision points that the Bézier, spline and ellipse
// calls take.
CPointF F(const CPoint& p) {
    return CPointF{(double)p.x, (double)p.y};
}

}  // namespace

// Unpacks an ARGB palette entry: bits 16..23 are red, 8..15 green, 0..7 blue, and the top byte is
// alpha unless `lite` forces 255. An index outside 0..7 falls back to entry 0, the shadow colour.
CColor SynEditor::CableColour(int index, bool lite) {
    const uint32_t c = kPalette[index >= 0 && index < 8 ? index : 0];
    return CColor{(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c,
                  lite ? (uint8_t)255 : (uint8_t)(c >> 24)};
}

int SynEditor::TransparencyAlpha(int choice) {
    return choice >= 0 && choice < 5 ? kTransparencyAlphas[choice] : 255;
}

// Example: alpha 150 gives 150 / 255.0 * 50 = 29.4, so 29; an opaque cable (255) gets a shadow
// alpha of 50.
int SynEditor::ShadowAlpha(int alpha) {
    // In floating point: integer division would round every alpha below 255 down to 0.
    return (int)(alpha / 255.0 * 50);
}

// Adds 45 to each colour channel and keeps alpha. The drawing loops call it once per narrower
// stroke, so the cable's centre comes out lighter than its edges.
CColor SynEditor::Lighten(const CColor& c) {
    return CColor{(uint8_t)(c.red + 45), (uint8_t)(c.green + 45), (uint8_t)(c.blue + 45), c.alpha};
}

// The rectangle, in rack coordinates, that a cable between a and b can cover; used both for
// invalidating and for skipping cables outside the clip. The extra 7 on the right matches the
// middle-point shift DrawCable makes for ends at most 4 px apart. Example: ends at y 100 and 391
// give bottom = (291*2/291 + 1)*15 + 391 + 20 = 456.
CRect SynEditor::CableArea(const CPoint& a, const CPoint& b) {
    const int minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    const int minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    const int right = maxX + 20 + (std::abs(a.x - b.x) <= 4 ? 7 : 0);
    // The sag grows with the height the cable spans.
    const int bottom =
        (int)(((float)(maxY - minY) * 2.f / kRowHeightF + 1.f) * 15.f + (float)maxY + 20.f);
    return CRect(minX - 5, minY - 5, right, bottom);
}

// The jack's centre plus its anchor offset, moved by its module's origin, so the point lies in the
// module's parent (rack) coordinates. A null jack gives a default point.
CPoint SynEditor::CableEnd(const PatchPoint* jack) {
    if (!jack) return CPoint();
    const CRect& r = jack->getViewSize();
    CPoint p(r.left + r.width() / 2 + jack->anchorDX, r.top + r.height() / 2 + jack->anchorDY);
    if (const CView* m = jack->getParentView()) {
        const CRect& mr = m->getViewSize();
        p.offset(mr.left, mr.top);
    }
    return p;
}

// CableArea is in rack coordinates, so it is shifted by the rack's child origin (which follows
// scrolling) before the frame is asked to redraw it. Nothing happens before Attach has supplied
// frame and rack.
void SynEditor::InvalidateCableArea(const CPoint& a, const CPoint& b) {
    if (!frame || !rack) return;
    CRect r = CableArea(a, b);
    const CPoint origin = rack->getChildOrigin();
    r.offset(origin.x, origin.y);
    frame->invalidRect(r);
}

// The ends are taken in the same input-then-output order that DrawCables uses, so both give the
// same area.
void SynEditor::InvalidateCable(const Connection* c) {
    if (c) InvalidateCableArea(CableEnd(c->input), CableEnd(c->output));
}

// Strokes are 8, 5 and 2 px wide, each lighter than the last. The lite style is one cubic Bézier
// whose two control points are both the sag point below the midpoint. Example: two ends on the
// same y give a sag point 22 px below them.
void SynEditor::DrawCable(CDrawContext* ctx, const CPoint& a, const CPoint& b, CColor colour,
                          CColor shadow, bool lite) {
    const int widths[3] = {8, 5, 2};
    const float dy = (float)std::abs(a.y - b.y);
    const int maxY = std::max(a.y, b.y);
    if (lite) {
        const CPointF c{(a.x + b.x) / 2.0,
                        (double)(int)((dy * 2.f / kRowHeightF + 1.f) * 22.f + (float)maxY)};
        for (int w : widths) {
            ctx->setFrameColor(colour);
            ctx->setLineWidth(w);
            ctx->drawBezier(F(a), c, c, F(b));
            colour = Lighten(colour);
        }
        return;
    }
    // The anti-aliased style is a three-point cardinal spline. The shadow's middle point lies 30
    // px below the lower end and 15 px right of the midpoint; the cable's own middle point is then
    // moved 15 left and 15 up.
    CPointF m{(a.x + b.x) / 2.0 + 15 + (std::abs(a.x - b.x) <= 4 ? 7 : 0), (double)maxY + 30};
    CPointF points[3] = {F(a), m, F(b)};
    ctx->setFrameColor(shadow);
    ctx->setLineWidth(8);
    ctx->drawCardinalSpline(points, 3, 0.5);
    // The cable hangs above and left of its shadow.
    points[1].x -= 15;
    points[1].y -= 15;
    CColor plug = colour;
    // The plugs are filled at both ends before the strokes, so the cable is drawn over them.
    for (int w : widths) {
        ctx->setFillColor(plug);
        ctx->drawEllipse(F(a), w, kDrawFilled);
        ctx->drawEllipse(F(b), w, kDrawFilled);
        plug = Lighten(plug);
    }
    for (int w : widths) {
        ctx->setFrameColor(colour);
        ctx->setLineWidth(w);
        ctx->drawCardinalSpline(points, 3, 0.5);
        colour = Lighten(colour);
    }
}

// Each cable whose area misses the clip is skipped. Transparency only sets the alpha of non-lite
// cables. The shadow alpha is set in both modes, but the lite style never draws a shadow.
void SynEditor::DrawCables(CDrawContext* ctx, const CRect& clip) {
    if (!ctx) return;
    const bool lite = options.cpuLiteCables;
    const int alpha = TransparencyAlpha(options.transparency);
    ctx->save();
    ctx->setDrawMode(lite ? kAliasing : kAntiAliasing);
    CColor shadow = CableColour(0, lite);
    shadow.alpha = (uint8_t)ShadowAlpha(alpha);
    // Cables are drawn in list order, so a later cable covers an earlier one where they cross.
    for (const Connection* c = model.FirstCable(); c; c = c->next) {
        const CPoint a = CableEnd(c->input), b = CableEnd(c->output);
        if (!CableArea(a, b).rectOverlap(clip)) continue;
        CColor colour = CableColour(c->colour, lite);
        if (!lite) colour.alpha = (uint8_t)alpha;
        DrawCable(ctx, a, b, colour, shadow, lite);
    }
    // The cable in the hand is always drawn opaque.
    if (dragOrigin) {
        // Unlike the rack's cables, the cable in the hand gets a shadow with the palette's own
        // alpha rather than one derived from the transparency choice.
        const CPoint a = CableEnd(dragOrigin);
        if (CableArea(a, dragPoint).rectOverlap(clip))
            DrawCable(ctx, a, dragPoint, CableColour(dragColour, lite), CableColour(0, lite), lite);
    }
    ctx->restore();
}

// Stores the frame point for ReplayCableDrag and redraws the old area before the end moves, then
// the new one. `from` is in rack coordinates, so a scroll does not change it, but dragPoint is
// converted again after AutoScroll because the rack's origin may have moved. A MIDI-link drag also
// centres the plug view on the pointer.
void SynEditor::MoveCableDrag(const CPoint& framePoint) {
    if (!dragOrigin) return;
    lastDragFramePoint = framePoint;
    const CPoint from = CableEnd(dragOrigin);
    InvalidateCableArea(from, dragPoint);
    dragPoint = FrameToRack(framePoint);
    if (dragOrigin->signalClass == PatchPoint::kMidiLink && midiPlug) {
        CRect r = midiPlug->getViewSize();
        midiPlug->invalid();
        r.moveTo(dragPoint.x - r.width() / 2, dragPoint.y - r.height() / 2);
        midiPlug->setViewSize(r);
    }
    if (AutoScroll(framePoint.y)) {
        // Keep scrolling while the pointer rests beyond the edge.
        if (cableDragTimer && !cableDragTimer->isRunning()) cableDragTimer->start();
        dragPoint = FrameToRack(framePoint);
    } else if (cableDragTimer) {
        cableDragTimer->stop();
    }
    InvalidateCableArea(from, dragPoint);
}

// Repeats the last move so auto-scroll keeps going while the pointer rests. Once no drag is in
// progress, the timer is stopped.
void SynEditor::ReplayCableDrag() {
    if (!dragOrigin) {
        if (cableDragTimer) cableDragTimer->stop();
        return;
    }
    MoveCableDrag(lastDragFramePoint);
}
