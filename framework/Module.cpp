/*
 * Gives built-in modules their shared behaviour. The constructor copies the services table and
 * derives the module's rates from the plug-in. The saved-state calls (values, tags, presets) all
 * walk the child controls in child order through one filter, so counts, values and tags line up
 * entry for entry. The host-buffer writers forward through the table. The readers take the bus's
 * current input sample directly. The panel helpers create each element, give it a tag, add it to
 * the panel and record its label.
 */
#include "framework/Module.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/Clamp.h"
#include "framework/ModuleControls.h"
#include "framework/PatchPoint.h"
#include "framework/SharedResources.h"

namespace {

// Saved control values are clamped to the control's range; a non-finite one keeps the current.
float SanitisedValue(CControl* c, float v) {
    // A non-finite value is caught here because Clamp would turn NaN into the lower bound and pass
    // infinity on as a bound. For example, range 0..1 turns 1.5 into 1, and NaN keeps the knob
    // where it is.
    if (!std::isfinite(v)) return c->getValue();
    float lo = c->getMin(), hi = c->getMax();
    return dsp::Clamp(v, lo, hi);
}

const char kInfoPrefix[] = "https://www.dunmarrow.com/modules/";

}  // namespace

Module::Module(const CRect& size, CFrame* frame, CBitmap* panel, const HostServices* svc)
    : ModuleWrapper(size, frame, panel) {
    // Zeroing first leaves every entry null when no table is given; each service wrapper below
    // tests its entry, so a module built without services still works.
    std::memset(&services, 0, sizeof(services));
    if (svc) services = *svc;
    editor = frame ? frame->getEditor() : nullptr;
    plugin = services.pluginOf ? services.pluginOf(editor) : nullptr;
    // Without a plug-in the module assumes 1024-sample blocks at 44100 Hz.
    dawBlockSize = plugin ? plugin->getBlockSize() : 1024;
    dawSampleRate = plugin ? plugin->getSampleRate() : 44100.f;
    int factor = plugin && services.oversamplingFactor ? services.oversamplingFactor(plugin) : 1;
    // The engine rate is the host rate times the oversampling factor. For example, 48000 Hz at
    // factor 2 gives 96000, a half rate of 48000 and 5,760,000 samples per minute.
    sampleRate = dawSampleRate * (float)factor;
    halfSampleRate = sampleRate * 0.5f;
    samplesPerMinute = sampleRate * 60.f;
}

Module::~Module() {
    // infoURL is allocated with malloc in GetInfoURL, so it is released with free.
    std::free(infoURL);
}

bool Module::isTypeOf(const char* name) const {
    // Answers for "Module" itself and leaves every other name to the container.
    return std::strcmp(name, "Module") == 0 || CViewContainer::isTypeOf(name);
}

CMouseEventResult Module::onMouseDown(CPoint& where, const int& buttons) {
    // Mouse events go to the editor with this module as the view; with no service the event stays
    // unhandled.
    return services.moduleMouseDown ? services.moduleMouseDown(editor, this, where, buttons)
                                    : kMouseEventNotHandled;
}

CMouseEventResult Module::onMouseUp(CPoint& where, const int& buttons) {
    return services.moduleMouseUp ? services.moduleMouseUp(editor, this, where, buttons)
                                  : kMouseEventNotHandled;
}

CMouseEventResult Module::onMouseMoved(CPoint& where, const int& buttons) {
    return services.moduleMouseMoved ? services.moduleMouseMoved(editor, this, where, buttons)
                                     : kMouseEventNotHandled;
}

// ---- screws -------------------------------------------------------------------------------

void Module::PutScrews(int cx, CMovieBitmap** top, CMovieBitmap** bottom, CControlListener* l) {
    CBitmap* bmp = shared::bitmap(shared::kScrew);
    const int w = 16, h = 16;
    // The two screws sit 9 pixels from the top and bottom edges.
    const int ys[2] = {9, getHeight() - 9};
    for (int i = 0; i < 2; ++i) {
        CRect r(cx - w / 2, ys[i] - h / 2, cx - w / 2 + w, ys[i] - h / 2 + h);
        auto* screw = new CMovieBitmap(r, l, kNoTag, 10, h, bmp, CPoint(0, 0));
        // The value picks a random frame of the screw strip, so screws do not all look alike.
        screw->setValue((float)shared::randomChoice(10) / 9.f);
        addView(screw);
        Label(screw, i == 0 ? "screw" : "screw");
        if (i == 0 && top) *top = screw;
        if (i == 1 && bottom) *bottom = screw;
    }
}

