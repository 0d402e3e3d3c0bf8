// Decoded images on cairo: the pixels behind bitmaps and embedded resources. The rest of the
// bitmap and resource code needs no drawing library.
#include <cairo.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/gui/cbitmap.h"
#include "platform/gui/cresources.h"

namespace {

// The release function doubles as a tag: getSurface recognises pixels held as a cairo surface by
// comparing against it.
void releaseSurface(void* pixels) {
    cairo_surface_destroy(static_cast<cairo_surface_t*>(pixels));
}

struct Reader {
    const unsigned char* data;
    size_t size;
    size_t at;
};

// Cairo's stream callback must fill all `length` bytes or fail. Comparing with the bytes left
// (size - at) cannot overflow, because `at` never exceeds `size`; a 100-byte buffer read up to 96
// refuses a read of 8.
cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (length > r->size - r->at) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// Decoded resources, shared by every bitmap of the process.
struct Decoded {
    std::mutex lock;
    std::unordered_map<std::string, cairo_surface_t*> surfaces;

    ~Decoded() {
        for (auto& d : surfaces)
            if (d.second) cairo_surface_destroy(d.second);
    }
};

// Built on first use; a function-local static is initialised once even with concurrent callers.
Decoded& decoded() {
    static Decoded d;
    return d;
}

}  // namespace

cairo_surface_t* CBitmap::getSurface() {
    // Only pixels set with releaseSurface are a cairo surface. Decoding is tried once per bitmap,
    // so a missing resource is not looked up on every draw.
    if (pixels && release == releaseSurface) return static_cast<cairo_surface_t*>(pixels);
    if (pixels || decodeTried) return nullptr;  // foreign pixels, or nothing to decode
    decodeTried = true;
    if (cairo_surface_t* s = resources::surface(resourceName.c_str())) {
        setPixels(s, releaseSurface);
        return s;
    }
    return nullptr;
}

void CBitmap::setSurface(cairo_surface_t* surface) {
    if (!surface) {
        setPixels(nullptr, nullptr);
        return;
    }
    // Setting the surface already held adds no second reference.
    if (surface != pixels) setPixels(cairo_surface_reference(surface), releaseSurface);
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    loaded = true;
}

int CBitmap::getDecodedHeight() {
    cairo_surface_t* image = getSurface();
    return image ? cairo_image_surface_get_height(image) : getHeight();
}

namespace resources {

cairo_surface_t* decodePNG(const unsigned char* data, size_t size) {
    int w, h;
    // Data for which pngSize gives no size is refused before cairo reads it.
    if (!pngSize(data, size, w, h)) return nullptr;
    Reader reader{data, size, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readChunk, &reader);
    // On failure cairo returns an error surface rather than null, and that surface still has to be
    // destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

cairo_surface_t* surface(const char* name) {
    if (!name) return nullptr;
    Decoded& d = decoded();
    std::lock_guard<std::mutex> guard(d.lock);
    auto known = d.surfaces.find(name);
    if (known != d.surfaces.end())
        return known->second ? cairo_surface_reference(known->second) : nullptr;
    const Entry* entry = find(name);
    // Remember failures too, so a broken resource is not decoded again on every draw.
    cairo_surface_t* image = entry ? decodePNG(entry->data, entry->size) : nullptr;
    d.surfaces.emplace(name, image);
    return image ? cairo_surface_reference(image) : nullptr;
}

}  // namespace resources
