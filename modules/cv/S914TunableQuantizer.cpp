/*
 * Quantises a knob-scaled CV to the selected semitones through two 12-entry tables that button
 * changes rebuild and copy in under the lock. Each sample that takes a reading splits the CV into
 * whole octaves and a semitone fraction, looks the fraction up and adds the octaves back; the
 * result is held in lastNote, and Trig Out fires for one sample when it changes.
 */
#include "modules/cv/S914TunableQuantizer.h"

#include <algorithm>
#include <cmath>

S914TunableQuantizer::S914TunableQuantizer(const catalogue::Entry& entry, CFrame* frame,
                                           CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    scale = AddKnob(62, 55, "CV", 0.5773487687110901f);
    cvIn = AddInput(17, 58, "CV In");
    tuneIn = AddInput(17, 101, "Tune In");
    trigIn = AddInput(17, 144, "Trig In");
    trigOut = AddOutput(17, 187, "Trig Out");
    noteOut = AddOutput(17, 230, "Note Out");
    // The keyboard runs upwards: black keys, then white keys from B down to C.
    const int black[] = {1, 3, 6, 8, 10};
    const int blackY[] = {241, 215, 163, 137, 111};
    for (int i = 0; i < 5; ++i)
        note[black[i]] = AddOnOffButton(58, blackY[i], nullptr, shared::kButtonBlack);
    const int white[] = {11, 9, 7, 5, 4, 2, 0};
    for (int i = 0; i < 7; ++i)
        note[white[i]] = AddOnOffButton(77, 98 + 26 * i, nullptr, shared::kButtonWhite);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({scale});
    // C starts selected, so selectedCount begins at 1 and the tables are never built from an empty
    // set.
    note[0]->setValue(1.f);
    selected[0] = true;
    selectedCount = 1;
    BuildTables(positive, negative);  // nothing runs the module yet: no lock
}

void S914TunableQuantizer::BuildTables(float* pos, float* neg) const {
    for (int p = 0; p < kNotes; ++p) {
        int best = 0, bestDistance = 1000;
        for (int s = 0; s < kNotes; ++s) {
            if (!selected[s]) continue;
            // Ascending candidates with a non-strict test: a tie goes to the upper note.
            for (int candidate : {s - 12, s, s + 12}) {
                const int d = std::abs(candidate - p);
                if (d < bestDistance || (d == bestDistance && candidate > best)) {
                    best = candidate;
                    bestDistance = d;
                }
            }
        }
        // With only C selected, position 7 finds C+12 at distance 5 and C at 7, so pos[7] = 12 /
        // 120 = 0.1 and neg[7] = 0.
        pos[p] = (float)best / 120.f;
        neg[p] = pos[p] - 0.1f;
    }
}

void S914TunableQuantizer::RebuildTables() {
    float pos[kNotes], neg[kNotes];
    BuildTables(pos, neg);
    Lock();  // the audio thread never sees half a table
    std::copy(pos, pos + kNotes, positive);
    std::copy(neg, neg + kNotes, negative);
    Unlock();
}

void S914TunableQuantizer::ValueChanged(CControl* control) {
    for (int i = 0; i < kNotes; ++i) {
        if (control != note[i]) continue;
        const bool on = note[i]->getValue() >= 0.5f;
        // A repeated value for the same state changes nothing and skips the rebuild.
        if (on == selected[i]) return;
        if (on) {
            selected[i] = true;
            ++selectedCount;
        } else if (selectedCount < 2) {
            // The last note cannot be turned off: its button is set back on and the tables are
            // rebuilt with the same selection.
            note[i]->setValue(1.f);  // one note always stays selected
        } else {
            selected[i] = false;
            --selectedCount;
        }
        RebuildTables();
        return;
    }
}

void S914TunableQuantizer::CableConnected(PatchPoint* jack) {
    if (jack == trigIn) triggerPlugged = trigIn->numCables > 0;
}

void S914TunableQuantizer::CableDisconnected(PatchPoint* jack) {
    if (jack == trigIn) triggerPlugged = trigIn->numCables > 0;
}

void S914TunableQuantizer::ProcessSample() {
    knobs.Step();
    const float k = (float)knobs[0];
    const float trigger = trigIn->in;
    float changed = 0.f;
    // Without a trigger cable the CV is read every sample; with one, only when the trigger crosses
    // 0.25 from below.
    if (!triggerPlugged || (trigger >= 0.25f && previousTrigger < 0.25f)) {
        // v is in octaves: knob 0.5 and CV 1 give v = 1.5, so octaves = 1, f = 6, and the note is
        // positive[6] + 0.1.
        const float v = k * cvIn->in * 0.3f * 10.f;
        // A broken CV keeps the last note rather than poisoning it.
        if (std::isfinite(v)) {
            const float octaves = std::trunc(v);
            const float f = (v - octaves) * 12.f;
            // Rounding can land a fraction just short of a whole octave on 12.
            const float n = (f < 0.f ? negative[std::min((int)(f + 12.f), kNotes - 1)]
                                     : positive[std::min((int)f, kNotes - 1)]) +
                            octaves / 10.f;
            if (n != lastNote) changed = 1.f;
            lastNote = n;
        }
    }
    trigOut->out = changed;
    // Tune In is added live every sample, so it moves the note even between triggers.
    noteOut->out = tuneIn->in + lastNote;
    previousTrigger = trigger;
}