void Module::PutLeftScrews(CMovieBitmap** top, CMovieBitmap** bottom, CControlListener* l) {
    PutScrews(10, top, bottom, l);
}

void Module::PutRightScrews(CMovieBitmap** top, CMovieBitmap** bottom, CControlListener* l) {
    PutScrews(getWidth() - 10, top, bottom, l);
}

// ---- jacks and saved controls ---------------------------------------------------------------

void Module::ResetPatchPoints(float v) {
    for (CView* child : getChildren())
        if (child->isTypeOf("PatchPoint")) {
            auto* p = static_cast<PatchPoint*>(child);
            // Both sides are set, so a reset leaves no stale output on a jack.
            p->in = v;
            p->out = v;
        }
}

template <class F>
void Module::ForEachSaved(F&& f) {
    for (CView* child : getChildren()) {
        if (!child->isTypeOf("CControl")) continue;
        auto* c = static_cast<CControl*>(child);
        // Jacks are always saved, even when tagged kUnsavedTag; other controls with that tag are
        // left out.
        if (!child->isTypeOf("PatchPoint") && c->getTag() == kUnsavedTag) continue;
        f(c);
    }
}

// Uses the same filter as ForEachSaved, so the count matches the number of values written and
// read.
void Module::CountControls() {
    numControls = 0;
    numPatchPoints = 0;
    for (CView* child : getChildren()) {
        if (!child->isTypeOf("CControl")) continue;
        if (child->isTypeOf("PatchPoint")) {
            ++numControls;
            ++numPatchPoints;
        } else if (static_cast<CControl*>(child)->getTag() != kUnsavedTag) {
            ++numControls;
        }
    }
}

void Module::ResetControlCounts() {
    // A count of -1 marks the counts as stale; GetControlsValuesSize recounts on its next call.
    numControls = -1;
    numPatchPoints = -1;
}

// next runs across modules, and each jack's number doubles as its tag. For example, three jacks
// with next at 5 get 5, 6 and 7, and next ends at 8.
void Module::NumberPatchPoints(int& next) {
    for (CView* child : getChildren())
        if (child->isTypeOf("PatchPoint")) {
            auto* p = static_cast<PatchPoint*>(child);
            p->number = next;
            p->setTag(next);
            ++next;
        }
}

void Module::CollectPatchPoints(PatchPoint** table, int& count, int max) {
    for (CView* child : getChildren())
        if (child->isTypeOf("PatchPoint") && count < max)
            table[count++] = static_cast<PatchPoint*>(child);
}

int Module::GetControlsValuesSize() {
    if (numControls < 0) CountControls();
    // The size is in bytes, four per saved control. For example, three knobs and two jacks give
    // 20.
    return 4 * numControls;
}

void Module::GetControlsValues(float* dst) {
    int i = 0;
    ForEachSaved([&](CControl* c) { dst[i++] = c->getValue(); });
}

// size is in bytes. Each control takes four, and once fewer than four remain the rest keep their
// values. For example, a size of 10 loads two controls (10, 6, then 2 left).
void Module::SetControlsValues(const float* src, int size) {
    int remaining = size;
    int i = 0;
    ForEachSaved([&](CControl* c) {
        if (remaining < 4) return;
        float v;
        std::memcpy(&v, src + i, 4);
        c->setValue(SanitisedValue(c, v));
        if (c->isTypeOf("ModuleKnob")) {
            // Settle runs after the new value is set, so the knob's smoothing starts from the
            // loaded value.
            static_cast<ModuleKnob*>(c)->Settle();
        } else if (c->isTypeOf("PatchPoint")) {
            auto* p = static_cast<PatchPoint*>(c);
            // A MIDI link jack without cables is forced to 0, whatever was saved.
            if (p->signalClass == PatchPoint::kMidiLink && p->numCables == 0) p->setValue(0);
        }
        // The module hears of every loaded value, as if the user had changed it.
        ValueChanged(c);
        remaining -= 4;
        ++i;
    });
}

void Module::GetControlsTags(int* dst) {
    int i = 0;
    ForEachSaved([&](CControl* c) { dst[i++] = c->getTag(); });
}

void Module::SetControlsTags(const int* src, int size) {
    int remaining = size;
    int i = 0;
    ForEachSaved([&](CControl* c) {
        if (remaining < 4) return;
        int t;
        std::memcpy(&t, src + i, 4);
        // The count and index advance before any test, so a skipped entry still uses up its slot
        // and later tags stay aligned with their controls.
        remaining -= 4;
        ++i;
        if (c->isTypeOf("PatchPoint")) {
            // Jacks take the saved tag unchanged, with no registration.
            c->setTag(t);
            return;
        }
        // Only tags 0..999 are host parameters; others, such as kNoTag, leave the control's
        // current tag.
        if (!isParameterTag(t)) return;
        int old = c->getTag();
        if (old == t) return;
        // The old tag is released only after registration under the new one succeeds.
        if (RegisterControl(c, t) && services.releaseOldTag)
            services.releaseOldTag(editor, c, old, t);
    });
}

