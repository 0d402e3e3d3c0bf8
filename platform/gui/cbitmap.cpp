/*
 * Implements CBitmap's sizes and pixel ownership. A mutex-guarded, function-local registry maps
 * resource names to sizes. A named bitmap takes its size from there, or else from its embedded PNG
 * header. setPixels releases the old data before taking new data, and the destructor releases the
 * last.
 */
#include "platform/gui/cbitmap.h"

#include <mutex>
#include <unordered_map>

#include "platform/gui/cresources.h"

namespace {

struct Size {
    int width, height;
};

// Plug-in instances may be created on several host threads at once.
struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, Size> sizes;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

CBitmap::CBitmap(const char* name) : resourceName(name ? name : "") {
    // resourceSize zeroes both sizes on a miss, so the header fallback starts from 0 by 0.
    loaded = resourceSize(name, width, height);
    if (!loaded) {
        // Not registered yet: an embedded image knows its size from its header.
        if (const resources::Entry* e = resources::find(name))
            loaded = resources::pngSize(e->data, e->size, width, height);
    }
}

CBitmap::CBitmap(int w, int h) : width(std::max(w, 0)), height(std::max(h, 0)), loaded(true) {}

CBitmap::~CBitmap() {
    setPixels(nullptr, nullptr);
}

void CBitmap::setPixels(void* newPixels, PixelRelease newRelease) {
    // Setting the same pointer again must not free it, because the bitmap keeps holding it.
    if (pixels && release && pixels != newPixels) release(pixels);
    pixels = newPixels;
    release = newRelease;
}

bool CBitmap::registerResource(const char* name, int width, int height) {
    if (!name || !*name || width < 0 || height < 0) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // operator[] inserts or overwrites, so a later registration replaces an earlier size.
    r.sizes[name] = Size{width, height};
    return true;
}

bool CBitmap::resourceSize(const char* name, int& width, int& height) {
    width = height = 0;
    if (!name || !*name) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.sizes.find(name);
    if (it == r.sizes.end()) return false;
    width = it->second.width;
    height = it->second.height;
    return true;
}
