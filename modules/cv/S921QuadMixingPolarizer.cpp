/*
 * Four channels, each with out = p * in for a knob value p in -1 .. 1 and +Pol = p + out, run in
 * pairs 1-2 and 3-4. With the odd input of a pair unplugged, its knob becomes an offset added to
 * the even channel. Cable events keep the plugged flags and mixPlugged current, and the mix
 * outputs are computed only while one of them has a cable.
 */
#include "modules/cv/S921QuadMixingPolarizer.h"

namespace {
int RowY(int channel) {
    return 58 + 43 * channel;
}
}  // namespace

S921QuadMixingPolarizer::S921QuadMixingPolarizer(const catalogue::Entry& entry, CFrame* frame,
                                                 CControlListener* listener,
                                                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    for (int c = 0; c < kChannels; ++c) polarity[c] = AddKnob(62, RowY(c) - 3, "Pol/Offset", 0.5f);
    const char* const inLabels[kChannels] = {"In1", "In2", "In3", "In4"};
    const char* const outLabels[kChannels] = {"Out1", "Out2", "Out3", "Out4"};
    for (int c = 0; c < kChannels; ++c) in[c] = AddInput(17, RowY(c), inLabels[c]);
    for (int c = 0; c < kChannels; ++c) out[c] = AddOutput(99, RowY(c), outLabels[c]);
    mix = AddOutput(99, 230, "Mix");
    for (int c = 0; c < kChannels; ++c) plus[c] = AddOutput(127, RowY(c), "+Pol");
    plusMix = AddOutput(127, 230, "PMix");
    mix12 = AddOutput(43, 230, "1+2");
    mix34 = AddOutput(71, 230, "3+4");
    PutLeftScrews(nullptr, nullptr, listener);
    PutRightScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    knobs.Watch({polarity[0], polarity[1], polarity[2], polarity[3]});
}

void S921QuadMixingPolarizer::UpdateMixFlag() {
    mixPlugged = mix->numCables > 0 || plusMix->numCables > 0 || mix12->numCables > 0 ||
                 mix34->numCables > 0;
}

void S921QuadMixingPolarizer::CableConnected(PatchPoint* jack) {
    // Only inputs 1 and 3 change the pairing; any other jack, the mix outputs included, just
    // refreshes the mix flag.
    if (jack == in[0])
        in1Plugged = true;
    else if (jack == in[2])
        in3Plugged = true;
    else
        UpdateMixFlag();
}

void S921QuadMixingPolarizer::CableDisconnected(PatchPoint* jack) {
    // An unplugged odd input leaves its outputs silent rather than holding the last value.
    if (jack == in[0]) {
        in1Plugged = false;
        out[0]->out = 0.f;
        plus[0]->out = 0.f;
    } else if (jack == in[2]) {
        in3Plugged = false;
        out[2]->out = 0.f;
        plus[2]->out = 0.f;
    } else {
        UpdateMixFlag();
        // A disconnected output jack is zeroed too, so a mix output that no longer counts towards
        // mixPlugged does not keep its last value.
        if (jack->kind == PatchPoint::kOutput) jack->out = 0.f;
    }
}

void S921QuadMixingPolarizer::ProcessPair(int first, bool firstPlugged, float pFirst,
                                          float pSecond) {
    const int second = first + 1;
    float y;
    // First input plugged: each channel is its own product, so p0 = 0.5 and in1 = 1 give Out1 0.5
    // and +Pol1 1.0.
    if (firstPlugged) {
        out[first]->out = pFirst * in[first]->in;
        plus[first]->out = pFirst + out[first]->out;
        y = pSecond * in[second]->in;
    } else {
        // First input unplugged: pFirst is an offset on the second channel, so p0 = 0.2, p1 = -1
        // and in2 = 0.5 give Out2 -0.3 and +Pol2 -1.3; the first channel's outputs are not
        // written.
        y = pFirst + pSecond * in[second]->in;
    }
    out[second]->out = y;
    plus[second]->out = pSecond + y;
}

void S921QuadMixingPolarizer::ProcessSample() {
    knobs.Step();
    float p[kChannels];
    // Knob 0 gives -1, 0.5 gives 0 and 1 gives +1.
    for (int c = 0; c < kChannels; ++c) p[c] = (float)(2.0 * knobs[c] - 1.0);
    ProcessPair(0, in1Plugged, p[0], p[1]);
    ProcessPair(2, in3Plugged, p[2], p[3]);
    if (mixPlugged) {
        const float a = out[0]->out + out[1]->out;
        const float b = out[2]->out + out[3]->out;
        mix12->out = a;
        mix34->out = b;
        mix->out = b + a;
        plusMix->out = plus[0]->out + plus[1]->out + plus[2]->out + plus[3]->out;
    }
}
