#include "modules/sources/S310VCO.h"

#include <cmath>

#include "modules/common/DspMath.h"
#include "modules/common/PresetBytes.h"

namespace {
// Pitch sums beyond these only stall the phase or hit the Nyquist limit; the bounds keep the
// period finite and the increment above 0, so every division by it stays defined.
constexpr float kLowestPitch = -60.f;
constexpr float kHighestPitch = 30.f;

bool Connected(const PatchPoint* jack) {
    return jack->numCables > 0;
}
}  // namespace

S310VCO::S310VCO(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    tune = AddKnob(32, 73, "Tune", 0.f);
    fm = AddKnob(32, 116, "FM", 0.f);
    pw = AddKnob(32, 159, "PW", 0.5f);
    ra = AddKnob(32, 202, "RA", 0.f);
    octave = AddSteppedKnob(52, 43, "Octave", 0.5f, shared::kKnobStep13);
    cvIn = AddInput(72, 76, "CV");
    fmIn = AddInput(72, 119, "FM CV");
    pwIn = AddInput(72, 162, "PW CV");
    raIn = AddInput(72, 205, "RA CV");
    trigIn = AddInput(103, 76, "Trig In");
    syncIn = AddInput(103, 119, "Sync");
    sawOut = AddOutput(17, 251, "saw");
    triangleOut = AddOutput(45, 251, "triangle");
    sineOut = AddOutput(74, 251, "sine");
    pulseOut = AddOutput(102, 251, "pulse");
    bendSwitch = AddSwitch(103, 161, "Hard / Bend", 2, 0.f);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    bandlimitMode = 0;
    bend = bendSwitch->getValue() >= 1.f ? 1 : 0;
    sawRing.Configure(tableStep);
    pulseRing.Configure(tableStep);
    UpdateThreshold();
}

void S310VCO::UpdateThreshold() {
    float ratio = dawSampleRate > 0 ? sampleRate / dawSampleRate : 1.f;
    highFrequencyThreshold = 0.0454f * (std::isfinite(ratio) ? ratio : 1.f);
}

void S310VCO::UpdatePitch() {
    const float sr = sampleRate > 1.f ? sampleRate : 1.f;
    double f = std::exp2((double)pitchCache) * (double)shared::NoteFrequency(60);
    float hz = (float)f;
    if (hz > sr * 0.5f) hz = sr * 0.5f;
    period = sr / hz;
    increment = 1.f / period;
    quarterPeriod = period * 0.25f;
}

void S310VCO::ResetShapers() {
    triangleIntegrator = 0;
    triangleState = 0;
    sineIntegrator = 0;
    sineFloor = -1;
}

