/*
 * Keeps bitmaps and tables shared by every plug-in instance, reference-counted under one mutex.
 * The first acquire seeds the random generator, registers bitmap sizes, loads the fixed bitmaps
 * and fills the note frequencies; the last release forgets all of them, panel bitmaps included.
 * panelBitmap adds panels by name on demand. bitmap and jackBitmap read without the lock, so they
 * are meant for use between acquire and release.
 */
#include "framework/SharedResources.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/gui/vstgui.h"

namespace shared {

namespace {

// Fields are name, frame width, frame height and frame count, in that order.
const BitmapInfo kBitmaps[kNumBitmaps] = {
    {"main_knob_s.png", 53, 53, 49},
    {"vert_switch_toggle.png", 40, 40, 2},
    {"vert_triple_switch_toggle.png", 40, 40, 3},
    {"screw.png", 16, 16, 10},
    {"MIDIpp.png", 38, 38, 2},
    {"led_blue.png", 12, 12, 5},
    {"led_red.png", 12, 12, 5},
    {"main_knob_big.png", 79, 79, 99},
    {"sknobit_gray.png", 37, 37, 31},
    {"sknobit_gray_5s.png", 37, 37, 5},
    {"sknobit_gray_7s2.png", 37, 37, 7},
    {"sknobit_gray_11s.png", 37, 37, 11},
    {"sknobit_gray_13s.png", 37, 37, 13},
    {"sknobit_gray_13s_fs.png", 37, 37, 13},
    {"sknobit_black.png", 37, 37, 31},
    {"sknobit_red.png", 37, 37, 31},
    {"red_button_small.png", 26, 26, 2},
    {"black_button_small.png", 26, 26, 2},
    {"white_button_small.png", 26, 26, 2},
    {"bb_up.png", 20, 20, 2},
    {"bb_down.png", 20, 20, 2},
    {"digits_mid_red.png", 13, 22, 10},
    {"plusminus.png", 13, 22, 3},
};

// Jacks are single images between 25 and 28 pixels wide and 28 and 31 high.
const BitmapInfo kJacks[kNumJackBitmaps] = {
    {"patchpoint1.png", 26, 29, 1}, {"patchpoint2.png", 25, 28, 1}, {"patchpoint3.png", 27, 30, 1},
    {"patchpoint4.png", 28, 31, 1}, {"patchpoint5.png", 26, 28, 1}, {"patchpoint6.png", 27, 29, 1},
    {"patchpoint7.png", 25, 30, 1}, {"patchpoint8.png", 28, 30, 1},
};

std::mutex lifeLock;
int instanceCount = 0;
CBitmap* bitmaps[kNumBitmaps] = {};
CBitmap* jacks[kNumJackBitmaps] = {};
std::vector<CBitmap*> panels;

}  // namespace

std::atomic<uint32_t> randomState{1};
float noteFrequency[128];

// An index out of range falls back to the first entry instead of failing.
const BitmapInfo& bitmapInfo(int index) {
    return kBitmaps[index >= 0 && index < kNumBitmaps ? index : 0];
}

const BitmapInfo& jackBitmapInfo(int index) {
    return kJacks[index >= 0 && index < kNumJackBitmaps ? index : 0];
}

void registerBitmapSizes() {
    // A strip's registered height is one frame times the frame count: 53 × 49 = 2597 for the first
    // knob.
    for (const auto& b : kBitmaps)
        CBitmap::registerResource(b.name, b.frameWidth, b.frameHeight * b.frames);
    for (const auto& b : kJacks) CBitmap::registerResource(b.name, b.frameWidth, b.frameHeight);
}

void acquire() {
    std::lock_guard<std::mutex> guard(lifeLock);
    // Only the first instance does the setup below.
    if (instanceCount++ > 0) return;
    // A renderer that wants identical runs fixes the seed; a host session gets a fresh one.
    const char* fixed = std::getenv("KOVATINE_RANDOM_SEED");
    char* end = nullptr;
    unsigned long seed = fixed ? std::strtoul(fixed, &end, 10) : 0;
    // The variable is used only when the whole string parses as a decimal number: "42" seeds 42,
    // while "42x" or "" falls back to the time.
    seedRandom(fixed && end != fixed && *end == 0 ? (uint32_t)seed : (uint32_t)std::time(nullptr));
    registerBitmapSizes();
    for (int i = 0; i < kNumBitmaps; ++i) bitmaps[i] = new CBitmap(kBitmaps[i].name);
    for (int i = 0; i < kNumJackBitmaps; ++i) jacks[i] = new CBitmap(kJacks[i].name);
    // Repeated multiplication in double, as the oscillators expect to the last bit.
    double f = 8.175798915636872;
    // Each entry is the previous one times the same ratio, computed in double and only then
    // narrowed to float.
    for (int n = 0; n < 128; ++n) {
        noteFrequency[n] = (float)f;
        f *= 1.059463094359;
    }
}

void release() {
    std::lock_guard<std::mutex> guard(lifeLock);
    // A release with no matching acquire is ignored instead of driving the count below zero.
    if (instanceCount <= 0 || --instanceCount > 0) return;
    for (auto*& b : bitmaps) {
        if (b) b->forget();
        b = nullptr;
    }
    for (auto*& b : jacks) {
        if (b) b->forget();
        b = nullptr;
    }
    // Panels go as well, so a panelBitmap call after this builds them again.
    for (CBitmap* b : panels) b->forget();
    panels.clear();
}

CBitmap* panelBitmap(const char* name, int width, int height) {
    std::lock_guard<std::mutex> guard(lifeLock);
    // A linear search by resource name; a repeated name returns the cached bitmap.
    for (CBitmap* b : panels)
        if (std::strcmp(b->getResourceName(), name) == 0) return b;
    int w, h;
    // A size already registered for the name wins over the width and height passed here.
    if (!CBitmap::resourceSize(name, w, h)) CBitmap::registerResource(name, width, height);
    auto* b = new CBitmap(name);
    panels.push_back(b);
    return b;
}

int instances() {
    std::lock_guard<std::mutex> guard(lifeLock);
    return instanceCount;
}

CBitmap* bitmap(int index) {
    // Null for a bad index, and also before the first acquire or after the last release.
    return index >= 0 && index < kNumBitmaps ? bitmaps[index] : nullptr;
}

CBitmap* jackBitmap(int index) {
    return index >= 0 && index < kNumJackBitmaps ? jacks[index] : nullptr;
}

void seedRandom(uint32_t seed) {
    // The state is kept within 31 bits.
    seed &= 0x7fffffffu;
    // Zero is a fixed point of the generator.
    randomState.store(seed ? seed : 1, std::memory_order_relaxed);
}

int randomChoice(int n) {
    if (n <= 0) return 0;
    // The raw value is scaled by 2^-31 and then by n; the clamp keeps c below n should the product
    // round up to n.
    int c = (int)((double)nextRandom() * (1.0 / 2147483648.0) * n);
    return c < n ? c : n - 1;
}

}  // namespace shared
