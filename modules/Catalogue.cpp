// The catalogue of built-in module classes, by category in menu order.
#include "framework/Catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modules/amplifiers/S400DVCA.h"
#include "modules/amplifiers/S401VCAAtn.h"
#include "modules/amplifiers/S404VCA.h"
#include "modules/clock/S702ResetClockDiv.h"
#include "modules/clock/S703ClockDiv.h"
#include "modules/clock/S704DualGatetoTrigger.h"
#include "modules/clock/S705GateLengthProcessor.h"
#include "modules/clock/S709ManualTriggerGate.h"
#include "modules/clock/S713SRClockDivMult.h"
#include "modules/cv/S902EGLFOLevelConverter.h"
#include "modules/cv/S903DOffsetGen.h"
#include "modules/cv/S904VCAtnInv.h"
#include "modules/cv/S905SlewLim.h"
#include "modules/cv/S906EnvelopeFollower.h"
#include "modules/cv/S910UTools.h"
#include "modules/cv/S911BTools.h"
#include "modules/cv/S913PitchTranspose.h"
#include "modules/cv/S914TunableQuantizer.h"
#include "modules/cv/S921QuadMixingPolarizer.h"
#include "modules/daw/SA012FromDAW.h"
#include "modules/daw/SA022DAW.h"
#include "modules/daw/SA03MSFromDAW.h"
#include "modules/daw/SA04TempoFromDAW.h"
#include "modules/daw/SA052DAW12dbAmp.h"
#include "modules/daw/SA11AudioCVFromDAW.h"
#include "modules/daw/SA12AudioCVToDAW.h"
#include "modules/effects/S602VCDel.h"
#include "modules/effects/S605RMAM.h"
#include "modules/effects/S606VCRingMod.h"
#include "modules/effects/S607AliasingWaveshaper.h"
#include "modules/effects/S609VCBitCrusher.h"
#include "modules/effects/S612OctetChorus.h"
#include "modules/effects/S616StereoReverb.h"
#include "modules/effects/S620FrequencyShifter.h"
#include "modules/effects/S626DualBandPhaser.h"
#include "modules/filters/S201VCF.h"
#include "modules/filters/S202HPLSVCF.h"
#include "modules/filters/S205LPG.h"
#include "modules/filters/S206PoleSeparationLPVCF.h"
#include "modules/filters/S212VCF.h"
#include "modules/filters/S213MorphingVCF.h"
#include "modules/filters/S223DualTapCombFilter.h"
#include "modules/filters/S224AllPassDiffusion.h"
#include "modules/filters/S225AllPassPhaseShifter.h"
#include "modules/logic/SC03LogicTools.h"
#include "modules/midi/SA06MIDIToDAW.h"
#include "modules/midi/SD02MCVS.h"
#include "modules/midi/SD05MPC.h"
#include "modules/mixers/S101Mixer.h"
#include "modules/mixers/S102UnityMixer.h"
#include "modules/mixers/S110DPan.h"
#include "modules/mixers/S116VCCrossFader.h"
#include "modules/modulators/S500ADSR.h"
#include "modules/modulators/S515VCLFO.h"
#include "modules/modulators/S516RSH.h"
#include "modules/modulators/S525VCEnvelopeGeneratorLFO.h"
#include "modules/sequencers/SB11CVSeq.h"
#include "modules/sequencers/SB12RachetTrigSeq.h"
#include "modules/sources/S302DualSubSinVCO.h"
#include "modules/sources/S303Noise.h"
#include "modules/sources/S304VCO.h"
#include "modules/sources/S310VCO.h"
#include "modules/sources/S321FMPMVCO.h"
#include "modules/switch/S806VCSeqSw.h"
#include "modules/utility/SE01SampleDelay.h"
#include "modules/utility/SE06HardwareTuner.h"
#include "modules/utility/SE10DualVoltMeter.h"

