/*
 * Wires the S201 panel to S201Dsp: each sample gathers the five smoothed knobs and four jacks into
 * one Inputs record, and the core returns the output. A rate change passes through to the core's
 * cutoff prefactor.
 */
#include "modules/filters/S201VCF.h"

#include "modules/common/LoopOffset.h"

S201VCF::S201VCF(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    level = AddKnob(62, 55, "Lev", 0.5f);
    cutoff = AddKnob(62, 98, "Cut", 0.5f);
    frequencyDepth = AddKnob(62, 141, "Frq", 0.f);
    resonanceDepth = AddKnob(62, 184, "Q", 0.f);
    resonance = AddKnob(62, 227, "Res", 0.f);
    audioIn = AddInput(17, 58, "Audio In");
    cutoffIn = AddInput(17, 101, "Cut CV");
    frequencyIn = AddInput(17, 144, "Frq CV");
    resonanceIn = AddInput(17, 187, "QCV");
    output = AddOutput(17, 230, "Output");
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(4.f);
    // Binds the cutoff law to the current rate before any sample runs, since the core's prefactor
    // starts at 0.
    core.SetRate(sampleRate);
    // The order here fixes the knobs[] indices that ProcessSample reads: 0 is level, through 4,
    // resonance.
    knobs.Watch({level, cutoff, frequencyDepth, resonanceDepth, resonance});
}

void S201VCF::ProcessSample() {
    S201Dsp::Inputs in;
    in.offset = dsp::RandomOffset();  // first: nothing is live yet across the call
    // Steps the glide once per sample before any knob value is read.
    StepKnobs();
    in.level = knobs[0];
    in.cutoff = knobs[1];
    in.frequencyDepth = knobs[2];
    in.resonanceDepth = knobs[3];
    in.resonance = knobs[4];
    in.audio = audioIn->in;
    in.cutoffCv = cutoffIn->in;
    in.frequencyCv = frequencyIn->in;
    in.resonanceCv = resonanceIn->in;
    in.clipLevel = clipLevel;
    // The core keeps its own stages and caches, so this module holds no filter state of its own.
    output->out = core.Process(in);
}

void S201VCF::SetSampleRate(float rate) {
    BuiltInModule::SetSampleRate(rate);
    core.SetRate(sampleRate);
}