void Module::SavePreset(void* buf, int size) {
    // A buffer smaller than the preset size receives nothing.
    if (size >= GetControlsValuesSize()) GetControlsValues(static_cast<float*>(buf));
}

void Module::LoadPreset(void* buf, int size, int) {
    // The version is ignored; the bytes are read like saved control values.
    SetControlsValues(static_cast<const float*>(buf), size);
}

// ---- rates ------------------------------------------------------------------------------------

void Module::SetSampleRate(float rate) {
    sampleRate = rate;
    halfSampleRate = rate * 0.5f;
    samplesPerMinute = rate * 60.f;
    // -1 keeps each knob's own smoothing time and recomputes it for the new rate.
    SetKnobsSmoothing(-1);
}

void Module::SetDAWBlockSize(float size) {
    // A size that is negative, above 1e9 or NaN (every comparison fails) becomes 0; the bound
    // keeps the cast inside int.
    dawBlockSize = size >= 0 && size <= 1e9f ? (int)size : 0;
}

void Module::SetKnobsSmoothing(int ms) {
    for (CView* child : getChildren())
        if (child->isTypeOf("ModuleKnob")) {
            auto* k = static_cast<ModuleKnob*>(child);
            // A negative ms keeps the knob's own smoothingMs.
            k->SetSmoothing(sampleRate, ms >= 0 ? ms : k->smoothingMs);
        }
}

// ---- services -------------------------------------------------------------------------------

int Module::AllocateControlTag() {
    // Without the service the control gets kNoTag and is no host parameter.
    return services.allocateControlTag ? services.allocateControlTag(editor) : kNoTag;
}

bool Module::RegisterControl(CControl* c, int tag) {
    return services.registerControl && services.registerControl(editor, c, tag);
}

bool Module::UnregisterControl(CControl* c) {
    return services.unregisterControl && services.unregisterControl(editor, c);
}

bool Module::RegisterForEvents() {
    return services.registerForEvents && services.registerForEvents(editor, this);
}

bool Module::RegisterForBlockStart() {
    return services.registerForBlockStart && services.registerForBlockStart(editor, this);
}

void Module::Lock() {
    // Both the service and the plug-in are needed; otherwise locking does nothing.
    if (services.lock && plugin) services.lock(plugin);
}

void Module::Unlock() {
    if (services.unlock && plugin) services.unlock(plugin);
}

const char* Module::GetInfoURL() {
    // The string is built once and reused until the destructor frees it.
    if (infoURL) return infoURL;
    // Only modules reporting the vendor name compared here get a link; all others get null.
    if (std::strcmp(GetVendorName(), "Dunmarrow") != 0) return nullptr;
    const char* name = GetName();
    size_t prefix = sizeof(kInfoPrefix) - 1;
    infoURL = static_cast<char*>(std::malloc(prefix + std::strlen(name) + 1));
    if (!infoURL) return nullptr;
    std::memcpy(infoURL, kInfoPrefix, prefix);
    char* out = infoURL + prefix;
    // Slashes are dropped and spaces become hyphens. For example, "Low Pass/HP" adds "Low-PassHP"
    // after the prefix.
    for (const char* p = name; *p; ++p) {
        if (*p == '/') continue;
        *out++ = *p == ' ' ? '-' : *p;
    }
    *out = 0;
    return infoURL;
}

// ---- host buffers ---------------------------------------------------------------------------
// The host has two channels each way; other channel numbers read 0 and write nowhere.

void Module::SetDAWOutputsLR(float left, float right) {
    if (services.setDAWOutputsLR) services.setDAWOutputsLR(plugin, left, right);
}

void Module::SetDAWOutputsRange(const float* src, int first, int last) {
    if (services.setDAWOutputsRange) services.setDAWOutputsRange(plugin, src, first, last);
}

void Module::SetDAWOutputs(const float* src, int last) {
    if (services.setDAWOutputs) services.setDAWOutputs(plugin, src, last);
}

void Module::SetDAWOutputsFromJacksFrom(PatchPoint** jacks, int first) {
    if (services.setDAWOutputsFromJacksFrom)
        services.setDAWOutputsFromJacksFrom(plugin, jacks, first);
}

