// The built-in module classes: identity, category and per-class data, and their creation by
// display name and vendor.
#pragma once

#include "framework/HostServices.h"

class Module;

namespace catalogue {

constexpr const char* kVendor = "Dunmarrow";
constexpr int kVendorLen = 9;

enum Category {
    kMixerPanner = 0,
    kFilter,
    kOscillatorSource,
    kAmplifier,
    kModulator,
    kModifierEffect,
    kClockGate,
    kSwitch,
    kCVSourceProcessor,
    kFromToDAW,
    kSequencer,
    kLogicBit,
    kMidi,
    kOther,
    kNumCategories
};

const char* CategoryName(int category);       // "Mixer/Panner", ...
const char* CategoryShortName(int category);  // "MixerPanner", ...

using Factory = Module* (*)(CFrame* frame, CControlListener* listener,
                            const HostServices* services);

struct Entry {
    int category;
    const char* name;       // display name, the module's identity in patches
    const char* className;  // also the panel bitmap's name, with ".png"
    int width;              // of the panel, pixels: the one place it is kept
    int version;
    bool alwaysOnDefault;
    bool dawOutput;
    const char* panelBitmap;
    Factory create;  // null while the class is not built; hands the class its own row
};

int Count();
const Entry& At(int index);
// The built-in class of that display name and vendor, or null. An alias of an older spelling
// is accepted where one exists.
const Entry* Find(const char* name, const char* vendor);

}  // namespace catalogue
