// Control tags, saved control values, knob smoothing, jack rules and the shared resources.
#include <cmath>

#include "TestRack.h"
#include "framework/SharedResources.h"

using namespace testrack;

namespace {

// What needs only the rack model.
class BareFramework : public BareRack {};

// The checks show tags 0 to 999 as the valid range. AllocateControlTag hands out the lowest free
// tag, and once 999 is taken its search wraps back to 0.
TEST_F(BareFramework, TagsAllocateRegisterAndWrap) {
    CControl a(CRect(0, 0, 1, 1), nullptr, kNoTag), b(CRect(0, 0, 1, 1), nullptr, kNoTag);
    int t = model.AllocateControlTag();
    EXPECT_EQ(t, 0);
    // RegisterControl accepts a tag chosen by the caller rather than only an allocated one, so tag
    // 0 stays free here.
    EXPECT_TRUE(model.RegisterControl(&a, 999));
    // After 999 the search wraps to 0.
    EXPECT_EQ(model.AllocateControlTag(), 0);
    // A tag held by another control is refused, not moved to the new control.
    EXPECT_FALSE(model.RegisterControl(&b, 999));  // taken
    for (int bad : {-1, 1000, kNoTag, -2147483647})
        EXPECT_FALSE(model.RegisterControl(&b, bad)) << bad;
    // Unregistering resets the control's own tag to kNoTag, so a second call finds nothing and
    // returns false.
    EXPECT_TRUE(model.UnregisterControl(&a));
    EXPECT_EQ(a.getTag(), kNoTag);
    EXPECT_FALSE(model.UnregisterControl(&a));
    // Lookups outside 0 to 999 return null.
    EXPECT_EQ(model.ControlForTag(-5), nullptr);
    EXPECT_EQ(model.ControlForTag(1000), nullptr);
}

// Every tag is taken before the module is built, so its constructor finds none free and the knob
// keeps kNoTag.
TEST_F(BareFramework, ModulesBuiltWhenEveryTagIsTakenAreNoParameters) {
    std::vector<std::unique_ptr<CControl>> holders;
    for (int i = 0; i < kNumControlTags; ++i) {
        holders.emplace_back(new CControl(CRect(0, 0, 1, 1), nullptr, kNoTag));
        ASSERT_TRUE(model.RegisterControl(holders.back().get(), model.AllocateControlTag()));
    }
    auto* m = Insert(new PassModule(model));
    EXPECT_EQ(m->knob->getTag(), kNoTag);
    // The holders free their controls at scope end, so they are unregistered first and the model
    // keeps no pointer to a freed control.
    for (auto& h : holders) model.UnregisterControl(h.get());
}

// Each saved control takes one 4-byte float. Values are applied in control order, knob first, then
// the two jacks.
TEST_F(BareFramework, SavedValuesCountClampAndSettle) {
    auto* m = Insert(new PassModule(model));
    // Knob and two jacks; no screws on the test module.
    EXPECT_EQ(m->GetControlsValuesSize(), 4 * 3);
    const float values[3] = {0.8f, 0.f, 0.f};
    // The size argument is in bytes: 12 covers all three floats.
    m->SetControlsValues(values, 12);
    EXPECT_EQ(m->knob->getValue(), 0.8f);
    // Loading sets the smoothed value straight to the target, so the next samples start at 0.8.
    EXPECT_EQ(m->knob->smoothed, (double)0.8f);  // no glide after loading
    // The output jack is the last control notified, so loading reports every control and not only
    // the knob.
    EXPECT_EQ(m->lastChanged, m->output);

    // A NaN for the knob is refused, and the previous 0.8 stays.
    const float hostile[3] = {std::nanf(""), 0, 0};
    m->SetControlsValues(hostile, 12);
    EXPECT_EQ(m->knob->getValue(), 0.8f);
    const float big[1] = {7.f};
    // A byte count smaller than one float applies no value at all.
    m->SetControlsValues(big, 3);  // fewer than 4 bytes: nothing changes
    EXPECT_EQ(m->knob->getValue(), 0.8f);
    // 7 is past the knob's range and is clamped to 1.
    m->SetControlsValues(big, 4);
    EXPECT_EQ(m->knob->getValue(), 1.f);

    float saved[3];
    // Saving writes the same layout back, so slot 0 holds the clamped 1.
    m->SavePreset(saved, m->GetPresetSize());
    EXPECT_EQ(saved[0], 1.f);
}

// Each stored tag re-registers its control under that tag, and the knob's previous tag is freed
// for reuse.
TEST_F(BareFramework, SavedTagsReRegisterAndReleaseTheOldOne) {
    auto* m = Insert(new PassModule(model));
    int old = m->knob->getTag();
    // After the knob, tags 7 and 8 go to the two jacks in control order.
    const int tags[3] = {500, 7, 8};
    m->SetControlsTags(tags, 12);
    EXPECT_EQ(m->knob->getTag(), 500);
    EXPECT_EQ(model.ControlForTag(500), m->knob);
    EXPECT_EQ(model.ControlForTag(old), nullptr);
    EXPECT_EQ(m->input->getTag(), 7);
    const int bad[1] = {-3};
    // An invalid stored tag leaves the knob's current registration as it was.
    m->SetControlsTags(bad, 4);
    EXPECT_EQ(m->knob->getTag(), 500);
}

// Which cables the jack rules allow, including the either-way jack's role.
TEST_F(BareFramework, JackAcceptance) {
    auto* a = Insert(new PassModule(model));
    auto* b = Insert(new PassModule(model));
    auto* either = new PatchPoint(CRect(0, 0, 26, 29), &bare, 0, shared::jackBitmap(0),
                                  PatchPoint::kEitherWay, &a->services, &bare);
    a->addView(either);
    auto* midiIn = new PatchPoint(CRect(0, 0, 38, 38), &bare, 0, shared::bitmap(shared::kMidiJack),
                                  PatchPoint::kInput, &a->services, &bare);
    midiIn->signalClass = PatchPoint::kMidiLink;
    a->addView(midiIn);

    // CanConnect takes either order for an output and input pair. It refuses two inputs, two
    // outputs, a jack paired with itself, and an output paired with a MIDI-link input.
    EXPECT_TRUE(RackModel::CanConnect(a->output, b->input));
    EXPECT_TRUE(RackModel::CanConnect(b->input, a->output));
    EXPECT_FALSE(RackModel::CanConnect(a->input, b->input));
    EXPECT_FALSE(RackModel::CanConnect(a->output, b->output));
    EXPECT_FALSE(RackModel::CanConnect(a->output, a->output));
    EXPECT_FALSE(RackModel::CanConnect(a->output, midiIn));
    // While it has no cable, the either-way jack can pair with an input.
    EXPECT_TRUE(RackModel::CanConnect(either, b->input));

    // Acting as an output, the either-way jack accepts another input but refuses an output.
    ASSERT_NE(model.Connect(either, b->input, 1), nullptr);
    // Its first cable fixes its role. Later checks treat it as an output, so it then pairs with
    // inputs only.
    EXPECT_EQ(either->role, PatchPoint::kActsAsOutput);
    EXPECT_TRUE(RackModel::CanConnect(a->input, either));
    EXPECT_FALSE(RackModel::CanConnect(b->output, either));
    // Connect returns null for a pair CanConnect refuses.
    EXPECT_EQ(model.Connect(a->input, b->input, 1), nullptr);
}

// What needs the plug-in's rate or the editor.
class Framework : public Rack {};

// At 48 kHz a 35 ms time constant gives a divisor of 48000 × 0.035 = 1680. The first step from 0
// toward 1 closes 1/1680 of the gap.
TEST_F(Framework, KnobSmoothing) {
    auto* m = Insert(new PassModule(editor));
    ModuleKnob* k = m->knob;
    k->setValue(0);
    k->Settle();
    k->setValue(1);
    EXPECT_DOUBLE_EQ(SmoothStep(k), 1.0 / 1680.0);  // 48 kHz, 35 ms
    int steps = 1;
    // The step cap ends the loop if smoothing never reaches its target.
    while (k->smoothed != 1.0 && steps < 100000) {
        SmoothStep(k);
        ++steps;
    }
    EXPECT_EQ(k->smoothed, 1.0);
    // Each step closes 1/1680 of the remaining gap. The gap falls under 0.001 only after about
    // ln(1000) ≈ 6.9 time constants, roughly 11,600 steps.
    EXPECT_GT(steps, 1680 * 5);  // exponential approach, snapped within 0.001
    EXPECT_TRUE(SmoothStepSettled(k));

    k->setValue(0.9995f);
    // A gap of 0.0005 is under the snap limit, so one step lands exactly on the target.
    EXPECT_EQ(SmoothStep(k), (double)0.9995f);  // within 0.001: snaps

    // A zero rate never makes the divisor zero.
    m->SetSampleRate(0.f);
    // A rate of 0 still leaves a divisor of at least 1, so a step never divides by zero and never
    // overshoots.
    EXPECT_GE(k->smoothingDivisor, 1.f);
    k->smoothed = std::nan("");
    // A NaN smoothed state is replaced by the target on the next step.
    EXPECT_EQ(SmoothStep(k), (double)k->getValue());
}

TEST_F(Framework, SteppedTargets) {
    auto* m = Insert(new PassModule(editor));
    struct Case {
        int bitmap;
        float value;
        float target;
        bool inverted;
    } cases[] = {{shared::kKnobStep5, 0.74f, 0.5f, false},
                 {shared::kKnobStep5, 1.f, 1.f, false},
                 {shared::kKnobStep5, 0.74f, 0.25f, true},
                 {shared::kKnobStep13, 0.5f, 0.5f, false}};
    // The cases fit truncation to quarter steps on the five-step bitmap. For example, 0.74 × 4 =
    // 2.96 truncates to 2, giving 0.5. With an inverse bitmap, 1 − 0.74 = 0.26 gives 0.25.
    for (const auto& c : cases) {
        ModuleKnob k(CRect(0, 0, 37, 37), nullptr, kNoTag, shared::bitmap(c.bitmap), nullptr,
                     nullptr, 48000, 0);
        k.stepped = true;
        k.setInverseBitmap(c.inverted);
        k.setValue(c.value);
        EXPECT_FLOAT_EQ(k.steppedTarget, c.target) << c.value;
    }
    (void)m;
}

// Panel knobs that cover their range over 400 pixels, 2000 with Shift (zoom factor 5).
TEST_F(Framework, WideKnobDrag) {
    // In linear mode, horizontal drag distance maps directly to value.
    setKnobMode(kLinearMode);
    auto* m = Insert(new PassModule(editor));
    auto* k = new ModuleKnobEx(CRect(0, 0, 53, 53), editor, kNoTag, shared::bitmap(shared::kKnob),
                               &m->services, editor, 48000, 0.f);
    m->addView(k);
    CPoint p(20, 20);
    k->onMouseDown(p, kLButton);
    CPoint q(120, 20);
    // Moving 100 px at 400 px per full range gives 0.25.
    k->onMouseMoved(q, kLButton);
    EXPECT_FLOAT_EQ(k->getValue(), 0.25f);
    CPoint r(220, 20);
    // Pressing Shift rebases the drag at the current point, so the value does not jump.
    k->onMouseMoved(r, kLButton | kShift);  // scale switches; the value so far is kept
    EXPECT_FLOAT_EQ(k->getValue(), 0.25f);
    CPoint s(420, 20);
    // A further 200 px at 2000 px per range adds 0.1, giving 0.35.
    k->onMouseMoved(s, kLButton | kShift);
    EXPECT_FLOAT_EQ(k->getValue(), 0.35f);
    k->onMouseUp(s, 0);
}

// Each press reports 1 and each release reports 0. Sliding off the button before release still
// gives exactly one 0 and no extra event.
TEST_F(Framework, KickButtonReportsPressAndRelease) {
    struct Recorder : CControlListener {
        std::vector<float> values;
        void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
    } rec;
    for (bool slideOut : {false, true}) {
        rec.values.clear();
        CKickButtonEx b(CRect(0, 0, 26, 26), &rec, kNoTag, 26, shared::bitmap(shared::kButtonRed));
        CPoint p(10, 10);
        int buttons = kLButton;
        b.onMouseDown(p, buttons);
        if (slideOut) {
            CPoint outside(60, 60);
            b.onMouseMoved(outside, buttons);
            b.onMouseUp(outside, 0);
        } else {
            b.onMouseUp(p, 0);
        }
        EXPECT_EQ(rec.values, (std::vector<float>{1.f, 0.f})) << slideOut;
    }
}

// A light counts as dirty only while its module is hovered or ledsAlwaysOn is set. Even then, its
// value must differ from drawnValue by more than 0.1.
TEST_F(Framework, LightsAnimateOnlyUnderThePointerUnlessAlwaysOn) {
    auto* m = Insert(new PassModule(editor));
    CMovieBitmapEx* light = new CMovieBitmapEx(
        CRect(0, 0, 12, 12), editor, kNoTag, shared::bitmap(shared::kLedRed), &m->services, editor);
    m->addView(light);
    light->setDirty(false);
    light->drawnValue = 0;
    light->setValue(1);
    EXPECT_FALSE(light->isDirty());
    editor->hoveredModule = m;
    // Dirtiness is judged from the editor's state when queried, so hovering alone makes the light
    // dirty without another setValue.
    EXPECT_TRUE(light->isDirty());
    editor->hoveredModule = nullptr;
    editor->ledsAlwaysOn = true;
    EXPECT_TRUE(light->isDirty());
    light->setValue(0.05f);
    EXPECT_FALSE(light->isDirty());  // within the 0.1 threshold
    // Value 0.5 maps to frame 2. Value 3, far past the range, gives frame 4 rather than a larger
    // index.
    EXPECT_EQ(light->FrameFor(0.5f), 2);
    EXPECT_EQ(light->FrameFor(3.f), 4);
}

// The jack's side of patching with the mouse: move a cable, replace one, cancel a drop.
TEST_F(Framework, DraggingCables) {
    auto* a = Insert(new PassModule(editor));
    auto* b = Insert(new PassModule(editor));
    auto* c = Insert(new PassModule(editor));
    editor->Model().Connect(a->output, b->input, 4);

    // Press on the fed input: the cable comes off and continues from the output.
    ASSERT_TRUE(editor->BeginCableDrag(b->input));
    EXPECT_EQ(editor->DragOrigin(), a->output);
    EXPECT_EQ(b->input->source, nullptr);
    EXPECT_EQ(b->input->in, 0.f);
    // A drop arrives as notify with this exact message string, which must match as spelled. A
    // return of 1 means handled, and the drag ends. The new cable keeps the old colour, 4.
    EXPECT_EQ(c->input->notify(a->output, "Cable Draged In"), 1);
    EXPECT_EQ(editor->DragOrigin(), nullptr);
    ASSERT_NE(editor->Model().FirstCable(), nullptr);
    EXPECT_EQ(editor->Model().FirstCable()->input, c->input);
    EXPECT_EQ(editor->Model().FirstCable()->colour, 4);

    // Dropping an output on a fed input replaces that input's cable.
    ASSERT_TRUE(editor->BeginCableDrag(b->output));
    // c's input is already fed from a's output, so the new cable replaces that one and the count
    // stays at 1.
    c->input->notify(b->output, "Cable Draged In");
    EXPECT_EQ(editor->Model().CableCount(), 1);
    EXPECT_EQ(c->input->source, &b->output->out);

    // A drop on an output from an output changes nothing.
    ASSERT_TRUE(editor->BeginCableDrag(a->output));
    // Dropping an output on an output still ends the drag but makes no cable.
    b->output->notify(a->output, "Cable Draged In");
    EXPECT_EQ(editor->DragOrigin(), nullptr);
    EXPECT_EQ(editor->Model().CableCount(), 1);
}

TEST_F(Framework, InfoURL) {
    Module* mixer = Add("SA02 2 DAW");
    ASSERT_NE(mixer, nullptr);
    EXPECT_STREQ(mixer->GetInfoURL(), "https://www.dunmarrow.com/modules/SA02-2-DAW");
    auto* own = Insert(new PassModule(editor));
    // Modules outside the catalogue give a null info URL rather than an empty string.
    EXPECT_EQ(own->GetInfoURL(), nullptr);  // not our vendor
}

// Shared bitmaps exist only while at least one instance is open, counted across instances.
TEST(SharedResources, LiveFromFirstOpenToLastClose) {
    EXPECT_EQ(shared::bitmap(shared::kKnob), nullptr);
    Kovatine a(HostCallback), b(HostCallback);
    a.open();
    b.open();
    EXPECT_EQ(shared::instances(), 2);
    ASSERT_NE(shared::bitmap(shared::kKnob), nullptr);
    // The height is 49 times the 53-pixel knob size.
    EXPECT_EQ(shared::bitmap(shared::kKnob)->getHeight(), 53 * 49);
    a.close();
    // Closing one instance keeps the resources alive for the other.
    EXPECT_NE(shared::bitmap(shared::kKnob), nullptr);
    b.close();
    EXPECT_EQ(shared::bitmap(shared::kKnob), nullptr);
    EXPECT_EQ(shared::instances(), 0);
}

TEST(SharedResources, NoteTableAndRandomGenerator) {
    Kovatine a(HostCallback);
    a.open();
    // Note 69 is 440 Hz, and note 60 is nine semitones lower, at 440 / 2^(9/12).
    EXPECT_NEAR(shared::NoteFrequency(69), 440.0, 1e-3);
    EXPECT_NEAR(shared::NoteFrequency(60), 261.6256, 1e-3);
    // Only the low 7 bits of the note count, so 197 reads as 69.
    EXPECT_EQ(shared::NoteFrequency(128 + 69), shared::NoteFrequency(69));  // masked to 7 bits
    shared::seedRandom(1);
    // With seed 1 the first output is 16807, and the next is 16807² kept to 31 bits.
    EXPECT_EQ(shared::nextRandom(), 16807u);
    EXPECT_EQ(shared::nextRandom(), (uint32_t)((16807ull * 16807ull) & 0x7fffffff));
    for (int i = 0; i < 1000; ++i) {
        // randomChoice(n) stays within 0 to n − 1.
        int c = shared::randomChoice(8);
        ASSERT_TRUE(c >= 0 && c < 8);
    }
    shared::seedRandom(0);  // zero would stick forever
    // Seed 0 is swapped for another state, so output is not zero.
    EXPECT_NE(shared::nextRandom(), 0u);
    a.close();
}

}  // namespace
