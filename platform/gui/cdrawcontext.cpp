/*
 * Implements the drawing context on cairo. Each draw call builds a cairo path, then sets cairo's
 * source from the context's own colour fields through setSource and strokes or fills that path, so
 * colours, line width and mode live in C++ fields and reach cairo only at draw time. save() and
 * restore() pair cairo's state with the field stack kept by pushState and popState. The offscreen
 * context makes an image surface, hands it to the base through makeContext, and flushes before
 * reading pixels back. Text passes through drawable first.
 */
#include "platform/gui/cdrawcontext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gui/cbitmap.h"
#include "platform/gui/cutf8.h"
#ifdef _WIN32
#include "platform/gui/win32/fonts.h"
#endif

namespace {

// Maps a 0..255 channel to cairo's 0..1 range; e.g. 128 gives about 0.502.
double unit(uint8_t v) {
    return v / 255.0;
}

// Cairo puts the whole context into an error state on text that is not UTF-8: such text is
// drawn with replacement characters instead.
const char* drawable(const char* text, std::string& storage) {
    // The result may point into `storage`, so callers keep it alive until cairo has used the text.
    if (utf8::isValid(text)) return text;
    storage = utf8::sanitize(text);
    return storage.c_str();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CDrawContext

CDrawContext::CDrawContext(cairo_t* context) : cr(cairo_reference(context)) {
    // Matches drawMode's initial kAliasing, and sets a font so text drawn before any setFont has a
    // defined face and size.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    setFont(11);
}

// Drops the reference the constructor took.
CDrawContext::~CDrawContext() {
    cairo_destroy(cr);
}

void CDrawContext::setDrawMode(CDrawMode mode) {
    drawMode = mode;
    // drawLine also reads drawMode to choose its half-pixel shift, so the field and cairo's
    // setting must change together.
    cairo_set_antialias(cr, mode == kAntiAliasing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CDrawContext::setFont(double size, bool bold, bool condensed) {
#ifdef _WIN32
    // A null face falls through to selecting DejaVu Sans by name; sizes at or below 1 are set to 1
    // on both paths.
    if (cairo_font_face_t* face = win32::fontFace(bold, condensed)) {
        cairo_set_font_face(cr, face);
        cairo_set_font_options(cr, win32::fontOptions());
        cairo_set_font_size(cr, size > 1 ? size : 1);
        return;
    }
#endif
    cairo_select_font_face(cr, condensed ? "DejaVu Sans Condensed" : "DejaVu Sans",
                           CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size > 1 ? size : 1);
}

void CDrawContext::save() {
    cairo_save(cr);
    // cairo_save covers clip, transform and font; pushState covers the colours, width, mode and
    // offset kept in fields.
    pushState();
}

void CDrawContext::restore() {
    // Unpaired: keep the state rather than corrupt cairo's.
    if (popState()) cairo_restore(cr);
}

void CDrawContext::translate(int dx, int dy) {
    cairo_translate(cr, dx, dy);
    // offset accumulates every translation so getOffset reports the total; restore brings back the
    // saved value.
    offset.offset(dx, dy);
}

void CDrawContext::clipRect(const CRect& rect) {
    // An inverted rectangle becomes a zero-size one, leaving an empty clip.
    cairo_rectangle(cr, rect.left, rect.top, std::max(rect.width(), 0), std::max(rect.height(), 0));
    cairo_clip(cr);
}

CRect CDrawContext::getClipRect() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    // Rounds outward so the integer rect covers every partly clipped pixel; e.g. extents 0.5..10.2
    // give 0..11.
    return CRect((int)std::floor(x1), (int)std::floor(y1), (int)std::ceil(x2), (int)std::ceil(y2));
}

void CDrawContext::setSource(const CColor& c) {
    cairo_set_source_rgba(cr, unit(c.red), unit(c.green), unit(c.blue), unit(c.alpha));
}

void CDrawContext::strokePath() {
    setSource(frameColor);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

void CDrawContext::drawLine(const CPoint& a, const CPoint& b) {
    // Pixel centres, so a one-pixel line covers exactly one row or column of pixels.
    const double half = drawMode == kAliasing ? 0.5 : 0.0;
    cairo_move_to(cr, a.x + half, a.y + half);
    cairo_line_to(cr, b.x + half, b.y + half);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    strokePath();
    // Back to butt caps, which the other strokes here use unless they set their own.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void CDrawContext::drawPolyline(const CPointF* points, int count) {
    if (!points || count < 2) return;
    cairo_move_to(cr, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    strokePath();
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style) {
    if (rect.isEmpty()) return;
    // kDrawFilledAndStroked passes both tests: filled first, then outlined on top.
    if (style != kDrawStroked) {
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        setSource(fillColor);
        cairo_fill(cr);
    }
    if (style != kDrawFilled) {
        // The outline lies inside the rectangle, as a filled rectangle's edge pixels.
        const double inset = lineWidth / 2;
        // E.g. width 2 on (0,0,10,10): the path runs from 1,1 at 8 x 8, so the stroke covers 0..10
        // and no pixel outside.
        cairo_rectangle(cr, rect.left + inset, rect.top + inset, rect.width() - lineWidth,
                        rect.height() - lineWidth);
        strokePath();
    }
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style) {
    if (rect.isEmpty()) return;
    const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
    const double rx = rect.width() / 2.0, ry = rect.height() / 2.0;
    // A unit circle scaled by rx, ry gives the ellipse; cairo keeps the path in device space, so
    // restoring before the stroke keeps the line width unscaled.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    if (style != kDrawStroked) {
        setSource(fillColor);
        // fill_preserve keeps the path alive for the stroke that follows.
        style == kDrawFilled ? cairo_fill(cr) : cairo_fill_preserve(cr);
    }
    if (style != kDrawFilled) strokePath();
}

void CDrawContext::drawEllipse(const CPointF& centre, double diameter, CDrawStyle style) {
    // The negated test also rejects NaN.
    if (!(diameter > 0)) return;
    // Clears any current point so the arc does not join a line from earlier drawing.
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, diameter / 2, 0, 2 * M_PI);
    if (style != kDrawStroked) {
        setSource(fillColor);
        style == kDrawFilled ? cairo_fill(cr) : cairo_fill_preserve(cr);
    }
    if (style != kDrawFilled) strokePath();
}

void CDrawContext::drawBezier(const CPointF& p0, const CPointF& c1, const CPointF& c2,
                              const CPointF& p3) {
    cairo_move_to(cr, p0.x, p0.y);
    cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p3.x, p3.y);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    strokePath();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void CDrawContext::drawCardinalSpline(const CPointF* points, int count, double tension) {
    if (!points || count < 2) return;
    const std::vector<CPointF> b = cardinalToBezier(points, count, tension);
    cairo_move_to(cr, b[0].x, b[0].y);
    // For count 3 the vector has 7 points: b[0] starts the path and the triples at 1 and 4 give
    // two curves.
    for (size_t i = 1; i + 2 < b.size(); i += 3)
        cairo_curve_to(cr, b[i].x, b[i].y, b[i + 1].x, b[i + 1].y, b[i + 2].x, b[i + 2].y);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    strokePath();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

double CDrawContext::getStringWidth(const char* text) {
    if (!text || !*text) return 0;
    std::string storage;
    text = drawable(text, storage);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    return e.x_advance;
}

void CDrawContext::drawString(const char* text, const CRect& rect, CTextAlign align) {
    if (!text || !*text || rect.isEmpty()) return;
    std::string storage;
    text = drawable(text, storage);
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
    cairo_clip(cr);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // The text is already sanitised, so drawable returns it unchanged here.
    const double w = getStringWidth(text);
    double x = rect.left;
    if (align == kTextCenter) x = rect.left + (rect.width() - w) / 2;
    if (align == kTextRight) x = rect.right - w;
    // Centre the cap height rather than ascent + descent: labels look centred that way.
    cairo_text_extents_t caps;
    cairo_text_extents(cr, "H", &caps);
    // E.g. top 0, height 20, cap height 8: baseline 14, capitals span 6..14, centred; x and y are
    // then rounded to whole pixels.
    const double y = rect.top + (rect.height() + caps.height) / 2;
    cairo_move_to(cr, std::round(x), std::round(y));
    setSource(fontColor);
    cairo_show_text(cr, text);
    cairo_restore(cr);
}

bool CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& source,
                              uint8_t alpha) {
    if (!bitmap || dest.isEmpty()) return false;
    cairo_surface_t* s = bitmap->getSurface();
    if (!s) return false;
    cairo_save(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
    cairo_clip(cr);
    // Shifting the source puts bitmap pixel `source` at dest's top-left, and the clip keeps only
    // dest's size of it, which is how one frame of a strip is picked.
    cairo_set_source_surface(cr, s, dest.left - source.x, dest.top - source.y);
    // Whole-pixel placement: no resampling, so a frame of a strip shows exactly its pixels.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    if (alpha == 255)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, unit(alpha));
    cairo_restore(cr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// COffscreenContext

cairo_t* COffscreenContext::makeContext(cairo_surface_t* surface) {
    // cairo_create takes its own reference on the surface, leaving the context as its sole owner.
    cairo_t* context = cairo_create(surface);
    cairo_surface_destroy(surface);  // the context holds it now
    return context;
}

// makeContext's context arrives with one reference and the base adds one, so the body drops one
// and the base destructor frees it; `surface` is borrowed from that context, hence the default
// destructor.
COffscreenContext::COffscreenContext(int w, int h)
    : CDrawContext(makeContext(
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1)))),
      surface(cairo_get_target(cr)),
      width(std::max(w, 1)),
      height(std::max(h, 1)) {
    // The base took its own reference; drop the one makeContext handed over.
    cairo_destroy(cr);
}

COffscreenContext::~COffscreenContext() = default;

const unsigned char* COffscreenContext::getPixelData() const {
    // Flushing makes pending drawing reach memory before the raw bytes are read.
    cairo_surface_flush(surface);
    return cairo_image_surface_get_data(surface);
}

int COffscreenContext::getStride() const {
    return cairo_image_surface_get_stride(surface);
}

CColor COffscreenContext::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return CColor{0, 0, 0, 0};
    cairo_surface_flush(surface);
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + (size_t)y * cairo_image_surface_get_stride(surface);
    uint32_t p;
    // Copying bytes into a word avoids an unaligned read; ARGB32 stores native-endian words, so
    // the shifts pick the channels.
    std::copy(row + 4 * x, row + 4 * x + 4, reinterpret_cast<unsigned char*>(&p));
    const uint8_t a = p >> 24;
    // Fully transparent pixels return early, which also avoids dividing by zero below.
    if (a == 0) return CColor{0, 0, 0, 0};
    // Un-premultiplies with rounding: alpha 128, stored 64 gives (64 x 255 + 64) / 128 = 128; min
    // keeps the result within 255.
    auto un = [a](uint32_t v) { return (uint8_t)std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
    return CColor{un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff), a};
}

bool COffscreenContext::writePNG(const char* path, const char** error) const {
    if (!path || !*path) {
        // An empty or null name is refused before cairo is called.
        if (error) *error = "no file name";
        return false;
    }
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path);
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error) *error = cairo_status_to_string(status);
        return false;
    }
    return true;
}
