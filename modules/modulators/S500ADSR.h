// "S500 ADSR": attack, decay, sustain and release on a sample counter whose speed a Time CV
// scales; linear or curved segments; a retrigger input and a momentary Trig. button; EOD is
// high while the envelope sustains. Every (re)start continues from the present output level.
#pragma once

#include <cmath>

#include "framework/BuiltInModule.h"
#include "modules/common/GateEdge.h"

class S500ADSR : public BuiltInModule {
public:
    S500ADSR(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
             const HostServices* services);

    void ProcessSample() override;
    void ValueChanged(CControl* control) override;
    void SetSampleRate(float rate) override;

    // One sample's state and settings, shared with the batched kernel: the state is the
    // module's fields and its output jacks' values (the output is also the level a segment
    // starts from). The module steps references to its fields, the kernel a copy of a lane.
    template <class Number, class Level>
    struct StateOf {
        Number counter;
        Level previousGate, previousRetrig, releaseLevel;
        Level out, eod;
    };
    using State = StateOf<double, float>;
    struct Settings {
        double t, s;  // the Time and S knobs
        float attackT, decayT, releaseT;
        bool curved;
    };
    // A sample of the envelope; `gate` is the Gate input or the pressed Trig button's level.
    template <class S>
    [[gnu::always_inline]] static inline void Step(S& st, const Settings& k, float timeCv,
                                                   float gate, float retrig);
    // Steps the knobs; true when the settings may have changed (a knob or the shape switch).
    bool StepKnobs() {
        if (!knobs.Step()) return false;
        KnobsStepped();
        return true;
    }
    Settings Current() const {
        return {knobs[0], knobs[3], attackTime, decayTime, releaseTime, curved};
    }
    // The Gate input as the envelope sees it: the Trig button held overrides it.
    float GateIn(float in) const { return ValueOf(trigButton) > 0.f ? 1.25f : in; }

    ModuleKnob* time;
    ModuleKnob* attack;
    ModuleKnob* decay;
    ModuleKnob* sustain;
    PatchPoint* timeIn;
    PatchPoint* gateIn;
    PatchPoint* retrigIn;
    PatchPoint* eodOut;
    PatchPoint* output;
    CVerticalSwitch* shape;
    CKickButtonEx* trigButton;
    ModuleKnob* release;

    // Samples into the current segment chain; double so it keeps counting at high
    // oversampling rates, where 22-second segments exceed a float's 2^24 steps.
    double counter = 0;
    float previousGate = 0;
    float previousRetrig = 0;
    float releaseLevel = 0;
    float attackMax = 0, decayMax = 0, releaseMax = 0;
    float attackMin = 0, decayMin = 0, releaseMin = 0;

    // Segment lengths in samples for the knob values they were computed for.
    double knobA = 0, knobD = 0, knobR = 0;
    float attackTime = 0, decayTime = 0, releaseTime = 0;

private:
    SmoothedKnobs<5> knobs;  // time, attack, decay, sustain, release
    // The shape switch's setting, kept from ValueChanged (which hears every change) so the
    // sample loop reads no switch view. The Trig button stays a read: a drag off the button
    // releases it without telling the module.
    bool curved = false;
    void UpdateLimits();
    void KnobsStepped();
    void UpdateTimes(double a, double d, double r);
};

template <class S>
inline void S500ADSR::Step(S& st, const Settings& k, float timeCv, float gateIn, float retrigIn) {
    const float attackT = k.attackT, decayT = k.decayT, releaseT = k.releaseT;
    const double s = k.s;
    const bool curved = k.curved;

    // A broken Time CV runs the segments at their own speed rather than freezing them.
    double speed = (double)timeCv * k.t + 1.0;
    if (!std::isfinite(speed)) speed = 1.0;
    if (!std::isfinite(st.counter)) st.counter = 0;
    const double tau = speed * st.counter;
    const float out = std::isfinite(st.out) ? st.out : 0.f;

    // NaN counts as low: stored as the previous gate it would block every later edge.
    const float gate = GateValue(gateIn);
    const float retrig = GateValue(retrigIn);

    if (IsHigh(gate)) {
        if (IsLow(st.previousGate) || RisingEdge(st.previousRetrig, retrig)) {
            // (Re)start: the attack continues from the present level.
            st.previousGate = gate;
            st.previousRetrig = retrig;
            st.eod = 0.f;
            if (!curved) {
                st.counter = (double)attackT * out + 1.0;
            } else {
                const float rest = 1.f - out;
                st.counter = (1.0 - std::sqrt(rest > 0.f ? (double)rest : 0.0)) * attackT + 1.0;
            }
            return;
        }
        st.previousRetrig = retrig;
        if (tau <= attackT) {
            const double u = tau / attackT;
            st.out = (float)(curved ? 1.0 - (1.0 - u) * (1.0 - u) : u);
            st.counter += 1;
            st.eod = 0.f;
        } else if (tau - attackT <= decayT) {
            const double u = (tau - attackT) / decayT;
            st.out = (float)(curved ? (1.0 - u) * (1.0 - u) * (1.0 - s) + s : 1.0 - (1.0 - s) * u);
            st.counter += 1;
            st.eod = 0.f;
        } else {
            st.out = (float)s;
            st.eod = 1.f;
        }
        return;
    }

    if (IsHigh(st.previousGate)) {
        st.previousGate = gate;
        st.counter = 1;
        st.releaseLevel = out;
        return;
    }
    if (tau > releaseT) {
        st.out = 0.f;
        st.eod = 0.f;
        return;
    }
    const double u = 1.0 - tau / releaseT;
    st.out = (float)((curved ? u * u : u) * st.releaseLevel);
    st.counter += 1;
    st.eod = 0.f;
}
