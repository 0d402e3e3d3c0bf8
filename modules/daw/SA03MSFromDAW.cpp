/*
 * Copies host MIDI events into a preallocated ring and releases at most one per ProcessSample,
 * once the sample counter reaches the event's deltaFrames times subSteps; StartBlock resets that
 * counter. StartBlock also reads tempo, song position and transport. It sets the reset output to 1
 * when the transport is rewound, 0 while running and 0.2 when stopped mid-song, and queues a
 * start, continue or stop byte when Sync is on. While the reset is at or below 0.15, ProcessSample
 * advances ppq by beatsPerSample and raises the clock whenever floor(ppq × pulsesPerQuarter)
 * changes.
 */
#include "modules/daw/SA03MSFromDAW.h"

#include <cmath>
#include <cstring>

#include "modules/common/DspMath.h"

namespace {
// Indexed by the divisor step: step 0 gives 24 pulses per quarter and step 4 gives 1.
const float kPulsesPerQuarter[5] = {24, 8, 4, 2, 1};

// floor() without the library call; positions are bounded far below 2^62 pulses.
inline double Floor(double x) {
    // NaN fails both comparisons, so it and values too large for a long long go to std::floor
    // instead of an overflowing cast.
    if (!(x > -4e18 && x < 4e18)) return std::floor(x);
    double t = (double)(long long)x;
    // The cast truncates toward zero, which rounds negatives up: -2.5 becomes -2, which is above
    // -2.5, so the result is -3.
    return t > x ? t - 1.0 : t;
}
constexpr VstInt32 kTimeFilter = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
}  // namespace

SA03MSFromDAW::SA03MSFromDAW(const catalogue::Entry& entry, CFrame* frame,
                             CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services), queue(kQueueCapacity) {
    midiOut = AddMidiOutput(Centre(), 67, "MIDI out");
    midiLight = AddLight(Centre() + 16, 83, "MIDI light", shared::kLedRed);
    sync = AddSwitch(Centre(), 111, "Sync", 2, 0.f);
    divisor = AddSteppedKnob(Centre(), 156, "Divisor", 1.f, shared::kKnobStep5);
    clock = AddOutput(Centre(), 199, "Clock");
    clockLight = AddLight(Centre() - 2, 222, "Clock light", shared::kLedBlue);
    reset = AddOutput(Centre(), 252, "Reset");
    resetLight = AddLight(Centre() - 2, 275, "Reset light", shared::kLedBlue);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // Starts in the rewound state, so no clock runs until StartBlock sees the transport playing.
    reset->out = 1.f;
    resetLight->setValue(1.f);
    clockMessage.type = kVstMidiType;
    clockMessage.byteSize = (VstInt32)sizeof(VstMidiEvent);
    clockMessage.midiData[0] = (char)0xF8;
    RegisterForEvents();
    RegisterForBlockStart();
    UpdateRates();
}

void SA03MSFromDAW::UpdateRates() {
    subSteps = dsp::SubStepsPerHostSample(sampleRate, dawSampleRate);
    // A tenth of a second of samples keeps the MIDI light on: 44100 gives 4410. A rate that is not
    // positive or is absurdly large gives 0.
    lightHold = sampleRate > 0 && sampleRate < 2e10f ? (int)(sampleRate * 0.1f) : 0;
    int step = (int)(4.f * divisor->steppedTarget);
    // The clamp maps any stepped target onto one of the five table entries.
    pulsesPerQuarter = kPulsesPerQuarter[dsp::Clamp(step, 0, 4)];
    // Example: with samplesPerMinute at 2,880,000, 120 bpm gives 1/24000 beat per sample.
    double bps = samplesPerMinute > 0 ? tempo / samplesPerMinute : 0.0;
    beatsPerSample = std::isfinite(bps) && bps > 0 ? bps : 0.0;
    // A pulse lasts 30 % of its period; an unknown tempo gives the longest pulse.
    double length = beatsPerSample > 0 ? 0.3 / (pulsesPerQuarter * beatsPerSample) : (double)kIdle;
    // The cap keeps the countdown from ever starting at the kIdle marker.
    pulseLength = length < (double)(kIdle - 1) ? (int)length : kIdle - 1;
}

// ---- the event queue: a ring of copies, preallocated --------------------------------------

void SA03MSFromDAW::Enqueue(const VstMidiEvent& e) {
    if (count >= kQueueCapacity) {
        // A full ring drops the event; the drop counter saturates instead of overflowing.
        if (dropped < (1LL << 62)) ++dropped;
        return;
    }
    int pos = readPos + count;
    // Example: with readPos 4090 and 10 entries waiting, the write lands at 4100 - 4096 = 4.
    if (pos >= kQueueCapacity) pos -= kQueueCapacity;
    queue[pos] = e;
    ++count;
}

// Entries still waiting belong to an earlier block: they fall due at once, in order.
void SA03MSFromDAW::MakeWaitingDue() {
    for (int i = 0, pos = readPos; i < count; ++i) {
        VstInt32& d = queue[pos].deltaFrames;
        // A non-positive delta is reached by any sampleCounter, so the entry is released at once.
        // Entries that are already negative stay as they are, so calling this again changes
        // nothing.
        if (d > 0) d = -d;
        if (++pos >= kQueueCapacity) pos = 0;
    }
}

void SA03MSFromDAW::ProcessEvents(VstEvents* events) {
    if (!events) return;
    // Tells the next StartBlock that the waiting entries have already been aged for this block.
    freshEvents = true;
    MakeWaitingDue();
    for (int i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = events->events[i];
        // Only non-null MIDI events are copied; every other event type is skipped.
        if (!e || e->type != kVstMidiType) continue;
        VstMidiEvent copy;
        std::memcpy(&copy, e, sizeof(copy));
        Enqueue(copy);
    }
}

