/*
 * Turns one MIDI link into CV. Each sample, ProcessSample decodes one message: it keeps held notes
 * on a stack, reads the modulation, volume, retrigger-gap and glide-mode controllers and pitch
 * bend, and makes clock and reset levels from real-time bytes. It then glides the note output and
 * smooths Pitch and Mod. Values that depend on the sample rate or a knob (pulse cap, smoothing
 * divisor, glide step, retrigger gap, bend target) are cached by the Update functions, which
 * SetSampleRate, ValueChanged and LoadPreset call again when their inputs change. Controller state
 * that no knob holds is stored in presets after the control values.
 */
#include "modules/midi/SD02MCVS.h"

#include <climits>
#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/PresetBytes.h"

namespace {
// One byte of glide mode, then the retrigger gap and two floats at four bytes each: 1 + 4 + 4 + 4.
constexpr int kExtraStateSize = 13;

// The knob-smoothing step: towards the target by 1/divisor of the distance, snapping when
// within 0.001.
double SmoothTowards(double value, double target, double divisor) {
    double d = target - value;
    if (d == 0) return value;
    // d != d holds only for NaN, so a NaN distance snaps straight to the target instead of
    // spreading into value.
    if ((d > -0.001 && d < 0.001) || d != d) return target;
    // With divisor 35, a distance of 1 shrinks to 1 - 1/35, about 0.971, after one step.
    return value + d / divisor;
}
}  // namespace

SD02MCVS::SD02MCVS(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                   const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    clockOut = AddOutput(17, 58, "Clock");
    clockLight = AddLight(38, 57, "Clock light", shared::kLedBlue);
    resetOut = AddOutput(17, 101, "Reset");
    resetLight = AddLight(38, 100, "Reset light", shared::kLedBlue);
    midiIn = AddMidiInput(68, 62, "MIDI in");
    midiIn->anchorDX = 0;
    midiIn->anchorDY = 0;
    gateOut = AddOutput(63, 119, "Gate");
    gateLight = AddLight(84, 118, "Gate light", shared::kLedBlue);
    noteOut = AddOutput(63, 152, "Note");
    velocityOut = AddOutput(63, 185, "Vel.");
    pitchOut = AddOutput(63, 218, "Pitch");
    modOut = AddOutput(63, 251, "Mod");
    glide = AddKnob(31, 149, "Glide", 0.f, shared::kKnobSmall);
    singleMulti = AddSwitch(31, 184, "Single / Multi", 2, 1.f);
    range = AddKnob(31, 215, "Rng.", 0.f, shared::kKnobSmall);
    offSlide = AddSwitch(31, 250, "Off / Slide", 2, 1.f);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    for (uint8_t& n : stack) n = kNoNote;
    slide = offSlide->getValue() >= 0.5f ? 127 : 0;
    UpdateRateDerived();
    UpdatePitchTarget();
}

// ---- derived values --------------------------------------------------------------------------

void SD02MCVS::UpdateRateDerived() {
    // sr never falls below 1, so a zero or negative rate gives the same values as a rate of 1.
    const float sr = sampleRate >= 1.f ? sampleRate : 1.f;
    // The clock pulse is capped at 0.1 s of samples: 4800 at 48000.
    double pulse = (double)sr * 0.1;
    maxPulse = pulse < 1e9 ? (int)pulse : 1000000000;
    // This is 35 ms of samples: at 48000 the divisor is 1680, so Pitch and Mod close 1/1680 of
    // their remaining distance each sample.
    double divisor = (double)sr / 1000.0 * 35.0;
    smoothingDivisor = divisor >= 1.0 ? divisor : 1.0;
    UpdateGlideStep();
    UpdateRetriggerGap();
}

void SD02MCVS::UpdateRetriggerGap() {
    const double samples = (double)sampleRate * retriggerGapMs / 1000.0;
    // A gap of 0 ms still waits one sample. At 48000, 10 ms gives 480 samples.
    retriggerGap = retriggerGapMs == 0 ? 1 : (int)dsp::Clamp(samples, 1.0, 1e9);
}

void SD02MCVS::UpdatePitchTarget() {
    const double r = range->getValue();
    // The sum is rounded to single precision first: that makes the top of the range 77.
    const float sum = (float)(0.6416666666666667 * r * r + 0.008333333333333333);
    // At r = 0.5 the sum is 0.16875, so the bend range is trunc(20.25) = 20 semitones.
    const double semitones = std::trunc(120.0 * (double)sum);
    // Bend runs from -8192 to 8191, so each side is divided by its own extreme. Full bend either
    // way then reaches exactly semitones/120, the scale SetTarget uses for notes.
    pitchTarget =
        (float)(bend >= 0 ? bend / 8191.0 * semitones / 120.0 : bend / 8192.0 * semitones / 120.0);
}

void SD02MCVS::UpdateGlideStep() {
    const double g = glide->getValue();
    // The glide time is 6·g³ seconds: g = 0.5 gives 0.75 s, and the step covers the distance left
    // at this moment in that many samples.
    const double span = (double)sampleRate * 6.0 * g * g * g;
    glideStep = span > 0 ? ((double)noteTarget - note) / span : 0.0;
    if (!std::isfinite(glideStep)) glideStep = 0;
}