void S310VCO::ProcessSample() {
    // 1. Knob smoothing.
    const float tuneV = (float)SmoothStep(tune);
    const float octaveV = (float)SmoothStepStepped(octave);
    const float fmV = (float)SmoothStep(fm);
    const float pwV = (float)SmoothStep(pw);
    const float raV = (float)SmoothStep(ra);

    // 2. Octave stepping by trigger pulses.
    const float trig = trigIn->in;
    if (previousTrigger < 0.25f && trig >= 0.25f && octaveShift < 6)
        ++octaveShift;
    else if (previousTrigger > -0.25f && trig <= -0.25f && octaveShift > -6)
        --octaveShift;
    previousTrigger = trig;

    // 3. Pitch, recomputed only when the sum changes.
    double sum = (double)cvIn->in * 10.0 + ((double)octaveV * 12.0 - 6.0) + (double)tuneV +
                 (double)octaveShift + (double)fmV * fmV * fmV * 8.0 * (double)fmIn->in;
    float p = dsp::Clamp((float)sum, kLowestPitch, kHighestPitch);
    if (p != pitchCache) {
        pitchCache = p;
        UpdatePitch();
    }
    const float c = increment;

    // 4. Pulse width, one increment away from both edges.
    const float w0 = pulseWidth;
    float w;
    if (Connected(pwIn)) {
        float v = dsp::Clamp(pwIn->in, -1.f, 1.f);
        w = (v * 0.5f * pwV + 0.5f) * (1.f - 2.f * c) + c;
    } else {
        w = (1.f - 2.f * c) * pwV + c;
    }
    pulseWidth = w;

    // 5. Amplitude factor of the Bend variant.
    const float syncV = syncIn->in;
    float a = 1.f;
    if (bend == 1 && Connected(syncIn)) {
        a = (float)std::cos((((double)raIn->in + (double)raV) * 50.0 + 2.0) * (double)syncV);
        if (!std::isfinite(a)) a = 0.f;  // silent while the sync signal is broken
    }

    // 6. Sync event: an upward zero crossing, s samples ago.
    const bool sync = previousSync <= 0.f && syncV > 0.f;
    float g = 0.f;
    if (sync) {
        float s = dsp::Clamp(previousSync / (syncV - previousSync) + 1.f, 0.f, 1.f);
        g = s * c;
    }

    // 7. Saw.
    if (Connected(sawOut)) {
        float q = sawPhase + c;
        if (!sync) {
            sawPhase = q;
            if (q >= 1.f) {
                sawPhase = q - 1.f;
                sawRing.Insert(2.f, (q - 1.f) / c);
            }
        } else if (q - g <= 1.f) {
            syncStepHeight = 2.f * (q - g);
            sawPhase = g;
            sawRing.Insert(syncStepHeight, g / c);
        } else {
            sawPhase = q - 1.f;
            sawRing.Insert(2.f, (q - 1.f) / c);
            syncStepHeight = 2.f * (sawPhase - g);
            sawPhase = g;
            sawRing.Insert(syncStepHeight, g / c);
        }
        sawOut->out = (2.f * sawPhase - 1.f - 4.f * c + sawRing.Take()) * a;
    }

    // 8. Pulse, also the source of the triangle and the sine.
    const bool triangleOn = Connected(triangleOut);
    const bool sineOn = Connected(sineOut);
    float pulse = 0.f;
    if (Connected(pulseOut) || triangleOn || sineOn) {
        const float p0 = pulsePhase;
        const float p1 = p0 + c;
        pulsePhase = p1;
        // Where the rising phase meets the moving width.
        const float z = (w0 - p0) / ((p1 - p0) - w + w0);
        const bool crossing = z > 0.f && z <= 1.f;
        const float x = crossing ? p0 + z * (p1 - p0) : 0.f;
        if (!sync) {
            if (p1 < 1.f) {
                if (crossing) {
                    if (pulseLevel < 0.f) {
                        pulseRing.Insert(-2.f, (p1 - x) / c);
                        pulseLevel = 1.f;
                    } else {
                        pulseRing.Insert(2.f, (p1 - x) / c);
                        if (p1 < w)
                            pulseLevel = -1.f;
                        else
                            pulseRing.Insert(-2.f, (p1 - w) / c);
                    }
                }
            } else {
                pulsePhase = p1 - 1.f;
                if (pulseLevel > 0.f) {
                    pulseRing.Insert(2.f, (p1 - 1.f) / c);
                    pulseLevel = -1.f;
                }
            }
        } else if (!crossing) {
            if (pulseLevel > 0.f) {
                pulseLevel = -1.f;
                pulseRing.Insert(2.f, (p1 - 1.f <= g ? g : p1 - 1.f) / c);
            }
            pulsePhase = g;
        } else if (pulseLevel < 0.f) {
            if (p1 - g > x) {
                pulseRing.Insert(-2.f, (p1 - x) / c);
                pulseRing.Insert(2.f, g / c);
            }
            pulsePhase = g;
        } else {
            pulseLevel = -1.f;
            if (p1 - 1.f < g) {
                if (p1 - g <= x) {
                    pulseRing.Insert(2.f, g / c);
                } else {
                    pulseRing.Insert(2.f, (p1 - x) / c);
                    if (w < p1 - g) {
                        pulseRing.Insert(-2.f, (p1 - w) / c);
                        pulseRing.Insert(2.f, g / c);
                    }
                }
            } else {
                pulseRing.Insert(2.f, (p1 - 1.f) / c);
            }
            pulsePhase = g;
        }
        pulse = (pulseRing.Take() + pulseLevel) * a;
        pulseOut->out = pulse;
    }

    // 9.
    previousSync = syncV;

    // 10. Triangle and sine: leaky integrators of the pulse.
    if (triangleOn || sineOn) {
        const float leak = 1.f - c;
        float y = pulse / quarterPeriod + leak * triangleIntegrator;
        triangleState = (y - triangleIntegrator) + leak * triangleState;
        triangleIntegrator = y;
        triangleOut->out = triangleState;
        if (sineOn) {
            sineIntegrator = triangleState * 2.f / quarterPeriod + leak * sineIntegrator;
            const float v = sineIntegrator;
            if (sineFloor <= v) {
                sineFloor += c * 0.05f;
                if (sineFloor > -1.f) sineFloor = -1.f;
            } else {
                sineFloor = v;
            }
            const float ease =
                c > highFrequencyThreshold ? -20.f * (c - highFrequencyThreshold) : 0.f;
            const float r = (ease + raV + raIn->in - 1.f) * (-sineFloor);
            sineOut->out = r > 1.f ? 1.f : (r > v ? r : v);
        }
        if (!dsp::AllFinite(triangleIntegrator, triangleState, sineIntegrator, sineFloor))
            ResetShapers();
    }
}

