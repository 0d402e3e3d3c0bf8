/*
 * Keeps one process-wide registry from resource names to the table entries handed in by addTable,
 * and a mutex guards it. When each entry is added, its PNG header gives the width and height
 * passed to the bitmap registry. find looks names up under the same lock.
 */
#include "platform/gui/cresources.h"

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
    // Only pointers into the caller's table are stored; the bytes are never copied.
    std::unordered_map<std::string, const Entry*> entries;
};

Store& store() {
    // The function-local static is built on first use, and its initialisation is thread-safe.
    static Store s;
    return s;
}

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

}  // namespace

bool pngSize(const unsigned char* data, size_t size, int& width, int& height) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    width = height = 0;
    // Signature, then the IHDR chunk: length, type, width, height.
    if (!data || size < 24 || std::memcmp(data, kSignature, 8) != 0) return false;
    if (std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    uint32_t w = bigEndian32(data + 16), h = bigEndian32(data + 20);
    // A zero dimension or one above 1u << 20 is refused, and width and height then stay 0.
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
        // Null names are skipped, and a name seen before keeps its first entry.
        if (!e.name || s.entries.count(e.name)) continue;
        s.entries.emplace(e.name, &e);
        int w, h;
        // Only entries whose header parses have a size registered.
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

}  // namespace resources
