/*
 * Builds the two-meter panel and feeds both input jacks through SE10Dsp each sample. A meter's
 * digits and sign light change only when the DSP flags that meter's window as ended. Switch
 * changes and the first cable restart the windows; the last cable empties them and zeros the
 * displays. The DSP writes DC Out only in AC mode; in DC mode the jack holds at zero.
 */
#include "modules/utility/SE10DualVoltMeter.h"

#include "modules/common/LoopOffset.h"

SE10DualVoltMeter::SE10DualVoltMeter(const catalogue::Entry& entry, CFrame* frame,
                                     CControlListener* listener, const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    in[0] = AddInput(17, 95, "In");
    dcOut[0] = AddOutput(78, 95, "DC Out");
    in[1] = AddInput(17, 198, "In");
    dcOut[1] = AddOutput(78, 198, "DC Out");
    mode[0] = AddSwitch(46, 94, "DC / AC", 2, 0.f);
    mode[1] = AddSwitch(46, 197, "DC / AC", 2, 0.f);
    speed = AddKnob(20, 248, "Display Speed", 0.5f, shared::kKnobSmall);
    integer[0] = AddDigits(33, 54, nullptr, 1, 0.f, shared::kDigits);
    integer[1] = AddDigits(33, 157, nullptr, 1, 0.f, shared::kDigits);
    thousandths[0] = AddDigits(62, 54, nullptr, 3, 0.f, shared::kDigits);
    thousandths[1] = AddDigits(62, 157, nullptr, 3, 0.f, shared::kDigits);
    sign[0] = AddLight(20, 54, nullptr, shared::kPlusMinus);
    sign[1] = AddLight(20, 157, nullptr, shared::kPlusMinus);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    // Value 1 is kBlank, so there is no sign until a DC reading arrives.
    for (CMovieBitmapEx* s : sign) s->setValue(kBlank);

    // Timing is set before the modes. Restart then also empties the DC blockers, which ApplyMode
    // leaves untouched.
    SetSampleRate(sampleRate);
    for (int k = 0; k < kMeters; ++k) ApplyMode(k);
    dsp.Restart();
}

void SE10DualVoltMeter::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    // Without a plugin or without the host service the factor is 1.
    const int factor =
        plugin && services.oversamplingFactor ? services.oversamplingFactor(plugin) : 1;
    dsp.SetRate(GetDAWSampleRate(), factor);
    dsp.SetSpeed(speed->getValue());
}

void SE10DualVoltMeter::ApplyMode(int k) {
    // Switch position 0, the default, is DC.
    const bool dc = mode[k]->getValue() < 0.5f;
    dsp.SetMode(k, dc);
    // Process never writes DC Out in DC mode, so its last AC value is cleared here. Show never
    // sets the sign in AC mode, so the light is blanked instead.
    if (dc)
        dcOut[k]->out = 0.f;
    else
        sign[k]->setValue(kBlank);
}

void SE10DualVoltMeter::ValueChanged(CControl* control) {
    Lock();  // the meters' state is read per sample
    if (control == speed) dsp.SetSpeed(speed->getValue());
    for (int k = 0; k < kMeters; ++k)
        if (control == mode[k]) ApplyMode(k);
    Unlock();
}

void SE10DualVoltMeter::CableConnected(PatchPoint*) {
    // Only the first cable, when the count goes from 0 to 1, restarts both meters' windows.
    if (numCables != 1) return;
    for (int k = 0; k < kMeters; ++k) ApplyMode(k);
}

void SE10DualVoltMeter::CableDisconnected(PatchPoint*) {
    // With no cables left, both meters read 0 with a blank sign until a new cable brings new
    // readings.
    if (numCables != 0) return;
    for (int k = 0; k < kMeters; ++k) {
        integer[k]->setValue(0.f);
        thousandths[k]->setValue(0.f);
        sign[k]->setValue(kBlank);
    }
    dsp.Clear();
}

void SE10DualVoltMeter::Show(int k) {
    const SE10Dsp::Meter& m = dsp.meter[k];
    float whole, fraction;
    SE10Dsp::Readout(m.reading, whole, fraction);
    integer[k]->setValue(whole);
    thousandths[k]->setValue(fraction);
    if (m.dc) sign[k]->setValue(m.sign);
}

void SE10DualVoltMeter::ProcessSample() {
    // One draw per sample, shared by both meters, and only while one of them is in AC mode.
    const double noise = dsp.AnyAc() ? dsp::RandomOffset() : 0.0;
    const float x[kMeters] = {in[0]->in, in[1]->in};
    // Starting from the jacks' current values keeps DC-mode outputs, which Process leaves alone,
    // at the zero ApplyMode gave them.
    float slow[kMeters] = {dcOut[0]->out, dcOut[1]->out};
    const unsigned readings = dsp.Process(x, slow, noise);
    for (int k = 0; k < kMeters; ++k) {
        dcOut[k]->out = slow[k];
        if (readings & (1u << k)) Show(k);
    }
}