void Module::SetDAWOutputsFromJacks(PatchPoint** jacks) {
    if (services.setDAWOutputsFromJacks) services.setDAWOutputsFromJacks(plugin, jacks);
}

void Module::GetDAWInputsLR(float* left, float* right) {
    // Reads the bus directly, so the module must have a plug-in.
    const EngineBus& bus = Bus();
    *left = bus.in[0];
    *right = bus.in[1];
}

void Module::GetDAWInputsRange(float* dst, int first, int last) {
    const EngineBus& bus = Bus();
    // A negative first starts at 0; channels from 2 up read 0.
    for (int c = first < 0 ? 0 : first; c <= last; c += 2) dst[c] = c < 2 ? bus.in[c] : 0.f;
}

void Module::GetDAWInputs(float* dst, int last) {
    GetDAWInputsRange(dst, 0, last);
}

void Module::GetDAWInputsToJacksFrom(PatchPoint** jacks, int first) {
    const EngineBus& bus = Bus();
    // A negative start leaves every jack untouched.
    if (first < 0) return;
    // Every jack of the null-terminated list counts, the last one too.
    for (int c = first; jacks[c]; ++c) jacks[c]->out = c < 2 ? bus.in[c] : 0.f;
}

void Module::GetDAWInputsToJacks(PatchPoint** jacks) {
    GetDAWInputsToJacksFrom(jacks, 0);
}

// ---- panel helpers ----------------------------------------------------------------------------

void Module::Label(CView* view, const char* label) {
    // Entries are appended; when a view is labelled twice, PanelLabel finds the first.
    labels.push_back({view, label});
}

const char* Module::PanelLabel(const CView* control) const {
    // A linear search, so the lookup grows with the panel's element count.
    for (const auto& e : labels)
        if (e.view == control) return e.label;
    return nullptr;
}

static CRect CentredRect(int cx, int cy, int w, int h) {
    // Centre coordinates become a rectangle. For example, centre 20,30 with a 10x8 frame gives
    // 15,26 to 25,34.
    return CRect(cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h);
}

template <class Knob>
Knob* Module::MakeKnob(int cx, int cy, const char* label, float value, int bitmap) {
    // A negative bitmap means the shared default knob.
    if (bitmap < 0) bitmap = shared::kKnob;
    const auto& info = shared::bitmapInfo(bitmap);
    // The tag is taken before construction because the knob receives it in its constructor;
    // registration follows once the knob exists.
    int tag = AllocateControlTag();
    auto* knob = new Knob(CentredRect(cx, cy, info.frameWidth, info.frameHeight), listener, tag,
                          shared::bitmap(bitmap), &services, editor, sampleRate, value);
    RegisterControl(knob, tag);
    Label(knob, label);
    return knob;
}

ModuleKnob* Module::CreateKnob(int cx, int cy, const char* label, float value, int bitmap) {
    return MakeKnob<ModuleKnob>(cx, cy, label, value, bitmap);
}

ModuleKnob* Module::AddKnob(int cx, int cy, const char* label, float value, int bitmap) {
    ModuleKnob* knob = CreateKnob(cx, cy, label, value, bitmap);
    addView(knob);
    return knob;
}

ModuleKnob* Module::AddSteppedKnob(int cx, int cy, const char* label, float value, int bitmap) {
    ModuleKnob* knob = AddKnob(cx, cy, label, value, bitmap);
    knob->stepped = true;
    // The stepped target is computed now, and the smoothed value starts on it, so the knob does
    // not glide to its first step.
    knob->UpdateSteppedTarget();
    knob->smoothed = knob->steppedTarget;
    return knob;
}

PatchPoint* Module::AddJack(int cx, int cy, const char* label, int kind, int signalClass) {
    CBitmap* bmp;
    int w, h;
    // MIDI jacks all use one bitmap; signal jacks pick one of the shared variants at random.
    if (signalClass == PatchPoint::kMidiLink) {
        const auto& info = shared::bitmapInfo(shared::kMidiJack);
        bmp = shared::bitmap(shared::kMidiJack);
        w = info.frameWidth;
        h = info.frameHeight;
    } else {
        int choice = shared::randomChoice(shared::kNumJackBitmaps);
        const auto& info = shared::jackBitmapInfo(choice);
        bmp = shared::jackBitmap(choice);
        w = info.frameWidth;
        h = info.frameHeight;
    }
    auto* jack =
        new PatchPoint(CentredRect(cx, cy, w, h), listener, kNoTag, bmp, kind, &services, editor);
    jack->signalClass = signalClass;
    addView(jack);
    Label(jack, label);
    return jack;
}