// ---- block start: tempo, position and transport ------------------------------------------------

void SA03MSFromDAW::StartBlock(int) {
    // deltaFrames count from the block start, so the counter must restart here.
    sampleCounter = 0;
    // Without a new event block, what still waits is from the previous block and overdue.
    if (!freshEvents) MakeWaitingDue();
    freshEvents = false;

    const VstTimeInfo* time = plugin ? plugin->getTimeInfo(kTimeFilter) : nullptr;
    // Without usable tempo information, the last tempo is kept.
    if (time && std::isfinite(time->tempo) && time->tempo > 0 && time->tempo < 100000)
        tempo = time->tempo;
    UpdateRates();
    // Without a usable song position, ppq and the reset state stay as they were.
    if (!time || !std::isfinite(time->ppqPos) || std::fabs(time->ppqPos) > 1e12) return;

    const double position = time->ppqPos;
    ppq = position;
    if (time->flags & kVstTransportPlaying) {
        if (reset->out != 0.f) {
            if (position >= 0) {
                reset->out = 0.f;
                resetLight->setValue(0.f);
                // Start is sent when the previous block sat at position 0; otherwise continue is
                // sent.
                if (SyncOn()) pending = previousBlockPosition != 0 ? 0xFB : 0xFA;
                // Starting exactly on a pulse fires it on the first sample.
                if (previousPpq != -1) {
                    double pulses = ppq * pulsesPerQuarter;
                    // previousPpq = -1 puts the previous pulse count below that of any
                    // non-negative position, so the first running sample's comparison fires.
                    previousPpq = std::floor(pulses) == pulses ? -1 : ppq;
                }
            } else {
                // During pre-roll at a negative position the module stays stopped. The -1 marker
                // then makes the first pulse fire as soon as the position turns non-negative.
                previousPpq = -1;
            }
        }
    } else if (reset->out != 1.f && position == 0) {
        // Rewound while stopped.
        reset->out = 1.f;
        resetLight->setValue(1.f);
        if (SyncOn()) pending = 0xFC;
    } else if (reset->out == 0.f) {
        // Stopped mid-song.
        reset->out = 0.2f;
        // 0.2 lies above the 0.15 running threshold, so the clock halts. A later start sees a
        // non-zero previous position and sends continue.
        resetLight->setValue(0.5f);
    }
    // Kept so the next transport start can choose between start and continue.
    previousBlockPosition = position;
}

// ---- per sample ---------------------------------------------------------------------------------

void SA03MSFromDAW::LightOn() {
    midiLight->setValue(1.f);
    lightOff = lightHold;
}

void SA03MSFromDAW::LightCountdown() {
    // kIdle means no countdown is running.
    if (lightOff != kIdle && --lightOff <= 0) {
        midiLight->setValue(0.f);
        lightOff = kIdle;
    }
}

void SA03MSFromDAW::ProcessSample() {
    WriteMidi(midiOut->out, 0);
    // The 0.15 threshold separates running (0) from stopped mid-song (0.2) and rewound (1).
    const bool running = reset->out <= 0.15f;

    if (running && Floor(pulsesPerQuarter * ppq) != Floor(pulsesPerQuarter * previousPpq) &&
        clock->out != 1.f) {
        clock->out = 1.f;
        SetLight(clockLight, 1.f);
        clockOff = pulseLength;
        if (SyncOn()) {
            if (pending) {
                // Start, continue or stop goes first; its clock follows in the next sample.
                WriteMidi(midiOut->out, pending);
                pending = 0;
                MakeWaitingDue();
                // clockMessage has deltaFrames 0, so it is due at once, behind anything already
                // waiting in the ring.
                Enqueue(clockMessage);
            } else {
                WriteMidi(midiOut->out, 0xF8);
            }
            LightOn();
        } else {
            LightCountdown();
        }
        if (sampleCounter < (1LL << 62)) ++sampleCounter;
        previousPpq = ppq;
        ppq += beatsPerSample;
        // The early return means a pulse sample never releases a queued event and never counts the
        // pulse down.
        return;
    }

    if (running) {
        previousPpq = ppq;
        ppq += beatsPerSample;
    }
    if (clockOff != kIdle && --clockOff <= 0) {
        clock->out = 0.f;
        SetLight(clockLight, 0.f);
        clockOff = kIdle;
    }

    // A pending byte with no pulse in the same sample goes out here, for example stop, which is
    // never followed by a clock.
    if (pending) {
        WriteMidi(midiOut->out, pending);
        pending = 0;
        LightOn();
    } else if (count > 0 &&
               sampleCounter >= (long long)queue[readPos].deltaFrames * (long long)subSteps) {
        // deltaFrames counts host samples; an oversampled module runs subSteps times per one.
        std::memcpy(&midiOut->out, queue[readPos].midiData, 4);
        if (++readPos >= kQueueCapacity) readPos = 0;
        --count;
        LightOn();
    } else {
        WriteNoMidi(midiOut->out);
        LightCountdown();
    }
    if (sampleCounter < (1LL << 62)) ++sampleCounter;
}

void SA03MSFromDAW::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    // Rates depend on the sample rate the base class has just set.
    UpdateRates();
}

void SA03MSFromDAW::ValueChanged(CControl* control) {
    // Only the stepped target changes here; pulsesPerQuarter follows at the next UpdateRates, from
    // StartBlock or SetSampleRate.
    if (control == divisor) divisor->UpdateSteppedTarget();
}

void SA03MSFromDAW::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    clockLight->setValue(clock->out);
    resetLight->setValue(reset->out);
    // The MIDI light is lit when the loaded link output holds a non-zero first byte.
    midiLight->setValue(MidiBytes(midiOut->out)[0] != 0 ? 1.f : 0.f);
}
