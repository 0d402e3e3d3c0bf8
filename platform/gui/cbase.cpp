/*
 * Keeps the process-wide knob mode in one relaxed atomic that refuses unknown modes, and fills a
 * key event's UTF-8 text from a code point.
 */
#include "platform/gui/cbase.h"

#include "platform/gui/cutf8.h"

namespace {
std::atomic<int> knobMode{kLinearMode};
}

bool setKnobMode(int mode) {
    if (mode != kCircularMode && mode != kRelativCircularMode && mode != kLinearMode) return false;
    knobMode.store(mode, std::memory_order_relaxed);
    return true;
}

int getKnobMode() {
    return knobMode.load(std::memory_order_relaxed);
}

void CKeyCode::setCharacter(uint32_t codePoint) {
    const int n = utf8::encode(codePoint, text);
    text[n] = 0;
    // When nothing was encoded, n is 0, so the text is empty and the character is 0 too.
    character = n ? static_cast<int>(codePoint) : 0;
}
