#include "modules/modulators/S525VCEnvelopeGeneratorLFO.h"

#include <climits>
#include <cmath>

#include "modules/common/GateEdge.h"

namespace {

// Longest and shortest stage of each range switch position, seconds.
struct RangeSeconds {
    float longest, shortest;
};
constexpr RangeSeconds kLong = {60.f, 5.f};
constexpr RangeSeconds kMedium = {6.f, 0.15f};
constexpr RangeSeconds kShort = {0.2f, 2.2675737e-05f};  // one sample at 44.1 kHz

constexpr double kRtzLongest = 0.1;
constexpr double kRtzShortest = 2.2675736961451248e-05;

}  // namespace

S525VCEnvelopeGeneratorLFO::S525VCEnvelopeGeneratorLFO(const catalogue::Entry& entry, CFrame* frame,
                                                       CControlListener* listener,
                                                       const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    depthA = AddKnobEx(62, 55, nullptr, 0.f);
    depthD = AddKnobEx(62, 98, nullptr, 0.f);
    depthS = AddKnobEx(62, 141, nullptr, 0.f);
    depthR = AddKnobEx(62, 184, nullptr, 0.f);
    attack = AddKnobEx(110, 55, "A", 0.f);
    decay = AddKnobEx(110, 98, "D", 0.f);
    sustain = AddKnobEx(110, 141, "S", 0.f);
    release = AddKnobEx(110, 184, "R", 0.f);
    rtzTime = AddKnobEx(158, 141, "RTZ", 0.f);
    attackShape = AddKnobEx(208, 55, "A", 0.f);
    decayShape = AddKnobEx(208, 98, "D", 0.f);
    releaseShape = AddKnobEx(208, 184, "R", 0.f);
    for (ModuleKnobEx* k : {depthA, depthD, depthS, depthR, attack, decay, sustain, release,
                            rtzTime, attackShape, decayShape, releaseShape})
        k->redrawWhileDragging = true;
    for (int i = 0; i < kNumLights; ++i)
        lights[i] = AddPlainLight(93, 38 + 43 * i, nullptr, shared::kLedBlue);
    cvA = AddInput(17, 58, "CV A");
    cvD = AddInput(17, 101, "CV D");
    cvS = AddInput(17, 144, "CV S");
    cvR = AddInput(17, 187, "CV R");
    gateIn = AddInput(17, 230, "Gate In");
    retrigIn = AddInput(56, 230, "Retrig In");
    eoa = AddOutput(259, 58, "EOA");
    eod = AddOutput(259, 101, "EOD");
    eos = AddOutput(259, 144, "EOS");
    eor = AddOutput(259, 187, "EOR");
    output = AddOutput(259, 230, "Out");
    // The range switches carry position marks (L, M, S) instead of a label.
    rangeSwitch[kAttack] = AddSwitch(158, 56, nullptr, 3, 0.5f);
    rangeSwitch[kDecay] = AddSwitch(158, 99, nullptr, 3, 0.5f);
    rangeSwitch[kRelease] = AddSwitch(158, 185, nullptr, 3, 0.5f);
    gatelessSwitch = AddSwitch(118, 244, "Gateless", 2, 1.f);
    lfoSwitch = AddSwitch(166, 244, "LFO", 2, 1.f);
    rtzSwitch = AddSwitch(214, 244, "RTZ", 2, 1.f);
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    eor->out = 1.f;
    for (CControl* c : {rangeSwitch[kAttack], rangeSwitch[kDecay], rangeSwitch[kRelease], rtzSwitch,
                        gatelessSwitch, lfoSwitch})
        ValueChanged(c);
    UpdateRates();
}

double S525VCEnvelopeGeneratorLFO::Fall(double x, double s) {
    const double y = 1.0 - x;
    if (s < 0.5) {
        const double y2 = y * y;
        return 2.0 * ((0.5 - s) * y2 * y2 + s * y);
    }
    const double x2 = x * x;
    return 2.0 * ((s - 0.5) * (1.0 - x2 * x2) + (1.0 - s) * y);
}

void S525VCEnvelopeGeneratorLFO::SetRange(int stage) {
    const float v = rangeSwitch[stage]->getValue();
    const RangeSeconds& r = v < 0.5f ? kLong : (v < 1.f ? kMedium : kShort);
    Range& range = ranges[stage];
    range.longest = r.longest;
    range.shortest = r.shortest;
    range.max = sampleRate * r.longest;
    range.min = sampleRate * r.shortest;
}