PatchPoint* Module::AddInput(int cx, int cy, const char* label) {
    return AddJack(cx, cy, label, PatchPoint::kInput, PatchPoint::kSignal);
}

PatchPoint* Module::AddOutput(int cx, int cy, const char* label) {
    return AddJack(cx, cy, label, PatchPoint::kOutput, PatchPoint::kSignal);
}

PatchPoint* Module::AddEitherWay(int cx, int cy, const char* label) {
    return AddJack(cx, cy, label, PatchPoint::kEitherWay, PatchPoint::kSignal);
}

PatchPoint* Module::AddMidiInput(int cx, int cy, const char* label) {
    return AddJack(cx, cy, label, PatchPoint::kInput, PatchPoint::kMidiLink);
}

PatchPoint* Module::AddMidiOutput(int cx, int cy, const char* label) {
    return AddJack(cx, cy, label, PatchPoint::kOutput, PatchPoint::kMidiLink);
}

CVerticalSwitch* Module::AddSwitch(int cx, int cy, const char* label, int positions, float value) {
    // Three or more positions use the three-position art; anything less uses the two-position art.
    int bitmap = positions >= 3 ? shared::kSwitch3 : shared::kSwitch2;
    const auto& info = shared::bitmapInfo(bitmap);
    int tag = AllocateControlTag();
    auto* sw = new CVerticalSwitch(CentredRect(cx, cy, info.frameWidth, info.frameHeight), listener,
                                   tag, info.frames, info.frameHeight, info.frames,
                                   shared::bitmap(bitmap), CPoint(0, 0));
    addView(sw);
    RegisterControl(sw, tag);
    // The value is set after addView and registration.
    sw->setValue(value);
    Label(sw, label);
    return sw;
}

template <class Button>
Button* Module::MakeButton(int cx, int cy, const char* label, int bitmap) {
    const auto& info = shared::bitmapInfo(bitmap);
    int tag = AllocateControlTag();
    auto* b = new Button(CentredRect(cx, cy, info.frameWidth, info.frameHeight), listener, tag,
                         info.frameHeight, shared::bitmap(bitmap));
    addView(b);
    RegisterControl(b, tag);
    // Buttons always start at 0.
    b->setValue(0);
    Label(b, label);
    return b;
}

CKickButtonEx* Module::AddButton(int cx, int cy, const char* label, int bitmap) {
    return MakeButton<CKickButtonEx>(cx, cy, label, bitmap);
}

COnOffButton* Module::AddOnOffButton(int cx, int cy, const char* label, int bitmap) {
    return MakeButton<COnOffButton>(cx, cy, label, bitmap);
}

CMovieBitmapEx* Module::AddLight(int cx, int cy, const char* label, int bitmap) {
    const auto& info = shared::bitmapInfo(bitmap);
    auto* light = new CMovieBitmapEx(CentredRect(cx, cy, info.frameWidth, info.frameHeight),
                                     listener, kNoTag, shared::bitmap(bitmap), &services, editor);
    addView(light);
    Label(light, label);
    return light;
}

ModuleKnobEx* Module::AddKnobEx(int cx, int cy, const char* label, float value, int bitmap) {
    // MakeKnob leaves the knob off the panel, so it is added here.
    auto* knob = MakeKnob<ModuleKnobEx>(cx, cy, label, value, bitmap);
    addView(knob);
    return knob;
}

CMovieBitmap* Module::AddPlainLight(int cx, int cy, const char* label, int bitmap) {
    const auto& info = shared::bitmapInfo(bitmap);
    auto* light =
        new CMovieBitmap(CentredRect(cx, cy, info.frameWidth, info.frameHeight), listener, kNoTag,
                         info.frames, info.frameHeight, shared::bitmap(bitmap), CPoint(0, 0));
    addView(light);
    Label(light, label);
    return light;
}

CSpecialDigitEx* Module::AddDigits(int cx, int cy, const char* label, int digits, float value,
                                   int bitmap) {
    const auto& info = shared::bitmapInfo(bitmap);
    // The display is as wide as `digits` frames side by side. For example, 3 digits of 10-pixel
    // frames take 30 pixels.
    auto* d = new CSpecialDigitEx(CentredRect(cx, cy, info.frameWidth * digits, info.frameHeight),
                                  listener, kNoTag, (long)value, digits, nullptr, nullptr,
                                  info.frameWidth, info.frameHeight, shared::bitmap(bitmap));
    // The value is set again after construction, because the constructor receives it cast to long.
    d->setValue(value);
    addView(d);
    Label(d, label);
    return d;
}
