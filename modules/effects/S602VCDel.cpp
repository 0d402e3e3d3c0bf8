/*
 * Wraps S602Dsp as a panel module. Each sample, the smoothed knobs, the jacks and the cable flags
 * kept by Connections go to the core, and the result is limited at clipLevel. The core's learned
 * clock delay is stored as four preset bytes after the control values. Loading an older version
 * remaps the character switch.
 */
#include "modules/effects/S602VCDel.h"

#include "modules/common/PresetBytes.h"

S602VCDel::S602VCDel(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                     const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    time = AddKnob(62, 55, "Time", 0.5f);
    timeDepth = AddKnob(62, 98, "Tim.", 0.f);
    feedback = AddKnob(62, 141, "Fb", 0.5f);
    mix = AddKnob(62, 227, "Mix", 0.5f);
    audioIn = AddInput(17, 58, "Audio In");
    timeCv = AddInput(17, 101, "Tim. CV");
    feedbackCv = AddInput(17, 144, "Fb CV");
    clockIn = AddInput(17, 187, "Clock In");
    output = AddOutput(17, 230, "Mix out");
    // No function: it holds the sixth jack number, so saved cables keep their numbers.
    spare = AddInput(63, 187, nullptr);
    spare->setVisible(false);
    PutLeftScrews(nullptr, nullptr, listener);
    clip.led = AddPlainLight(10, 262, "Clip", shared::kLedRed);
    character = AddSwitch(62, 186, "Tame / +1st / Wild", 3, 0.f);
    FinishPanel(4.f);
    knobs.Watch({time, timeDepth, feedback, mix});
    // A line the core cannot allocate is flagged as a memory shortage; the core then passes its
    // input through dry.
    SetMemoryShortage(!core.SetRate(sampleRate));
    clip.SetSampleRate(sampleRate);
    // Passes the switch's initial value to the core, which otherwise would only learn it on the
    // first change.
    ValueChanged(character);
}

void S602VCDel::ProcessSample() {
    knobs.Step();
    S602Dsp::Inputs in;
    in.time = (float)knobs[0];
    in.depth = (float)knobs[1];
    in.feedback = (float)knobs[2];
    in.mix = (float)knobs[3];
    in.audio = audioIn->in;
    in.timeCv = timeCv->in;
    in.feedbackCv = feedbackCv->in;
    in.clock = clockIn->in;
    in.feedbackCvOn = feedbackCvOn;
    in.clockOn = clockOn;
    output->out = clip.Limit(core.Process(in), clipLevel);
    // Tick follows Limit, so the clip light sees this sample's result.
    clip.Tick();
}

void S602VCDel::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    SetMemoryShortage(!core.SetRate(sampleRate));
    clip.SetSampleRate(sampleRate);
}

void S602VCDel::ValueChanged(CControl* c) {
    if (c == character) core.SetCharacter(character->getValue());
}

void S602VCDel::Connections() {
    // CV and clock count only while cabled; unplugging the clock returns the delay time to the
    // knob and CV.
    feedbackCvOn = feedbackCv->numCables > 0;
    clockOn = clockIn->numCables > 0;
}

void S602VCDel::CableConnected(PatchPoint*) {
    Connections();
}

void S602VCDel::CableDisconnected(PatchPoint*) {
    Connections();
}

int S602VCDel::GetPresetSize() {
    // The four extra bytes hold the learned clock delay as a 32-bit float.
    return GetControlsValuesSize() + 4;
}

void S602VCDel::SavePreset(void* buf, int size) {
    BuiltInModule::SavePreset(buf, size);
    // Writing starts right after the control values written by the base class.
    preset::Writer out(buf, size, GetControlsValuesSize());
    out.F32(core.ClockDelaySeconds());
}

void S602VCDel::LoadPreset(void* buf, int size, int version) {
    BuiltInModule::LoadPreset(buf, size, version);
    preset::Reader in(buf, size, GetControlsValuesSize());
    float seconds;
    // A buffer too short to hold the float, as in presets without it, leaves the current delay
    // unchanged.
    if (in.F32(seconds)) core.SetClockDelaySeconds(seconds);
    // Older versions had two positions: 1001 and before always sounded Wild, and 1002 knew
    // only Tame and Wild.
    const float v = character->getValue();
    // In a 1002 preset any non-zero switch value meant Wild and is moved to 1; presets from 1003
    // on are left as saved.
    if (version <= 1001 || (version == 1002 && v > 0.f)) {
        character->setValue(1.f);
        // Passes the remapped value on to the core.
        ValueChanged(character);
    }
}

namespace {
const panelart::Art kArt = {"S602 VCDel", "Voltage Cont. Delay", {}, {}};
}  // namespace

const panelart::Art& S602VCDel::PanelArt() {
    return kArt;
}
