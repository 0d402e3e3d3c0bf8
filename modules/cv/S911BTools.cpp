/*
 * Computes every output of X and Y afresh each sample, with no state kept between samples.
 */
#include "modules/cv/S911BTools.h"

#include <algorithm>
#include <cmath>

S911BTools::S911BTools(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                       const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    invertX = AddOutput(73, 58, "Invert");
    invertY = AddOutput(73, 101, "Invert");
    max = AddOutput(73, 144, "Max");
    compare = AddOutput(73, 187, "Compare");
    ratio = AddOutput(73, 230, "X / 4Y");
    inX = AddInput(22, 58, "In X");
    inY = AddInput(22, 101, "In Y");
    min = AddOutput(22, 144, "Min");
    combine = AddOutput(22, 187, "Combine");
    clip = AddOutput(22, 230, "X Clip Y");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}

void S911BTools::ProcessSample() {
    const float x = inX->in;
    const float y = inY->in;
    invertX->out = -x;
    invertY->out = -y;
    combine->out = y > 0.f ? y : x;
    const float bound = std::fabs(y);
    // Limits X to the band from -|Y| to +|Y|: X = 3 and Y = -2 give 2, and Y = 0 gives 0.
    clip->out = std::min(std::max(x, -bound), bound);
    // The small bias keeps the ratio finite at y = 0, taking the sign of "not positive".
    const float r = (0.25f * x) / (y > 0.f ? y + 1e-05f : y - 1e-05f);
    // X = 2 and Y = 1 give r near 0.5; X = 8 and Y = 1 give 2, which is limited to 1.
    ratio->out = std::min(std::max(r, -1.f), 1.f);
    // A tie counts as X not above Y, so equal inputs give compare 0 with min and max both equal.
    if (x <= y) {
        min->out = x;
        max->out = y;
        compare->out = 0.f;
    } else {
        min->out = y;
        max->out = x;
        compare->out = 1.f;
    }
}
