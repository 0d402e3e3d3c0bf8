// What every drawing backend shares: the context's own state and the spline geometry, so
// curves keep their shape on each.
#include "platform/gui/cdrawcontext.h"

void CDrawContext::setLineWidth(double width) {
    lineWidth = width > 0 ? width : 0;
}

void CDrawContext::pushState() {
    stack.push_back({frameColor, fillColor, fontColor, lineWidth, drawMode, offset});
}

bool CDrawContext::popState() {
    if (stack.empty()) return false;
    const State& s = stack.back();
    frameColor = s.frame;
    fillColor = s.fill;
    fontColor = s.font;
    lineWidth = s.lineWidth;
    drawMode = s.mode;
    offset = s.offset;
    stack.pop_back();
    return true;
}

std::vector<CPointF> CDrawContext::cardinalToBezier(const CPointF* p, int count, double tension) {
    std::vector<CPointF> out;
    if (!p || count < 1) return out;
    out.push_back(p[0]);
    // The tangent at each point is tension x (next - previous); an end point uses itself as
    // its missing neighbour. A Bézier control point lies a third of a tangent away.
    const double k = tension / 3.0;
    for (int i = 0; i + 1 < count; ++i) {
        const CPointF& prev = p[i > 0 ? i - 1 : 0];
        const CPointF& a = p[i];
        const CPointF& b = p[i + 1];
        const CPointF& next = p[i + 2 < count ? i + 2 : count - 1];
        out.push_back({a.x + k * (b.x - prev.x), a.y + k * (b.y - prev.y)});
        out.push_back({b.x - k * (next.x - a.x), b.y - k * (next.y - a.y)});
        out.push_back(b);
    }
    return out;
}