void S525VCEnvelopeGeneratorLFO::UpdateRates() {
    for (Range& r : ranges) {
        r.max = sampleRate * r.longest;
        r.min = sampleRate * r.shortest;
    }
    rtzMax = (float)((double)sampleRate * kRtzLongest);
    rtzMin = (float)((double)sampleRate * kRtzShortest);
}

void S525VCEnvelopeGeneratorLFO::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    UpdateRates();
}

void S525VCEnvelopeGeneratorLFO::Enqueue(ModuleKnobEx* knob) {
    Lock();
    if (knob->user == 0 && queueTop < kNumKnobs - 1) {
        knob->user = 1;
        queue[++queueTop] = knob;
    }
    Unlock();
}

void S525VCEnvelopeGeneratorLFO::ValueChanged(CControl* control) {
    for (int stage = 0; stage < kNumTimedStages; ++stage)
        if (control == rangeSwitch[stage]) return SetRange(stage);
    if (control == rtzSwitch) {
        Lock();
        rtzOn = rtzSwitch->getValue() < 0.5f;
        rtzLevel = 0;
        attackStart = 0;
        Unlock();
    } else if (control == gatelessSwitch) {
        Lock();
        gatelessOn = gatelessSwitch->getValue() < 0.5f;
        gatelessStage = 0;
        Unlock();
    } else if (control == lfoSwitch) {
        Lock();
        lfoOn = lfoSwitch->getValue() < 0.5f;
        countdown = 0;
        gateLength = 0;
        previousLfoGate = 0;
        Unlock();
    } else if (control->isTypeOf("ModuleKnobEx")) {
        Enqueue(static_cast<ModuleKnobEx*>(control));
    }
}

