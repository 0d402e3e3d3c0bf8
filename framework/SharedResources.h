// What every module of every instance shares: the control bitmaps, the jack bitmaps, the
// random generator and the note-frequency table. Created by the first instance that opens,
// released by the last one that closes; safe when hosts create instances on several threads.
#pragma once

#include <atomic>
#include <cstdint>

class CBitmap;

namespace shared {

// Shared control bitmaps, in their fixed order.
enum Bitmap {
    kKnob = 0,        // "main_knob_s.png", 49 frames of 53 x 53
    kSwitch2,         // "vert_switch_toggle.png"
    kSwitch3,         // "vert_triple_switch_toggle.png"
    kScrew,           // "screw.png"
    kMidiJack,        // "MIDIpp.png"
    kLedBlue,         // "led_blue.png"
    kLedRed,          // "led_red.png"
    kKnobBig,         // "main_knob_big.png"
    kKnobSmall,       // "sknobit_gray.png"
    kKnobStep5,       // "sknobit_gray_5s.png"
    kKnobStep7,       // "sknobit_gray_7s2.png"
    kKnobStep11,      // "sknobit_gray_11s.png"
    kKnobStep13,      // "sknobit_gray_13s.png"
    kKnobStep13b,     // "sknobit_gray_13s_fs.png"
    kKnobSmallBlack,  // "sknobit_black.png"
    kKnobSmallRed,    // "sknobit_red.png"
    kButtonRed,       // "red_button_small.png"
    kButtonBlack,     // "black_button_small.png"
    kButtonWhite,     // "white_button_small.png"
    kButtonUp,        // "bb_up.png"
    kButtonDown,      // "bb_down.png"
    kDigits,          // "digits_mid_red.png"
    kPlusMinus,       // "plusminus.png"
    kNumBitmaps
};

struct BitmapInfo {
    const char* name;
    int frameWidth;
    int frameHeight;
    int frames;
};

const BitmapInfo& bitmapInfo(int index);
constexpr int kNumJackBitmaps = 8;
const BitmapInfo& jackBitmapInfo(int index);

// Registers the sizes of every shared bitmap with the toolkit's registry (idempotent).
void registerBitmapSizes();

// Reference-counted life of the shared set. acquire() by every instance that opens, release()
// by every instance that closes; the first creates, the last frees.
void acquire();
void release();
int instances();

// Valid between the first acquire() and the last release(); null otherwise.
CBitmap* bitmap(int index);
CBitmap* jackBitmap(int index);
// A module class's panel bitmap, kept per class until the last instance closes.
CBitmap* panelBitmap(const char* name, int width, int height);

// The shared random generator: state := state x 16807 mod 2^31, a draw of n choices is the
// integer part of state x 2^-31 x n. No lock: concurrent use only costs randomness.
void seedRandom(uint32_t seed);
// The generator's state, defined once in SharedResources.cpp. The draw is inline: filters draw
// one offset every sample, and a call there costs more than the draw and spills the caller's
// registers.
extern std::atomic<uint32_t> randomState;

inline uint32_t nextRandom() {
    uint32_t s = randomState.load(std::memory_order_relaxed);
    s = (uint32_t)(((uint64_t)s * 16807u) & 0x7fffffffu);
    if (!s) s = 1;
    randomState.store(s, std::memory_order_relaxed);
    return s;
}
int randomChoice(int n);

// MIDI note n in hertz.
extern float noteFrequency[128];
inline float NoteFrequency(int note) {
    return noteFrequency[note & 127];
}

}  // namespace shared