namespace catalogue {

namespace {

// RowMadeBy is declared ahead so that Make<M> can call it. Its body follows the table because it
// walks kEntries.
const Entry& RowMadeBy(Factory factory);

// A class learns its identity from the row that names this factory, never from a string it
// spells itself: only the table below names a Make<M>, so every Make<M> has its row.
template <class M>
Module* Make(CFrame* frame, CControlListener* listener, const HostServices* services) {
    // The lookup runs once per class, on the first construction, and C++ makes that static's
    // initialisation thread-safe. The pointer &Make<M> taken here is the same one the table
    // stores, so the search finds this class's row. The reference stays valid because kEntries
    // lives for the whole program.
    static const Entry& row = RowMadeBy(&Make<M>);
    // Each call returns a new object allocated with new. The row it receives is shared by every
    // instance of the class.
    return new M(row, frame, listener, services);
}

constexpr Factory kNotBuilt = nullptr;

// Indexed by the category values the rows use, from kMixerPanner to kOther, so the order must
// match them. Lookups go through CategoryName, which checks the range.
const char* const kCategoryNames[kNumCategories] = {"Mixer/Panner",
                                                    "Filter",
                                                    "Oscillator/Source",
                                                    "Amplifier",
                                                    "Modulator",
                                                    "Modifier/Effect",
                                                    "Clock/Gate",
                                                    "Switch/Multiple",
                                                    "CV Source/Processor",
                                                    "From/To DAW",
                                                    "Sequencer",
                                                    "Logic/Bit",
                                                    "MIDI",
                                                    "Other"};

// Uses the same indices as kCategoryNames. These forms have no slashes or spaces, and
// "Switch/Multiple" shortens to just "Switch".
const char* const kCategoryShortNames[kNumCategories] = {
    "MixerPanner", "Filter", "OscillatorSource",  "Amplifier", "Modulator", "ModifierEffect",
    "ClockGate",   "Switch", "CVSourceProcessor", "FromToDAW", "Sequencer", "LogicBit",
    "MIDI",        "Other"};

// Fields in order are category, display name, class name, width, version, always-on flag,
// DAW-output flag, panel image and factory. The class name is stringified and the image name is
// built by literal concatenation: S101Mixer gives "S101Mixer" and "S101Mixer.png". Rows that need
// another image name are spelled out in full instead.
#define ROW(cat, name, cls, width, version, alwaysOn, dawOut, factory) \
    { cat, name, #cls, width, version, alwaysOn, dawOut, #cls ".png", factory }

// Row order is menu order and also the index At uses. Find matches on the display name, so display
// names must be unique. Each Make<M> must appear in one row only: RowMadeBy returns the first
// match, so a duplicated factory would give every one of its instances the identity of the earlier
// row.
const Entry kEntries[] = {
    ROW(kMixerPanner, "S101 Mixer", S101Mixer, 96, 1000, false, false, Make<S101Mixer>),
    ROW(kMixerPanner, "S102 Unity Mixer", S102UnityMixer, 48, 1000, false, false,
        Make<S102UnityMixer>),
    ROW(kMixerPanner, "S110 Dual VC Panner", S110DPan, 96, 1000, false, false, Make<S110DPan>),
    ROW(kMixerPanner, "S116 VC Cross Fader", S116VCCrossFader, 96, 1000, false, false,
        Make<S116VCCrossFader>),
    ROW(kFilter, "S201 VCF", S201VCF, 96, 1000, false, false, Make<S201VCF>),
    ROW(kFilter, "S202 HP/Low Shelf VCF", S202HPLSVCF, 96, 1000, false, false, Make<S202HPLSVCF>),
    ROW(kFilter, "S205 Low Pass Gate", S205LPG, 96, 1000, false, false, Make<S205LPG>),
    ROW(kFilter, "S206 Pole Separation LP VCF", S206PoleSeparationLPVCF, 96, 1000, false, false,
        Make<S206PoleSeparationLPVCF>),
    ROW(kFilter, "S212 VCF", S212VCF, 144, 1000, false, false, Make<S212VCF>),
    ROW(kFilter, "S213 Morphing VCF", S213MorphingVCF, 192, 1000, false, false,
        Make<S213MorphingVCF>),
    ROW(kFilter, "S223 Dual Tap Comb Filter", S223DualTapCombFilter, 96, 1003, false, false,
        Make<S223DualTapCombFilter>),
    ROW(kFilter, "S224 Allpass Diffusion Filter", S224AllPassDiffusion, 96, 1001, false, false,
        Make<S224AllPassDiffusion>),
    ROW(kFilter, "S225 Allpass Phase Shifter", S225AllPassPhaseShifter, 96, 1000, false, false,
        Make<S225AllPassPhaseShifter>),
    ROW(kOscillatorSource, "S302 Dual Sub/Sin VCO", S302DualSubSinVCO, 48, 1000, false, false,
        Make<S302DualSubSinVCO>),
    ROW(kOscillatorSource, "S303 Noise", S303Noise, 48, 1000, false, false, Make<S303Noise>),
    ROW(kOscillatorSource, "S304 VCO", S304VCO, 72, 1001, false, false, Make<S304VCO>),
    ROW(kOscillatorSource, "S310 VCO", S310VCO, 120, 1001, false, false, Make<S310VCO>),
    ROW(kOscillatorSource, "S321 FM/PM VCO", S321FMPMVCO, 660, 1001, false, false,
        Make<S321FMPMVCO>),
    ROW(kAmplifier, "S400 Dual VCA", S400DVCA, 48, 1001, false, false, Make<S400DVCA>),
    ROW(kAmplifier, "S401 Multi db VCA/Attenuator", S401VCAAtn, 48, 1000, false, false,
        Make<S401VCAAtn>),
    ROW(kAmplifier, "S404 VCA", S404VCA, 96, 1001, false, false, Make<S404VCA>),
    ROW(kModulator, "S500 ADSR", S500ADSR, 96, 1001, false, false, Make<S500ADSR>),
    ROW(kModulator, "S515 VCLFO", S515VCLFO, 96, 1000, true, false, Make<S515VCLFO>),
    ROW(kModulator, "S516 R-S&H", S516RSH, 96, 1001, false, false, Make<S516RSH>),
    ROW(kModulator, "S525 VC Envelope Generator/LFO", S525VCEnvelopeGeneratorLFO, 276, 1000, false,
        false, Make<S525VCEnvelopeGeneratorLFO>),
    ROW(kModifierEffect, "S602 VC Delay", S602VCDel, 96, 1003, false, false, Make<S602VCDel>),
    ROW(kModifierEffect, "S605 RM/AM", S605RMAM, 48, 1000, false, false, Make<S605RMAM>),
    ROW(kModifierEffect, "S606 VC Ring Modulator", S606VCRingMod, 96, 1000, false, false,
        Make<S606VCRingMod>),
    ROW(kModifierEffect, "S607 Aliasing Waveshaper", S607AliasingWaveshaper, 96, 1000, false, false,
        Make<S607AliasingWaveshaper>),
    ROW(kModifierEffect, "S609 VC Bit Crusher", S609VCBitCrusher, 96, 1000, false, false,
        Make<S609VCBitCrusher>),
    ROW(kModifierEffect, "S612 Octet Chorus", S612OctetChorus, 144, 1000, false, false,
        Make<S612OctetChorus>),
    ROW(kModifierEffect, "S616 Stereo Reverb", S616StereoReverb, 144, 1000, false, false,
        Make<S616StereoReverb>),
    ROW(kModifierEffect, "S620 Frequency Shifter", S620FrequencyShifter, 144, 1001, false, false,
        Make<S620FrequencyShifter>),
    ROW(kModifierEffect, "S626 Dual Band Phaser", S626DualBandPhaser, 276, 1000, false, false,
        Make<S626DualBandPhaser>),
    ROW(kClockGate, "S702 Reset Clock Divider", S702ResetClockDiv, 48, 1001, false, false,
        Make<S702ResetClockDiv>),
    ROW(kClockGate, "S703 Clock Divider", S703ClockDiv, 48, 1001, false, false, Make<S703ClockDiv>),
    ROW(kClockGate, "S704 Dual Gate to Trigger Converter", S704DualGatetoTrigger, 48, 1000, false,
        false, Make<S704DualGatetoTrigger>),
    ROW(kClockGate, "S705 Gate Length Processor", S705GateLengthProcessor, 48, 1000, false, false,
        Make<S705GateLengthProcessor>),
    ROW(kClockGate, "S709 Manual Trigger/Gate", S709ManualTriggerGate, 48, 1000, true, false,
        Make<S709ManualTriggerGate>),
    ROW(kClockGate, "S713 Swing/Rotate Clock Divider/Multiplier", S713SRClockDivMult, 192, 1000,
        false, false, Make<S713SRClockDivMult>),
    ROW(kSwitch, "S806 VC Sequential Switch", S806VCSeqSw, 96, 1000, false, false,
        Make<S806VCSeqSw>),
    ROW(kCVSourceProcessor, "S902 EG/LFO Level Converter", S902EGLFOLevelConverter, 48, 1001, false,
        false, Make<S902EGLFOLevelConverter>),
    ROW(kCVSourceProcessor, "S903 Dual Offset Generator", S903DOffsetGen, 48, 1000, false, false,
        Make<S903DOffsetGen>),
    ROW(kCVSourceProcessor, "S904 VC Attenuator/Inverter", S904VCAtnInv, 48, 1000, false, false,
        Make<S904VCAtnInv>),
    ROW(kCVSourceProcessor, "S905 Slew Limiter", S905SlewLim, 48, 1000, false, false,
        Make<S905SlewLim>),
    ROW(kCVSourceProcessor, "S906 Envelope Follower", S906EnvelopeFollower, 96, 1003, false, false,
        Make<S906EnvelopeFollower>),
    ROW(kCVSourceProcessor, "S910 Unary Tools", S910UTools, 96, 1000, false, false,
        Make<S910UTools>),
    ROW(kCVSourceProcessor, "S911 Binary Tools", S911BTools, 96, 1000, false, false,
        Make<S911BTools>),
    ROW(kCVSourceProcessor, "S913 Pitch Transpose", S913PitchTranspose, 96, 1000, false, false,
        Make<S913PitchTranspose>),
    ROW(kCVSourceProcessor, "S914 Tunable Quantizer", S914TunableQuantizer, 96, 1000, false, false,
        Make<S914TunableQuantizer>),
    ROW(kCVSourceProcessor, "S921 Quad Mixing Polarizer", S921QuadMixingPolarizer, 144, 1000, false,
        false, Make<S921QuadMixingPolarizer>),
    ROW(kFromToDAW, "SA01 2 From DAW", SA012FromDAW, 48, 1000, false, false, Make<SA012FromDAW>),
    ROW(kFromToDAW, "SA02 2 DAW", SA022DAW, 48, 1000, false, true, Make<SA022DAW>),
    ROW(kFromToDAW, "SA03 MIDI/Sync From DAW", SA03MSFromDAW, 48, 1000, true, false,
        Make<SA03MSFromDAW>),
    ROW(kFromToDAW, "SA04 Tempo From DAW", SA04TempoFromDAW, 48, 1000, true, false,
        Make<SA04TempoFromDAW>),
    ROW(kFromToDAW, "SA05 2 DAW 12db Amplifier", SA052DAW12dbAmp, 48, 1000, false, true,
        Make<SA052DAW12dbAmp>),
    ROW(kFromToDAW, "SA06 MIDI To DAW", SA06MIDIToDAW, 48, 1000, false, false, Make<SA06MIDIToDAW>),
    ROW(kFromToDAW, "SA11 Audio/CV From DAW", SA11AudioCVFromDAW, 96, 1000, false, false,
        Make<SA11AudioCVFromDAW>),
    {kFromToDAW, "SA12 Audio/CV To DAW", "SA12AudioCVToDAW", 96, 1000, false, false,
     "SA12AudioCVToDAW_NoOvers.png", Make<SA12AudioCVToDAW>},
    ROW(kSequencer, "SB11 CV Sequencer", SB11CVSeq, 276, 1001, false, false, Make<SB11CVSeq>),
    ROW(kSequencer, "SB12 Ratcheting Trigger Sequencer", SB12RachetTrigSeq, 276, 1000, false, false,
        Make<SB12RachetTrigSeq>),
    ROW(kLogicBit, "SC03 Logic Tools", SC03LogicTools, 96, 1000, false, false,
        Make<SC03LogicTools>),
    ROW(kMidi, "SD02 MIDI-CV/Sync", SD02MCVS, 96, 1002, false, false, Make<SD02MCVS>),
    ROW(kMidi, "SD05 MIDI Poly Chainer", SD05MPC, 96, 1000, false, false, Make<SD05MPC>),
    ROW(kOther, "SE01 Sample Delay", SE01SampleDelay, 48, 1000, false, false,
        Make<SE01SampleDelay>),
    ROW(kOther, "SE06 Hardware Tuner", SE06HardwareTuner, 96, 1002, false, false,
        Make<SE06HardwareTuner>),
    ROW(kOther, "SE10 Dual Volt Meter", SE10DualVoltMeter, 96, 1003, false, false,
        Make<SE10DualVoltMeter>),
};

#undef ROW

constexpr int kCount = (int)(sizeof(kEntries) / sizeof(kEntries[0]));
// Pins the row count, so adding or removing a row without updating this count stops the build.
static_assert(kCount == 67, "67 built-in classes");

// Linear search over every row. Thanks to the static in Make<M> it runs at most once per class.
const Entry& RowMadeBy(Factory factory) {
    for (const Entry& e : kEntries)
        if (e.create == factory) return e;
    // Unreachable while Make<M> stays private to this file; a module with a wrong identity
    // would corrupt patches, so stop rather than guess.
    std::fprintf(stderr, "catalogue: a factory without its row\n");
    // Ends the process, so no caller ever receives an invalid reference.
    std::abort();
}

}  // namespace

const char* CategoryName(int c) {
    // Out-of-range categories give an empty string, never null.
    return c >= 0 && c < kNumCategories ? kCategoryNames[c] : "";
}

const char* CategoryShortName(int c) {
    return c >= 0 && c < kNumCategories ? kCategoryShortNames[c] : "";
}

int Count() {
    return kCount;
}

// Out-of-range indices fall back to row 0, the S101 Mixer, so At(-1) and At(67) both return that
// row rather than failing.
const Entry& At(int index) {
    return kEntries[index >= 0 && index < kCount ? index : 0];
}

const Entry* Find(const char* name, const char* vendor) {
    // A null name or vendor, or a vendor that is not exactly kVendor (case-sensitive), finds
    // nothing.
    if (!name || !vendor || std::strcmp(vendor, kVendor) != 0) return nullptr;
    // Older patches spell the trigger sequencer this way.
    if (std::strcmp(name, "SB12 Racheting Trigger Sequencer") == 0)
        name = "SB12 Ratcheting Trigger Sequencer";
    // Exact, case-sensitive match on the display name, not the class name.
    for (const Entry& e : kEntries)
        if (std::strcmp(e.name, name) == 0) return &e;
    // An unknown name gives nullptr, and the caller must handle it.
    return nullptr;
}

}  // namespace catalogue
