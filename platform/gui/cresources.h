// Image resources embedded in the library, looked up by file name. A resource library hands its
// table over once; sizes come from the PNG header without decoding, and the pixels are decoded
// on first use only (hosts load plug-ins just to scan them, so nothing heavy happens earlier).
#pragma once

#include <cstddef>

typedef struct _cairo_surface cairo_surface_t;

namespace resources {

struct Entry {
    const char* name;           // file name, e.g. "main_knob_s.png"
    const unsigned char* data;  // PNG bytes
    size_t size;
};

// Adds a table (it must outlive the process's use of it). Names already known keep their
// first entry. Registers every entry's size with the bitmap registry.
void addTable(const Entry* table, int count);
// The entry of that name, or null.
const Entry* find(const char* name);
// Width and height from the PNG header; false for data that is no PNG.
bool pngSize(const unsigned char* data, size_t size, int& width, int& height);
// The decoded image of a named resource, cached for the process. The caller gets its own
// reference (release it with cairo_surface_destroy); null when unknown or undecodable.
cairo_surface_t* surface(const char* name);
// Decodes PNG bytes; null when they are not a readable PNG.
cairo_surface_t* decodePNG(const unsigned char* data, size_t size);

}  // namespace resources
