#include "platform/gui/cbase.h"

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
