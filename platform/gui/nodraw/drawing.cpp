// Drawing for a build without an editor window (KOVATINE_EDITOR_WINDOW off): the rack's views
// still exist, since the editor owns the rack, but nothing is ever shown, so contexts keep
// their state and draw no pixels. The same interface carries the real backends.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/gui/cbitmap.h"
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cresources.h"

CDrawContext::CDrawContext(cairo_t* context) : cr(context) {}

CDrawContext::~CDrawContext() = default;

void CDrawContext::setDrawMode(CDrawMode mode) {
    drawMode = mode;
}

void CDrawContext::setFont(double, bool, bool) {}

void CDrawContext::save() {
    pushState();
}

void CDrawContext::restore() {
    popState();
}

void CDrawContext::translate(int dx, int dy) {
    offset.offset(dx, dy);
}

void CDrawContext::clipRect(const CRect&) {}

// Nothing clips: everything would be drawn, and nothing is.
CRect CDrawContext::getClipRect() const {
    return CRect(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);
}

void CDrawContext::setSource(const CColor&) {}
void CDrawContext::strokePath() {}
void CDrawContext::drawLine(const CPoint&, const CPoint&) {}
void CDrawContext::drawPolyline(const CPointF*, int) {}
void CDrawContext::drawRect(const CRect&, CDrawStyle) {}
void CDrawContext::drawEllipse(const CRect&, CDrawStyle) {}
void CDrawContext::drawEllipse(const CPointF&, double, CDrawStyle) {}
void CDrawContext::drawBezier(const CPointF&, const CPointF&, const CPointF&, const CPointF&) {}
void CDrawContext::drawCardinalSpline(const CPointF*, int, double) {}
void CDrawContext::drawString(const char*, const CRect&, CTextAlign) {}

// Without a font, an average advance of the editor's 11-pixel font, so layouts that measure
// text still come out in proportion.
double CDrawContext::getStringWidth(const char* text) {
    return text ? 6.5 * double(std::strlen(text)) : 0;
}

bool CDrawContext::drawBitmap(CBitmap*, const CRect&, const CPoint&, uint8_t) {
    return false;
}

COffscreenContext::COffscreenContext(int w, int h)
    : CDrawContext(nullptr), surface(nullptr), width(std::max(w, 1)), height(std::max(h, 1)) {}

COffscreenContext::~COffscreenContext() = default;

const unsigned char* COffscreenContext::getPixelData() const {
    return nullptr;
}

int COffscreenContext::getStride() const {
    return 4 * width;
}

CColor COffscreenContext::getPixel(int, int) const {
    return CColor{0, 0, 0, 0};
}

bool COffscreenContext::writePNG(const char*, const char** error) const {
    if (error) *error = "this build draws no pictures";
    return false;
}

// No decoder: bitmaps keep their registered sizes and have no pixels.
cairo_surface_t* CBitmap::getSurface() {
    return nullptr;
}

void CBitmap::setSurface(cairo_surface_t*) {
    setPixels(nullptr, nullptr);
}

int CBitmap::getDecodedHeight() {
    return getHeight();
}

cairo_surface_t* resources::decodePNG(const unsigned char*, size_t) {
    return nullptr;
}

cairo_surface_t* resources::surface(const char*) {
    return nullptr;
}
