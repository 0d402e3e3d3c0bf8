#include "platform/gui/cresources.h"

#include <cairo.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gui/cbitmap.h"

namespace resources {

namespace {

struct Store {
    std::mutex lock;
    std::unordered_map<std::string, const Entry*> entries;
    std::unordered_map<std::string, cairo_surface_t*> decoded;

    ~Store() {
        for (auto& d : decoded)
            if (d.second) cairo_surface_destroy(d.second);
    }
};

Store& store() {
    static Store s;
    return s;
}

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

struct Reader {
    const unsigned char* data;
    size_t size;
    size_t at;
};

cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (length > r->size - r->at) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool pngSize(const unsigned char* data, size_t size, int& width, int& height) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    width = height = 0;
    // Signature, then the IHDR chunk: length, type, width, height.
    if (!data || size < 24 || std::memcmp(data, kSignature, 8) != 0) return false;
    if (std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    uint32_t w = bigEndian32(data + 16), h = bigEndian32(data + 20);
    if (w == 0 || h == 0 || w > 1u << 20 || h > 1u << 20) return false;
    width = (int)w;
    height = (int)h;
    return true;
}

void addTable(const Entry* table, int count) {
    if (!table) return;
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    for (int i = 0; i < count; ++i) {
        const Entry& e = table[i];
        if (!e.name || s.entries.count(e.name)) continue;
        s.entries.emplace(e.name, &e);
        int w, h;
        if (pngSize(e.data, e.size, w, h)) CBitmap::registerResource(e.name, w, h);
    }
}

const Entry* find(const char* name) {
    if (!name) return nullptr;
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.entries.find(name);
    return it == s.entries.end() ? nullptr : it->second;
}

cairo_surface_t* decodePNG(const unsigned char* data, size_t size) {
    int w, h;
    if (!pngSize(data, size, w, h)) return nullptr;
    Reader reader{data, size, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readChunk, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

cairo_surface_t* surface(const char* name) {
    if (!name) return nullptr;
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    auto known = s.decoded.find(name);
    if (known != s.decoded.end())
        return known->second ? cairo_surface_reference(known->second) : nullptr;
    auto it = s.entries.find(name);
    // Remember failures too, so a broken resource is not decoded again on every draw.
    cairo_surface_t* decoded =
        it == s.entries.end() ? nullptr : decodePNG(it->second->data, it->second->size);
    s.decoded.emplace(name, decoded);
    return decoded ? cairo_surface_reference(decoded) : nullptr;
}

}  // namespace resources
