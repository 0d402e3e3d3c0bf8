/*
 * Implements the drawing helpers on plain cairo. A Canvas owns an ARGB image surface and a context
 * drawing on it, and png() flushes that surface and streams its encoded bytes into a vector
 * through a callback. The free helpers each build a path or a pattern on the context they are
 * given and fill or stroke it, and the gradient helpers create and destroy their own pattern on
 * every call. font sets the face and size on the context, and textWidth and centredText measure
 * with whatever font was set last, so font must come first.
 */
#include "tools/artgen/Paint.h"

#include <cmath>

namespace art {

Canvas::Canvas(int width, int height)
    : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      context(cairo_create(surface)),
      w(width),
      h(height) {}

Canvas::~Canvas() {
    // The context is destroyed before the surface it draws on.
    cairo_destroy(context);
    cairo_surface_destroy(surface);
}

namespace {
// Write callback for cairo's PNG stream: the closure is the output vector, and each chunk is
// appended in the order cairo hands it over.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::vector<unsigned char> Canvas::png() const {
    std::vector<unsigned char> out;
    // Flushing pushes any pending drawing into the surface's memory before it is encoded.
    cairo_surface_flush(surface);
    cairo_surface_write_to_png_stream(surface, append, &out);
    return out;
}

void setColour(cairo_t* cr, const Rgb& c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is capped at half the shorter side. For example w = 10, h = 4, r = 3.5 gives r =
    // 2, so the two end arcs meet as a pill instead of overlapping.
    r = std::fmin(r, std::fmin(w, h) / 2);
    // A new sub-path keeps the first arc from being joined by a line to the current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void shadedCircle(cairo_t* cr, double cx, double cy, double r, const Rgb& light, const Rgb& dark) {
    cairo_pattern_t* p = cairo_pattern_create_linear(cx, cy - r, cx, cy + r);
    cairo_pattern_add_color_stop_rgb(p, 0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(p, 1, dark.r, dark.g, dark.b);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void softShadow(cairo_t* cr, double cx, double cy, double r, double strength) {
    // Full strength out to 0.6 r, fading to nothing at 1.25 r, so the shadow reaches a quarter
    // radius beyond the part.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r * 0.6, cx, cy, r * 1.25);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, strength);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r * 1.25, 0, 2 * M_PI);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void font(cairo_t* cr, double size, bool bold, bool condensed) {
    cairo_select_font_face(cr, condensed ? "DejaVu Sans Condensed" : "DejaVu Sans",
                           CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double textWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    // The advance, not the inked width, so centring also counts the glyphs' side bearings.
    return e.x_advance;
}

void centredText(cairo_t* cr, const std::string& text, double cx, double baseline) {
    cairo_move_to(cr, cx - textWidth(cr, text) / 2, baseline);
    cairo_show_text(cr, text.c_str());
}

void brushed(cairo_t* cr, double x, double y, double w, double h, double strength, uint32_t seed) {
    // A zero seed is replaced by 1. Each row advances a linear congruential state, and bits 8 to
    // 15 give a shade. Alpha grows with the distance from mid grey, so shade 0.9 draws white at
    // strength × 0.8, while shades near 0.5 hardly show.
    uint32_t s = seed ? seed : 1;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1);
    for (int row = 0; row < (int)h; ++row) {
        s = s * 1664525u + 1013904223u;
        const double shade = ((s >> 8) & 0xff) / 255.0;
        const bool light = shade > 0.5;
        cairo_set_source_rgba(cr, light ? 1 : 0, light ? 1 : 0, light ? 1 : 0,
                              strength * std::fabs(shade - 0.5) * 2);
        // The half-pixel offset centres the one-pixel line on the row, so it covers exactly that
        // row.
        cairo_move_to(cr, x, y + row + 0.5);
        cairo_line_to(cr, x + w, y + row + 0.5);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

double knobAngle(double v) {
    // v = 0 gives 135°, v = 0.5 gives 270°, which is straight up with cairo's y axis pointing
    // down, and v = 1 gives 405°.
    return (135.0 + 270.0 * v) * M_PI / 180.0;
}

}  // namespace art