// ---- notes
// ---------------------------------------------------------------------------------------

void SD02MCVS::SetGate(float v) {
    gateOut->out = v;
    gateLight->setValue(v);
}

void SD02MCVS::SetTarget(uint8_t note) {
    // Notes use 1/120 per semitone around note 60: note 72 gives 0.1 and note 48 gives -0.1.
    noteTarget = (float)((int)note - 60) / 120.f;
}

void SD02MCVS::ClearNotes() {
    // Empties the stack and the current note and closes the gate. Zeroing the countdown keeps a
    // pending retrigger from reopening the gate.
    top = -1;
    currentNote = kNoNote;
    SetGate(0.f);
    retriggerCountdown = 0;
}

void SD02MCVS::Glide() {
    const double target = noteTarget;
    const double g = glide->getValue();
    // glideMode comes from controller 81: 0 selects the constant-time glide, and any other value
    // selects the constant-rate one.
    if (glideMode == 0) {
        if (g <= 0) {
            note = target;
        } else if (target != note) {
            // The step is recomputed only when the target moves, so a glide keeps one speed all
            // the way to the note.
            if (noteTarget != lastTarget) {
                lastTarget = noteTarget;
                UpdateGlideStep();
            }
            const double next = note + glideStep;
            // Reaching or passing the target ends the glide exactly on it, so note never
            // overshoots.
            const bool reached = glideStep >= 0 ? next >= target : next <= target;
            note = reached || !std::isfinite(next) ? target : next;
        }
    } else {
        // Constant rate: 10 / (1 - g) semitones per second.
        const double c = (double)sampleRate * 12.0 * (1.0 - g);
        // !(c > 0) also catches NaN. With g at 1, c is 0 and note jumps to the target.
        if (!(c > 0)) {
            note = target;
        } else if (note < target) {
            // 1/c is one sample's move: at 48000 with g = 0, c is 576000, which gives 1/12 per
            // second, or 10 semitones per second.
            note = note + 1.0 / c < target ? note + 1.0 / c : target;
        } else if (note > target) {
            note = note - 1.0 / c > target ? note - 1.0 / c : target;
        }
    }
    noteOut->out = (float)note;
}

void SD02MCVS::ProcessSample() {
    // A retriggered gate comes back after the gap.
    if (retriggerCountdown > 0 && ValueOf(singleMulti) >= 0.5f) {
        // The countdown is frozen while the switch is on Single.
        if (--retriggerCountdown == 0) SetGate(1.f);
    }

    // One message; data bytes are 7-bit (the stack marker 156 must stay out of reach).
    const unsigned char* bytes = MidiBytes(midiIn->in);
    // A status of 0 matches none of the branches below, so a sample without a message only
    // advances the clock count, the glide and the smoothing.
    const unsigned char s = bytes[0];
    const unsigned char kind = s & 0xF0;
    const uint8_t d1 = bytes[1] & 0x7F;
    const uint8_t d2 = bytes[2] & 0x7F;

    // A note on with velocity 0 counts as a note off.
    if (kind == 0x80 || (kind == 0x90 && d2 == 0)) {
        // Note off.
        if (d1 != currentNote) {
            for (int i = top; i >= 0; --i)
                if (stack[i] == d1) {
                    stack[i] = kNoNote;
                    break;
                }
        } else {
            uint8_t next = kNoNote;
            // Pops past blanked slots to the most recent note still held. An empty stack closes
            // the gate and cancels any pending retrigger.
            while (top >= 0) {
                uint8_t n = stack[top--];
                if (n != kNoNote) {
                    next = n;
                    break;
                }
            }
            currentNote = next;
            if (next != kNoNote) {
                SetTarget(next);
            } else {
                SetGate(0.f);
                retriggerCountdown = 0;
            }
        }
    } else if (kind == 0x90) {
        // Note on.
        if (currentNote == kNoNote) {
            SetGate(1.f);
            currentNote = d1;
            SetTarget(d1);
            // With Slide off, the first note after silence starts at its own pitch. With Slide on,
            // it glides from wherever note was left.
            if (slide <= 63) note = noteTarget;
        } else {
            // A full stack replaces its top slot instead of growing: top stays at 49.
            if (top > kStackSize - 2)
                stack[top] = currentNote;
            else
                stack[++top] = currentNote;
            // In Multi, a legato note closes the gate for retriggerGap samples. A retrigger
            // already running is left to finish and is not restarted.
            if (ValueOf(singleMulti) >= 0.5f && retriggerCountdown == 0) {
                retriggerCountdown = retriggerGap;
                SetGate(0.f);
            }
            currentNote = d1;
            SetTarget(d1);
        }
        // Velocity is scaled by channel volume: velocity 127 with volume MSB and LSB both at 127
        // (16383) gives 1.
        velocityOut->out = (float)d2 * velocityScale / 127.f;
    } else if (kind == 0xB0) {
        // Controllers.
        switch (d1) {
            case 1:
            case 33:
                (d1 == 1 ? modMsb : modLsb) = d2;
                // The two controllers form a 14-bit value: MSB 64 with LSB 0 gives 8192/16383,
                // about 0.5.
                modTarget = (float)(modLsb + 128 * modMsb) / 16383.f;
                break;
            case 7:
            case 39:
                (d1 == 7 ? volumeMsb : volumeLsb) = d2;
                velocityScale = (float)(volumeLsb + 128 * volumeMsb) / 16383.f;
                break;
            case 80:
                retriggerGapMs = d2;
                UpdateRetriggerGap();
                break;
            case 81:
                glideMode = d2;
                break;
            case 123:
            case 124:
            case 125:
            case 126:
                ClearNotes();
                break;
            default:
                break;
        }
    } else if (kind == 0xE0) {
        // Pitch bend.
        bend = d1 + 128 * d2 - 8192;
        UpdatePitchTarget();
    }

    if (s == 0xF8) {
        // Clock: the pulse lasts 30 % of the last clock period.
        if (clockOut->out != 1.f) {
            clockOut->out = 1.f;
            SetLight(clockLight, 1.f);
        }
        // sinceClock counts samples since the previous clock byte, so clocks 1000 samples apart
        // give a pulse of 300 samples.
        double pulse = 0.3 * sinceClock;
        clockPulse = (int)dsp::Clamp(pulse, 1.0, (double)maxPulse);
        if (clockPulse < 1) clockPulse = 1;
        sinceClock = 1;
    } else {
        // Any other byte: the clock pulse ends on time; stop raises Reset, start and continue
        // lower it.
        if (sinceClock == clockPulse) {
            clockOut->out = 0.f;
            SetLight(clockLight, 0.f);
        }
        // The cap keeps a stopped clock from overflowing the counter.
        if (sinceClock < INT_MAX) ++sinceClock;
        if (s == 0xFA || s == 0xFB) {
            resetOut->out = 0.f;
            SetLight(resetLight, 0.f);
        } else if (s == 0xFC) {
            resetOut->out = 1.f;
            SetLight(resetLight, 1.f);
        }
    }

    // Glide, then the smoothing of Pitch and Mod, every sample.
    Glide();
    pitch = SmoothTowards(pitch, pitchTarget, smoothingDivisor);
    mod = SmoothTowards(mod, modTarget, smoothingDivisor);
    pitchOut->out = (float)pitch;
    modOut->out = (float)mod;
}