void S310VCO::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    pitchCache = -1000.f;
    if (bandlimitMode == 1) SetBandlimitMode(1);
    UpdateThreshold();
}

bool S310VCO::SetBandlimitMode(int mode) {
    bandlimitMode = mode;
    const float ratio = dawSampleRate > 0 ? sampleRate / dawSampleRate : 1.f;
    const bool oversampledNow = oversampled && ratio > 1.f;
    if (mode == 0 || !oversampledNow) {
        tableStep = dsp::MinBlep::kOversampling;
    } else if (mode == 1) {
        float step = std::trunc(16.f / ratio);
        tableStep = step >= 1.f ? (int)step : 1;
    }
    sawRing.Configure(tableStep);
    pulseRing.Configure(tableStep);
    return true;
}

void S310VCO::ValueChanged(CControl* control) {
    if (control == octave) {
        octave->UpdateSteppedTarget();
    } else if (control == bendSwitch) {
        bend = bendSwitch->getValue() >= 1.f ? 1 : 0;
    }
}

void S310VCO::CableDisconnected(PatchPoint* jack) {
    if (jack == trigIn) octaveShift = 0;
}

int S310VCO::GetPresetSize() {
    return GetControlsValuesSize() + 8;
}

void S310VCO::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    preset::Writer out(buf, size, GetControlsValuesSize());
    out.F32(sawPhase);
    out.F32(pulsePhase);
}

namespace {
// A saved phase wrapped into 0 <= phase < 1; anything unusable restarts at 0.
float SanePhase(float v) {
    if (!std::isfinite(v)) return 0.f;
    v -= std::floor(v);
    return v >= 0.f && v < 1.f ? v : 0.f;
}
}  // namespace

void S310VCO::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    preset::Reader in(buf, size, GetControlsValuesSize());
    float phase;
    if (in.F32(phase)) sawPhase = SanePhase(phase);
    if (in.F32(phase)) pulsePhase = SanePhase(phase);
    if (version < 1001) {
        // The earlier FM law was 11 v^2 octaves per unit of FM CV; the present one is 8 v^3.
        float v = fm->getValue();
        float converted = (float)std::cbrt(1.375 * (double)v * v);
        fm->setValue(converted < 1.f ? converted : 1.f);
        fm->Settle();
    }
}