void S525VCEnvelopeGeneratorLFO::ProcessSample() {
    // Step only the knobs that are still moving.
    for (int i = 0; i <= queueTop;) {
        ModuleKnobEx* k = queue[i];
        if ((float)((double)k->getValue() - k->smoothed) == 0.f) {
            k->user = 0;
            queue[i] = queue[queueTop--];
        } else {
            SmoothStep(k);
            ++i;
        }
    }

    // Control sums and stage lengths in samples.
    const float vA = (float)((double)cvA->in * depthA->smoothed + attack->smoothed);
    const float vD = (float)((double)cvD->in * depthD->smoothed + decay->smoothed);
    const float sus = (float)((double)cvS->in * depthS->smoothed + sustain->smoothed);
    const float vR = (float)((double)cvR->in * depthR->smoothed + release->smoothed);
    const Range& rA = ranges[kAttack];
    const Range& rD = ranges[kDecay];
    const Range& rR = ranges[kRelease];
    const float attackT = (float)(((double)rA.max - rA.min) * vA * vA + rA.min);
    const float decayT = (float)(((double)rD.max - rD.min) * vD * vD + rD.min);
    const float releaseT = (float)(((double)rR.max - rR.min) * vR * vR + rR.min);
    float rtzT = 0.f;
    if (rtzOn) {
        const double k = rtzTime->smoothed;
        rtzT = (float)(((double)rtzMax - rtzMin) * k * k + rtzMin);
    }

    float out = output->out;
    auto light = [this](int i, float v) { lights[i]->setValue(v); };

    auto start = [&] {
        counter = 0;
        eos->out = 0.f;
        eor->out = 0.f;
        light(kLightR, 0);
        if (rtzOn) {
            rtzLevel = out;
            rtzCounter = 0;
            attackStart = 0;
        } else {
            attackStart = out;
        }
    };

    auto rising = [&] {
        if (rtzLevel != 0.f) {
            if (rtzT > 0.f && rtzCounter <= rtzT) {
                out = (float)((1.0 - rtzCounter / rtzT) * rtzLevel);
                rtzCounter += 1;
                return;
            }
            rtzLevel = 0;
        }
        if (counter <= attackT) {
            const double x = attackT > 0.f ? counter / attackT : 1.0;
            out =
                (float)(attackStart + (1.0 - attackStart) * (1.0 - Fall(x, attackShape->smoothed)));
            counter += 1;
            eod->out = 0.f;
            eoa->out = 0.f;
            light(kLightA, 1);
            light(kLightD, 0);
            light(kLightS, 0);
        } else if (counter - attackT <= decayT) {
            const double x = decayT > 0.f ? (counter - attackT) / decayT : 1.0;
            out = (float)(sus + (1.0 - sus) * Fall(x, decayShape->smoothed));
            counter += 1;
            eod->out = 0.f;
            eoa->out = 1.f;
            light(kLightA, 0);
            light(kLightD, 1);
            light(kLightS, 0);
        } else {
            out = sus;
            eod->out = 1.f;
            eoa->out = 0.f;
            light(kLightA, 0);
            light(kLightD, 0);
            light(kLightS, 1);
            if (gatelessOn) gatelessStage = 2;
        }
    };

    auto beginRelease = [&] {
        releaseLevel = out;
        counter = 1;
        eod->out = 0.f;
        eoa->out = 0.f;
        light(kLightA, 0);
        light(kLightD, 0);
        light(kLightS, 0);
        light(kLightR, 1);
    };

    auto releaseStep = [&] {
        if (counter <= releaseT) {
            const double x = releaseT > 0.f ? counter / releaseT : 1.0;
            out = (float)(releaseLevel * Fall(x, releaseShape->smoothed));
            counter += 1;
            eos->out = 1.f;
            eor->out = 0.f;
            light(kLightR, 1);
            return;
        }
        out = 0;
        eos->out = 0.f;
        eor->out = 1.f;
        light(kLightR, 0);
        // LFO mode: re-gate with the learned length (gateless: once the last one has ended).
        if (lfoOn && (!gatelessOn || countdown == -1)) countdown = gateLength;
    };

    // The gate, or in LFO mode the self-made gate.
    float g = GateValue(gateIn->in);
    const float retrig = GateValue(retrigIn->in);
    if (lfoOn) {
        if (g >= 0.25f) {
            countdown = 0;
            gateLength =
                previousLfoGate < 0.25f ? 1 : (gateLength < INT_MAX ? gateLength + 1 : INT_MAX);
            previousLfoGate = g;
        } else {
            previousLfoGate = g;
            if (countdown > 0) {
                --countdown;
                g = 1.f;
            } else if (countdown == 0) {
                countdown = -1;
            }
        }
    }

    // A rising gate, or a retrigger edge while the gate is high.
    const bool trigger = g >= 0.25f && (previousGate < 0.25f || RisingEdge(previousRetrig, retrig));

    if (!gatelessOn) {
        if (g >= 0.25f) {
            if (trigger) {
                previousGate = g;
                start();
            }
            rising();
        } else if (previousGate >= 0.25f) {
            previousGate = g;
            beginRelease();
        } else {
            releaseStep();
        }
    } else {
        if (trigger) {
            if (gatelessStage != 0) {
                eod->out = 0.f;
                eoa->out = 0.f;
                light(kLightA, 0);
                light(kLightD, 0);
            }
            gatelessStage = 1;
            start();
        }
        if (gatelessStage == 1) {
            rising();
        } else if (gatelessStage == 2) {
            gatelessStage = 0;
            beginRelease();
        } else {
            releaseStep();
        }
        previousGate = g;
    }
    previousRetrig = retrig;

    // A broken CV (NaN or infinite sustain) must not latch into the levels kept from Out.
    output->out = std::isfinite(out) ? out : 0.f;
}

// ---- panel art ----------------------------------------------------------------------------

namespace {
const panelart::Text kMarks[] = {
    // Shape knobs: Exp at the minimum, Lin at the top, Log at the maximum.
    {191, 72, "Exp"},
    {208, 31, "Lin"},
    {225, 72, "Log"},
    {191, 115, "Exp"},
    {208, 74, "Lin"},
    {225, 115, "Log"},
    {191, 201, "Exp"},
    {208, 160, "Lin"},
    {225, 201, "Log"},
    // Range switches: L at the top, M in the middle, S at the bottom.
    {135, 44, "L"},
    {135, 56, "M"},
    {135, 68, "S"},
    {135, 87, "L"},
    {135, 99, "M"},
    {135, 111, "S"},
    {135, 173, "L"},
    {135, 185, "M"},
    {135, 197, "S"},
    // Mode switches: On up, Off down.
    {139, 236, "On"},
    {139, 252, "Off"},
    {187, 236, "On"},
    {187, 252, "Off"},
    {235, 236, "On"},
    {235, 252, "Off"}};
const panelart::Art kArt = {"S525 VC Envelope Generator / LFO",
                            "Voltage Controlled & Variable Shape ADSR / LFO",
                            kMarks,
                            {}};
}  // namespace

const panelart::Art& S525VCEnvelopeGeneratorLFO::PanelArt() {
    return kArt;
}
