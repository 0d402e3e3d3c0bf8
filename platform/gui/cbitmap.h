// Bitmaps as size records. Images are found by resource file name in a process-wide registry
// of sizes; the drawing layer attaches the decoded pixels on first draw.
#pragma once

#include <string>

#include "platform/gui/cbase.h"

typedef struct _cairo_surface cairo_surface_t;

class CBitmap : public CReferenceCounter {
public:
    // Releases whatever the drawing layer attached (a decoded image surface, say).
    using PixelRelease = void (*)(void* pixels);

    // Looks the size up in the registry; an unknown (or null) name gives an empty bitmap that
    // reports isLoaded() false.
    explicit CBitmap(const char* resourceName);
    // Anonymous bitmap of the given size (negative sizes count as 0).
    CBitmap(int width, int height);
    ~CBitmap() override;

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    const char* getResourceName() const { return resourceName.c_str(); }
    bool isLoaded() const { return loaded; }

    // Pixel data owned by the bitmap from now on; the previous data is released first.
    void setPixels(void* pixels, PixelRelease release);
    void* getPixels() const { return pixels; }
    bool hasPixels() const { return pixels != nullptr; }
    PixelRelease getPixelRelease() const { return release; }

    // The decoded image for drawing: the pixels attached with setSurface, else the embedded
    // resource of this name, decoded now and kept. Null when there is none.
    cairo_surface_t* getSurface();
    // Attaches an image (the bitmap takes its own reference) and takes its size.
    void setSurface(cairo_surface_t* surface);
    // The decoded image's height (the registered size may claim more), else getHeight().
    int getDecodedHeight();

    // Registers (or replaces) the size of a named resource. Returns false for a null or empty
    // name or a negative size, which are not stored.
    static bool registerResource(const char* name, int width, int height);
    static bool resourceSize(const char* name, int& width, int& height);

private:
    std::string resourceName;
    int width = 0;
    int height = 0;
    bool loaded = false;
    bool decodeTried = false;
    void* pixels = nullptr;
    PixelRelease release = nullptr;
};
