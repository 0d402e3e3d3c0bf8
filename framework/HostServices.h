// The table of host services a module receives in its constructor: 34 function pointers
// through which it reaches the plug-in and the editor. Module libraries are built against this
// layout, so the order and the count never change; entries without a service
// hold a stub that answers 0, so a library that calls one does not crash.
#pragma once

#include "platform/gui/vstgui.h"

class AudioEffectX;
class Module;
class ModuleKnob;
class PatchPoint;
class CMovieBitmapEx;

struct HostServices {
    using MouseFn = CMouseEventResult (*)(void* editor, CView* view, CPoint& where,
                                          const int& buttons);

    AudioEffectX* (*pluginOf)(void* editor);                                                  // 0
    void* unused1;                                                                            // 1
    int (*oversamplingFactor)(AudioEffectX* plugin);                                          // 2
    MouseFn jackMouseDown;                                                                    // 3
    MouseFn jackMouseUp;                                                                      // 4
    void* unused5;                                                                            // 5
    int (*jackNotify)(void* editor, PatchPoint* jack, CView* origin, const char* message);    // 6
    MouseFn knobMouseDown;                                                                    // 7
    void* unused8;                                                                            // 8
    MouseFn knobMouseMoved;                                                                   // 9
    bool (*lightNeedsRedraw)(void* editor, CMovieBitmapEx* light);                            // 10
    MouseFn moduleMouseDown;                                                                  // 11
    MouseFn moduleMouseUp;                                                                    // 12
    MouseFn moduleMouseMoved;                                                                 // 13
    int (*allocateControlTag)(void* editor);                                                  // 14
    bool (*registerControl)(void* editor, CControl* control, int tag);                        // 15
    bool (*unregisterControl)(void* editor, CControl* control);                               // 16
    bool (*registerForEvents)(void* editor, Module* module);                                  // 17
    bool (*registerForBlockStart)(void* editor, Module* module);                              // 18
    bool (*releaseOldTag)(void* editor, CControl* control, int oldTag, int newTag);           // 19
    void (*setDAWOutputsLR)(AudioEffectX* plugin, float left, float right);                   // 20
    void (*setDAWOutputsFromJacks)(AudioEffectX* plugin, PatchPoint** jacks);                 // 21
    void (*setDAWOutputsFromJacksFrom)(AudioEffectX* plugin, PatchPoint** jacks, int first);  // 22
    void (*setDAWOutputs)(AudioEffectX* plugin, const float* src, int last);                  // 23
    void (*setDAWOutputsRange)(AudioEffectX* plugin, const float* src, int first, int last);  // 24
    void* unused25;                                                                           // 25
    void* unused26;                                                                           // 26
    void* unused27;                                                                           // 27
    void* unused28;                                                                           // 28
    void* unused29;                                                                           // 29
    int (*reservedA)();                                                                       // 30
    int (*reservedB)();                                                                       // 31
    void (*lock)(AudioEffectX* plugin);                                                       // 32
    void (*unlock)(AudioEffectX* plugin);                                                     // 33
};

static_assert(sizeof(HostServices) == 34 * sizeof(void*), "the services table has 34 entries");

// Tag values with a meaning of their own.
constexpr int kNoTag = 0x7ffffff8;       // a control that is no host parameter
constexpr int kUnsavedTag = 0x7ffffff7;  // a control left out of saving, counting and re-tagging
constexpr int kNumControlTags = 1000;    // tags 0..999 are the host's parameter indices

inline bool isParameterTag(long long tag) {
    return tag >= 0 && tag < kNumControlTags;
}
