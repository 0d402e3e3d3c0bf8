/*
 * Converts between unipolar and bipolar levels: cable events set lfoIsInput, and each sample reads
 * the jack that flag picks and writes the other two.
 */
#include "modules/cv/S902EGLFOLevelConverter.h"

S902EGLFOLevelConverter::S902EGLFOLevelConverter(const catalogue::Entry& entry, CFrame* frame,
                                                 CControlListener* listener,
                                                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    eg = AddEitherWay(24, 93, "EG In/Out (0 to +1)");
    lfo = AddEitherWay(24, 169, "LFO In/Out (-1 to +1)");
    output = AddEitherWay(24, 245, "Out (-0.5 to +0.5)");
    output->kind = PatchPoint::kOutput;
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
}

void S902EGLFOLevelConverter::UpdateDirection(PatchPoint*) {
    // Any cable change may have turned the LFO jack around, whichever jack it was on.
    lfoIsInput = lfo->role == PatchPoint::kActsAsInput && lfo->numCables > 0;
}

void S902EGLFOLevelConverter::ProcessSample() {
    if (lfoIsInput) {
        // LFO -1 gives Out -0.5 and EG 0; LFO +1 gives Out 0.5 and EG 1.
        const float y = lfo->in * 0.5f;
        output->out = y;
        eg->out = y + 0.5f;
    } else {
        // Whenever the LFO jack is not a fed input, EG is read: EG 0.25 gives Out -0.25 and LFO
        // -0.5.
        const float y = eg->in - 0.5f;
        output->out = y;
        lfo->out = 2.f * y;
    }
}
