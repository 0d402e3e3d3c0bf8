/*
 * Five independent one-input functions, each computed afresh every sample with no state: input 1
 * feeds invert and full rectify, input 2 invert and half rectify, 3 the square, 4 the cube and 5
 * the reflection.
 */
#include "modules/cv/S910UTools.h"

#include <cmath>

S910UTools::S910UTools(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                       const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    square = AddOutput(63, 144, "Square");
    cube = AddOutput(63, 187, "Cube");
    perpend = AddOutput(63, 230, "Perpend");
    for (int row = 0; row < kRows; ++row) in[row] = AddInput(17, 58 + 43 * row, "In");
    invert1 = AddOutput(48, 58, "Invert");
    invert2 = AddOutput(48, 101, "Invert");
    rectify = AddOutput(79, 58, "Rectify");
    halfRectify = AddOutput(79, 101, "HRect.");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}

void S910UTools::ProcessSample() {
    const float a = in[0]->in;
    invert1->out = -a;
    rectify->out = std::fabs(a);
    const float b = in[1]->in;
    invert2->out = -b;
    halfRectify->out = b > 0.f ? b : 0.f;
    const float c = in[2]->in;
    square->out = c * c;
    const float d = in[3]->in;
    cube->out = d * d * d;
    const float e = in[4]->in;
    // Reflects about +1 for e >= 0 and about -1 below: e = 0.25 gives 0.75, e = -0.25 gives -0.75,
    // and e = 0 gives 1.
    perpend->out = e >= 0.f ? 1.f - e : -1.f - e;
}