// ---- notifications and state
// ---------------------------------------------------------------------

void SD02MCVS::ValueChanged(CControl* control) {
    if (control == range)
        UpdatePitchTarget();
    else if (control == glide)
        UpdateGlideStep();
    else if (control == offSlide)
        slide = offSlide->getValue() >= 0.5f ? 127 : 0;
}

void SD02MCVS::SetSampleRate(float rate) {
    // Read before the base class takes the new rate, so the running pulse length can be scaled
    // from the old samples per minute to the new.
    const float oldPerMinute = samplesPerMinute;
    BuiltInModule::SetSampleRate(rate);
    if (oldPerMinute > 0) {
        double pulse = (double)clockPulse * samplesPerMinute / oldPerMinute;
        clockPulse = (int)dsp::Clamp(pulse, 1.0, 1e9);
    }
    UpdateRateDerived();
}

int SD02MCVS::GetPresetSize() {
    // The extra bytes sit after the control values that the base class saves and loads.
    return GetControlsValuesSize() + kExtraStateSize;
}

void SD02MCVS::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    // Writing starts at GetControlsValuesSize, right after the bytes the base call wrote.
    preset::Writer out(buf, size, GetControlsValuesSize());
    out.U8(glideMode);
    out.I32(retriggerGapMs);
    out.F32(velocityScale);
    out.F32(modTarget);
}

void SD02MCVS::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    preset::Reader in(buf, size, GetControlsValuesSize());
    uint8_t mode;
    int32_t gap;
    float scale, target;
    // Every field came from a 7-bit controller; anything else is not ours.
    if (in.U8(mode)) glideMode = mode & 0x7F;
    if (in.I32(gap)) retriggerGapMs = gap >= 0 && gap <= 127 ? gap : 0;
    if (in.F32(scale)) velocityScale = std::isfinite(scale) ? dsp::Clamp(scale, 0.f, 1.f) : 1.f;
    if (in.F32(target)) modTarget = std::isfinite(target) ? dsp::Clamp(target, 0.f, 1.f) : 0.f;
    if (version < 1002) {
        // Older versions always slid and had a shorter glide law.
        offSlide->setValue(1.f);
        ValueChanged(offSlide);
        float g = glide->getValue() * 1.18563110149669f;
        glide->setValue(g < 1.f ? g : 1.f);
        glide->Settle();
        ValueChanged(glide);
    }
    // The gap is rebuilt from the loaded milliseconds. The other loaded fields are read directly
    // where they are used.
    UpdateRetriggerGap();
    // The lights are set from the outputs' current values, so they match the jacks after a load.
    clockLight->setValue(clockOut->out);
    resetLight->setValue(resetOut->out);
    gateLight->setValue(gateOut->out);
}
