/*
 * SharedBitmaps fills this library's control-bitmap table and calls shared::acquire when built and
 * shared::release when destroyed. DrawPanel paints with cairo into a new ARGB image kPanelHeight
 * tall and wraps it in a CBitmap.
 */
#include "sdk/LibraryModule.h"

#include <cairo.h>

#include "resources/EmbeddedResources.h"

namespace sdk {

SharedBitmaps::SharedBitmaps() {
    // This library's toolkit has a table of its own, empty until filled here.
    InstallControlResources();
    shared::acquire();
}

SharedBitmaps::~SharedBitmaps() {
    shared::release();
}

CBitmap* DrawPanel(int width, void (*paint)(cairo_t*, int, void*), void* context) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, kPanelHeight);
    cairo_t* cr = cairo_create(surface);
    // Without a paint function the panel stays fully transparent.
    if (paint) paint(cr, width, context);
    // The context is destroyed and the surface flushed before the bitmap takes it, so all drawing
    // has reached the pixels.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto* bitmap = new CBitmap(width, kPanelHeight);
    bitmap->setSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

LibraryModule::LibraryModule(int width, CBitmap* panel, CFrame* frame, CControlListener* l,
                             const HostServices* services)
    : Module(CRect(0, 0, width, kPanelHeight), frame, panel, services) {
    listener = l;
}

}  // namespace sdk
