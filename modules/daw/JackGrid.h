// The ten host jacks of "SA11 Audio/CV From DAW" and "SA12 Audio/CV To DAW": two columns, five
// rows; channels run along the rows, so each row is a stereo pair.
#pragma once

#include "framework/PatchPoint.h"

namespace daw {

// Fills jacks[0..9] in channel order with add(x, y, label) and null-terminates at jacks[10].
template <class AddFn>
void AddJackGrid(PatchPoint** jacks, AddFn add) {
    static const char* const kLabels[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const int xs[2] = {24, 72};
    const int ys[5] = {58, 101, 144, 187, 230};
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 2; ++col) {
            int c = row * 2 + col;
            jacks[c] = add(xs[col], ys[row], kLabels[c]);
        }
    jacks[10] = nullptr;
}

}  // namespace daw
