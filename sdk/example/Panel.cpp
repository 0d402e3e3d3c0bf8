/*
 * Draws each module's panel with cairo and gives QuillmoorModule the identity every module
 * reports. DrawPanel hands Paint and the design to sdk::DrawPanel through an untyped context
 * pointer. Paint fills the face, rim and title band, then centres the title, the vendor line and
 * each label. Subclass constructors add their controls and then call FinishPanel, which puts the
 * screws in place and sets the jacks to rest at 0.
 */
#include "Panel.h"

#include <cairo.h>

#include <cstring>

namespace quillmoor {

namespace {

void Centred(cairo_t* cr, double cx, double y, const char* text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    // Places the text so its inked extent is centred on cx. With a width of 40 and an x_bearing of
    // 1 at cx 42, the pen starts at 42 - 20 - 1 = 21.
    cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, y);
    cairo_show_text(cr, text);
}

void Paint(cairo_t* cr, int width, void* context) {
    const auto& d = *static_cast<const PanelDesign*>(context);
    // A teal face with a darker rim and a copper title band.
    cairo_set_source_rgb(cr, 0.09, 0.27, 0.29);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.05, 0.16, 0.17);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, 1, 1, width - 2, sdk::kPanelHeight - 2);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.72, 0.45, 0.24);
    cairo_rectangle(cr, 0, 22, width, 34);
    cairo_fill(cr);

    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 10);
    cairo_set_source_rgb(cr, 0.98, 0.95, 0.90);
    Centred(cr, width / 2.0, 37, d.title);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 8);
    Centred(cr, width / 2.0, 50, "Quillmoor");
    cairo_set_source_rgb(cr, 0.86, 0.92, 0.90);
    for (int i = 0; i < d.numLabels; ++i)
        Centred(cr, d.labels[i].cx, d.labels[i].cy, d.labels[i].text);
}

}  // namespace

CBitmap* DrawPanel(int width, const PanelDesign& design) {
    // Paint only reads the design; the cast lets it pass through the void pointer that comes back
    // as Paint's context.
    return sdk::DrawPanel(width, Paint, const_cast<PanelDesign*>(&design));
}

QuillmoorModule::QuillmoorModule(const PanelDesign& design, CFrame* frame,
                                 CControlListener* listener, const HostServices* services)
    : LibraryModule(kWidth, DrawPanel(kWidth, design), frame, listener, services),
      name(design.title) {
    getBackground()->forget();  // the view holds the panel now
    clipLevel = -1.f;           // no "Clip Level" choice
}

int QuillmoorModule::GetNameLen() {
    return (int)std::strlen(name);
}

int QuillmoorModule::GetVendorNameLen() {
    return (int)std::strlen(kVendor);
}

void QuillmoorModule::FinishPanel() {
    PutLeftScrews(nullptr, nullptr, listener);
    ResetPatchPoints(0.f);
}

}  // namespace quillmoor
