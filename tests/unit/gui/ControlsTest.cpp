/*
 * Drives each control through its public calls and checks the results against a RecordingListener,
 * which logs every begin/end of an edit, value change and modifier click as a string. Tests
 * compare that log with the expected sequence. Shared CControl rules come first: bounding, dirty
 * state and edit pairing. Then come CAnimKnob drags, clicks, wheel and frame picking under a
 * fixture that saves and restores the process-wide knob mode. The rest covers buttons, switches,
 * frame strips, digit displays, labels and copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GuiTestSupport.h"

using Events = std::vector<std::string>;

// bounceValue clamps into [min, max] and sends NaN to the minimum. With the default 0..1 range, -3
// becomes 0, 1.5 becomes 1 and NaN becomes 0.
TEST(CControlTest, BounceDirtyAndEditPairs) {
    RecordingListener l;
    CControl c(CRect(0, 0, 10, 10), &l, 7);
    struct Case {
        float in, out;
    } cases[] = {{0.25f, 0.25f}, {-3.f, 0.f}, {1.5f, 1.f}, {std::nanf(""), 0.f}};
    for (const Case& k : cases) {
        c.setValue(k.in);
        c.bounceValue();
        EXPECT_EQ(c.getValue(), k.out) << k.in;
    }
    // NaN goes to whatever the minimum currently is, here -1, not to zero.
    c.setMin(-1.f);
    c.setValue(std::nanf(""));
    c.bounceValue();
    EXPECT_EQ(c.getValue(), -1.f);

    // isDirty compares the current value with the one recorded at the last draw, so a draw clears
    // it and setDirty forces it on regardless.
    c.draw(nullptr);
    EXPECT_FALSE(c.isDirty());
    c.setValue(0.5f);  // stored only, but now differs from what was drawn
    EXPECT_TRUE(c.isDirty());
    // getOldValue still reports the value recorded at the last draw, -1, until the next draw.
    EXPECT_EQ(c.getOldValue(), -1.f);
    c.draw(nullptr);
    EXPECT_FALSE(c.isDirty());
    c.setDirty();
    EXPECT_TRUE(c.isDirty());

    c.endEdit();  // unpaired: not passed on
    // A second beginEdit while already editing is not passed on, so begin, begin, end reaches the
    // listener as one begin/end pair.
    c.beginEdit();
    c.beginEdit();
    c.endEdit();
    EXPECT_EQ(l.events, (Events{"begin", "end"}));
}

// The knob mode is global, so SetUp saves it and forces linear mode, and TearDown restores it for
// later tests. Each test starts from a 49-frame knob at 0.5 that reports to the recording
// listener.
class KnobTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedMode = getKnobMode();
        setKnobMode(kLinearMode);
        knob.setValue(0.5f);
    }
    void TearDown() override { setKnobMode(savedMode); }

    // Press and move default to the left button; release passes no buttons.
    void press(int x, int y, int buttons = kLButton) {
        CPoint p(x, y);
        knob.onMouseDown(p, buttons);
    }
    void move(int x, int y, int buttons = kLButton) {
        CPoint p(x, y);
        knob.onMouseMoved(p, buttons);
    }
    void release(int x, int y) {
        CPoint p(x, y);
        knob.onMouseUp(p, 0);
    }

    int savedMode = kLinearMode;
    RecordingListener listener;
    CAnimKnob knob{CRect(0, 0, 100, 100), &listener, 3, 49, 100, nullptr};
};

// Linear drag adds rightward and upward movement: (100,100) to (120,90) is 20 + 10 = 30 pixels
// over 200, +0.15. Changing Shift restarts the drag from the current point with the new scale, so
// the value does not jump. Only the moves at 73, 77 and 81 change the value, which gives the five
// events checked below.
TEST_F(KnobTest, LinearDragWithShiftSwitchedMidDrag) {
    press(100, 100);
    move(120, 90);  // distance 20 + 10 over 200 pixels
    EXPECT_NEAR(knob.getValue(), 0.65f, 1e-6);
    move(120, 90, kLButton | kShift);  // scale changes, value stays
    EXPECT_NEAR(knob.getValue(), 0.65f, 1e-6);
    move(220, 90, kLButton | kShift);  // 100 pixels over 200 x zoom 10
    EXPECT_NEAR(knob.getValue(), 0.70f, 1e-6);
    move(230, 80);  // Shift released here: coarse again from this point
    EXPECT_NEAR(knob.getValue(), 0.70f, 1e-6);
    move(250, 80);
    EXPECT_NEAR(knob.getValue(), 0.80f, 1e-6);
    release(250, 80);
    EXPECT_EQ(listener.events.front(), "begin");
    EXPECT_EQ(listener.events.back(), "end");
    EXPECT_EQ(listener.events.size(), 5u);  // begin, three changes, end
    EXPECT_TRUE(knob.isDirty());
}

// A drag far past either end clamps at 1 or 0 rather than wrapping. setZoomFactor rejects zero and
// NaN with false. With zoom 5, a Shift drag of 100 pixels covers 100 / 1000 = 0.1.
TEST_F(KnobTest, LinearDragIsBoundedAndZoomIsAdjustable) {
    press(0, 0);
    move(1000, 0);
    EXPECT_EQ(knob.getValue(), 1.f);
    move(0, 1000);
    EXPECT_EQ(knob.getValue(), 0.f);
    release(0, 1000);

    EXPECT_FALSE(knob.setZoomFactor(0.f));
    EXPECT_FALSE(knob.setZoomFactor(std::nanf("")));
    EXPECT_TRUE(knob.setZoomFactor(5.f));
    knob.setValue(0.5f);
    press(0, 0, kLButton | kShift);
    move(100, 0, kLButton | kShift);
    EXPECT_NEAR(knob.getValue(), 0.6f, 1e-6);  // 100 / (200 x 5)
}

namespace {
// The module knob's drag: twice the travel for the full range.
class SlowKnob : public CAnimKnob {
public:
    using CAnimKnob::CAnimKnob;

protected:
    // The base result is scaled rather than replaced, so whatever the base derives from the
    // buttons is kept.
    float linearDragRange(int buttons) const override {
        return 2.f * CAnimKnob::linearDragRange(buttons);
    }
};
}  // namespace

// The doubled range is 400 pixels, so a 40-pixel move adds 0.1. The null listener must be
// tolerated during the drag.
TEST_F(KnobTest, SubclassChangesTheDragRange) {
    SlowKnob slow(CRect(0, 0, 10, 10), nullptr, 0, 49, 10, nullptr);
    slow.setValue(0.5f);
    CPoint p(0, 0);
    slow.onMouseDown(p, kLButton);
    CPoint q(40, 0);
    slow.onMouseMoved(q, kLButton);
    EXPECT_NEAR(slow.getValue(), 0.6f, 1e-6);
}

// Control-click and double-click both reset to the default as one complete begin/value/end edit
// and ask for no further move or up events. Only the control-click is first offered to the
// listener as a modifier event.
TEST_F(KnobTest, ControlClickResetsToDefaultAndOtherButtonsPassThrough) {
    knob.setDefaultValue(0.25f);
    CPoint p(50, 50);
    EXPECT_EQ(knob.onMouseDown(p, kLButton | kControl),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(knob.getValue(), 0.25f);
    knob.setValue(0.9f);
    EXPECT_EQ(knob.onMouseDown(p, kLButton | kDoubleClick),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(knob.getValue(), 0.25f);
    EXPECT_EQ(listener.events,
              (Events{"modifier 17", "begin", "value 0.25", "end", "begin", "value 0.25", "end"}));

    // A right click is offered to the listener, then left to the view underneath.
    listener.events.clear();
    EXPECT_EQ(knob.onMouseDown(p, kRButton), kMouseEventNotHandled);
    // The listener now claims one modified click, so the control-click is consumed: its log shows
    // no begin/value/end, only the modifier event.
    listener.takeModifiedClicks = 1;
    EXPECT_EQ(knob.onMouseDown(p, kLButton | kControl),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(knob.getValue(), 0.25f);
    EXPECT_EQ(listener.events, (Events{"modifier 4", "modifier 17"}));
    // Without a press the knob ignores moves and releases.
    EXPECT_EQ(knob.onMouseMoved(p, kLButton), kMouseEventNotHandled);
    EXPECT_EQ(knob.onMouseUp(p, 0), kMouseEventNotHandled);
}

// One wheel unit steps 0.1, or 0.01 with Shift: +1 gives 0.6, and -2 with Shift gives 0.58. +100
// clamps at 1. An infinite delta returns false and sends nothing. Each accepted wheel event is its
// own begin/value/end.
TEST_F(KnobTest, WheelStepsAndBounds) {
    EXPECT_TRUE(knob.onWheel(CPoint(), 1.f, 0));
    EXPECT_NEAR(knob.getValue(), 0.6f, 1e-6);
    knob.onWheel(CPoint(), -2.f, kShift);
    EXPECT_NEAR(knob.getValue(), 0.58f, 1e-6);
    knob.onWheel(CPoint(), 100.f, 0);
    EXPECT_EQ(knob.getValue(), 1.f);
    EXPECT_FALSE(knob.onWheel(CPoint(), std::numeric_limits<float>::infinity(), 0));
    EXPECT_EQ(listener.events, (Events{"begin", "value 0.6", "end", "begin", "value 0.58", "end",
                                       "begin", "value 1", "end"}));
}

// Circular mode maps the pointer's angle about the centre (50,50) onto a 270-degree sweep that
// starts at 7:30. 9 o'clock is 45 degrees in, giving 1/6; 12 is 135, giving 0.5; 3 is 225, giving
// 5/6. A jump to the far side of the gap is not taken: the value stops at the end on the side it
// came from.
TEST_F(KnobTest, CircularFollowsTheAngleAndClampsJumpsAcrossTheGap) {
    setKnobMode(kCircularMode);
    knob.setValue(0.1f);
    press(50, 0);  // a press alone changes nothing
    EXPECT_EQ(knob.getValue(), 0.1f);
    move(0, 50);  // 9 o'clock: 45 of 270 degrees
    EXPECT_NEAR(knob.getValue(), 1.f / 6.f, 1e-5);
    move(50, 0);  // 12 o'clock
    EXPECT_NEAR(knob.getValue(), 0.5f, 1e-5);
    move(100, 50);  // 3 o'clock
    EXPECT_NEAR(knob.getValue(), 5.f / 6.f, 1e-5);
    move(100, 100);  // 4:30, the end of the sweep
    EXPECT_EQ(knob.getValue(), 1.f);
    move(10, 100);  // across the gap to the 7:30 side: stays at the end it passed
    EXPECT_EQ(knob.getValue(), 1.f);
    release(10, 100);

    knob.setValue(0.1f);
    press(10, 50);
    move(100, 60);  // a jump from 0.1 to the far side stops at the minimum
    EXPECT_EQ(knob.getValue(), 0.f);
    release(100, 60);

    // Relative: the turn counts, not where the pointer is.
    setKnobMode(kRelativCircularMode);
    knob.setValue(0.2f);
    press(50, 0);
    move(100, 50);  // a quarter turn clockwise: 90 of 270 degrees
    EXPECT_NEAR(knob.getValue(), 0.2f + 1.f / 3.f, 1e-5);
    release(100, 50);
}

TEST_F(KnobTest, FrameIndexPlainAndInverted) {
    struct Case {
        float value;
        bool inverted;
        int frame;
    } cases[] = {
        {0.f, false, 0},  {0.25f, false, 12},        {0.999f, false, 47}, {1.f, false, 48},
        {0.f, true, 48},  {0.25f, true, 36},         {1.f, true, 0},      {2.f, false, 48},
        {-1.f, false, 0}, {std::nanf(""), false, 0},
    };
    for (const Case& c : cases) {
        knob.setValue(c.value);
        knob.setInverseBitmap(c.inverted);
        EXPECT_EQ(knob.getFrameIndex(), c.frame) << c.value << (c.inverted ? " inverted" : "");
    }
}

// The frame count is the bitmap's height over its width, 2597 / 53 = 49, and each image is 53
// high. The knob holds a reference of its own, so the count stays 1 after the test's forget. With
// no bitmap there are no frames and the index is 0.
TEST(CAnimKnobTest, FramesComeFromTheBitmap) {
    CBitmap::registerResource("test_knob_strip.png", 53, 53 * 49);
    auto* bitmap = new CBitmap("test_knob_strip.png");
    CAnimKnob knob(CRect(10, 10, 63, 63), nullptr, 0, bitmap);
    EXPECT_EQ(knob.getNumSubPixmaps(), 49);
    EXPECT_EQ(knob.getHeightOfOneImage(), 53);
    EXPECT_EQ(knob.getZoomFactor(), 10.f);
    bitmap->forget();
    EXPECT_EQ(bitmap->getNbReference(), 1);  // the knob still holds it

    CAnimKnob noBitmap(CRect(0, 0, 0, 0), nullptr, 0, nullptr);
    EXPECT_EQ(noBitmap.getNumSubPixmaps(), 0);
    EXPECT_EQ(noBitmap.getFrameIndex(), 0);
}

// While the button is held the value follows whether the pointer is inside: 1 on press, 0 when
// outside, 1 back inside. A repeated move with no change is not reported. Release outside sends a
// final value 0 before end even though the value did not change. A right click is only offered as
// a modifier event and is not handled.
TEST(CKickButtonTest, PressSlideOutSlideInRelease) {
    RecordingListener l;
    CKickButton kick(CRect(10, 10, 36, 36), &l, 5, 26, nullptr);
    CPoint in(20, 20), out(50, 20), in2(30, 30);
    EXPECT_EQ(kick.onMouseDown(in, kLButton), kMouseEventHandled);
    EXPECT_EQ(kick.getFrameIndex(), 1);
    kick.onMouseMoved(out, kLButton);
    kick.onMouseMoved(out, kLButton);  // no change, no call
    EXPECT_EQ(kick.getFrameIndex(), 0);
    kick.onMouseMoved(in2, kLButton);
    kick.onMouseMoved(out, kLButton);
    kick.onMouseUp(out, 0);
    EXPECT_EQ(kick.getValue(), 0.f);
    EXPECT_EQ(l.events,
              (Events{"begin", "value 1", "value 0", "value 1", "value 0", "value 0", "end"}));

    l.events.clear();
    EXPECT_EQ(kick.onMouseDown(in, kRButton), kMouseEventNotHandled);
    EXPECT_EQ(kick.onMouseUp(in, 0), kMouseEventNotHandled);
    EXPECT_EQ(l.events, (Events{"modifier 4"}));
}

// Each click flips the value and is one complete edit; other buttons leave it alone.
TEST(COnOffButtonTest, ClicksFlipTheValue) {
    RecordingListener l;
    COnOffButton button(CRect(10, 10, 36, 36), &l, 5, 26, nullptr);
    CPoint in(20, 20);
    // The whole edit happens on the press, so no move or up events are requested.
    EXPECT_EQ(button.onMouseDown(in, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(button.getFrameIndex(), 1);
    button.onMouseDown(in, kLButton);
    EXPECT_EQ(button.getValue(), 0.f);
    EXPECT_EQ(button.getFrameIndex(), 0);
    EXPECT_EQ(l.events, (Events{"begin", "value 1", "end", "begin", "value 0", "end"}));

    l.events.clear();
    EXPECT_EQ(button.onMouseDown(in, kRButton), kMouseEventNotHandled);
    EXPECT_EQ(button.getValue(), 0.f);
    EXPECT_EQ(l.events, (Events{"modifier 4"}));
}

// Position is (y - top) / band, clamped to 0..positions - 1, and value is position / (positions -
// 1). For example, y = 70 gives 40 / 40 = 1, so 0.5; y = 400 clamps to 2 and y = -50 to 0.
TEST(CVerticalSwitchTest, PositionFromThePointersHeight) {
    RecordingListener l;
    // Three positions over 120 pixels starting at y = 30: bands of 40.
    CVerticalSwitch sw(CRect(0, 30, 40, 150), &l, 9, 3, 120, 3, nullptr);
    struct Case {
        int y;
        float value;
        int position;
    } cases[] = {
        {30, 0.f, 0},  {69, 0.f, 0},  {70, 0.5f, 1}, {109, 0.5f, 1},
        {110, 1.f, 2}, {149, 1.f, 2}, {400, 1.f, 2}, {-50, 0.f, 0},
    };
    for (const Case& c : cases) {
        CPoint p(10, c.y);
        ASSERT_EQ(sw.onMouseDown(p, kLButton), kMouseEventHandled);
        EXPECT_EQ(sw.getValue(), c.value) << c.y;
        EXPECT_EQ(sw.getPosition(), c.position) << c.y;
        sw.onMouseUp(p, 0);
    }

    // Dragging moves through the positions; the listener hears each change once.
    l.events.clear();
    // The press at 35 keeps the 0 left by the last case, so it sends no value. 100 is still in
    // band 1, so only the moves to 80 and 140 report changes.
    CPoint top(10, 35), mid(10, 80), mid2(10, 100), bottom(10, 140);
    sw.onMouseDown(top, kLButton);
    sw.onMouseMoved(mid, kLButton);
    sw.onMouseMoved(mid2, kLButton);
    sw.onMouseMoved(bottom, kLButton);
    sw.onMouseUp(bottom, 0);
    EXPECT_EQ(l.events, (Events{"begin", "value 0.5", "value 1", "end"}));

    // A single position cannot divide by zero.
    CVerticalSwitch one(CRect(0, 0, 10, 10), nullptr, 0, 1, 10, 1, nullptr);
    CPoint p(5, 9);
    one.onMouseDown(p, kLButton);
    EXPECT_EQ(one.getValue(), 0.f);
    EXPECT_EQ(one.getPosition(), 0);
}

// Frame is the value times (frames - 1), rounded to nearest. 0.12 x 4 = 0.48 gives 0, 0.13 gives
// 0.52 so 1, and 0.874 gives 3.496 so 3 while 0.876 gives 3.504 so 4. The control is display only
// and does not implement mouse down. With a 12 x 60 bitmap it has 60 / 12 = 5 frames.
TEST(CMovieBitmapTest, FrameIsTheNearestOne) {
    CMovieBitmap light(CRect(0, 0, 12, 12), nullptr, 0, 5, 12, nullptr);
    struct Case {
        float value;
        int frame;
    } cases[] = {
        {0.f, 0},    {0.12f, 0}, {0.13f, 1}, {0.5f, 2}, {0.874f, 3},
        {0.876f, 4}, {1.f, 4},   {1.5f, 4},  {-1.f, 0}, {std::nanf(""), 0},
    };
    for (const Case& c : cases) {
        light.setValue(c.value);
        EXPECT_EQ(light.getFrameIndex(), c.frame) << c.value;
    }
    CPoint p(1, 1);
    EXPECT_EQ(light.onMouseDown(p, kLButton), kMouseEventNotImplemented);

    CBitmap::registerResource("test_led.png", 12, 60);
    auto* bitmap = new CBitmap("test_led.png");
    CMovieBitmap fromBitmap(CRect(0, 0, 12, 12), nullptr, 0, bitmap);
    bitmap->forget();
    EXPECT_EQ(fromBitmap.getNumSubPixmaps(), 5);
}

// Max is 10^digits - 1, 999 for three digits. Digit 0 is the most significant, so 407 reads 4, 0,
// 7, and indices outside the digits give -1. Values are truncated and clamped: 58.9 shows 058,
// 1234 shows 999, and negatives and NaN show 000.
TEST(CSpecialDigitTest, DigitsOfTheBoundedValue) {
    long xs[3] = {0, 13, 26};
    long ys[3] = {0, 0, 2};
    CSpecialDigit d(CRect(0, 0, 39, 24), nullptr, 0, 407, 3, xs, ys, 13, 22, nullptr);
    EXPECT_EQ(d.getMax(), 999.f);
    EXPECT_EQ(d.getValue(), 407.f);
    EXPECT_EQ(d.getDigit(0), 4);
    EXPECT_EQ(d.getDigit(1), 0);
    EXPECT_EQ(d.getDigit(2), 7);
    EXPECT_EQ(d.getDigit(3), -1);
    EXPECT_EQ(d.getDigit(-1), -1);
    EXPECT_EQ(d.getDigitPosition(2), CPoint(26, 2));

    struct Case {
        float value;
        int d0, d1, d2;
    } cases[] = {{58.9f, 0, 5, 8}, {1234.f, 9, 9, 9}, {-5.f, 0, 0, 0}, {std::nanf(""), 0, 0, 0}};
    for (const Case& c : cases) {
        d.setValue(c.value);
        EXPECT_EQ(d.getDigit(0), c.d0) << c.value;
        EXPECT_EQ(d.getDigit(1), c.d1) << c.value;
        EXPECT_EQ(d.getDigit(2), c.d2) << c.value;
    }

    // More digits than a float holds exactly are cut to seven; positions default side by side.
    CSpecialDigit wide(CRect(), nullptr, 0, 9876543, 12, nullptr, nullptr, 10, 20, nullptr);
    // Without position arrays, digit i sits at i times the digit width of 10, so digit 4 is at x =
    // 40.
    EXPECT_EQ(wide.getNumbers(), 7);
    EXPECT_EQ(wide.getMax(), 9999999.f);
    EXPECT_EQ(wide.getDigit(0), 9);
    EXPECT_EQ(wide.getDigit(6), 3);
    EXPECT_EQ(wide.getDigitPosition(4), CPoint(40, 0));
}

// The label copies its text, so later writes to the caller's buffer do not reach it.
// setText(nullptr) stores an empty string and makes the freshly drawn label dirty again. The
// default alignment is centred and the default text colour white.
TEST(CTextLabelTest, OwnsACopyOfItsText) {
    char buf[] = "Preset";
    CTextLabel label(CRect(0, 0, 50, 10), buf);
    buf[0] = 'X';
    EXPECT_STREQ(label.getText(), "Preset");
    label.draw(nullptr);
    label.setText(nullptr);
    EXPECT_STREQ(label.getText(), "");
    EXPECT_TRUE(label.isDirty());
    EXPECT_EQ(label.getHoriAlign(), kCenterText);
    EXPECT_EQ(label.getFontColor(), kWhiteCColor);
}

// newCopy returns a new object with one reference and no parent. It keeps the tag, listener,
// value, inversion and zoom, but not the drag in progress, so a move on the copy is not handled.
// The caller releases it with forget.
TEST(ControlCopyTest, CopiesKeepSettingsButNotTheDrag) {
    RecordingListener l;
    CAnimKnob knob(CRect(0, 0, 10, 10), &l, 42, 49, 10, nullptr);
    knob.setValue(0.3f);
    knob.setInverseBitmap(true);
    knob.setZoomFactor(12.f);
    CPoint p(0, 0);
    knob.onMouseDown(p, kLButton);  // the original is mid-drag

    auto* copy = static_cast<CAnimKnob*>(knob.newCopy());
    EXPECT_EQ(copy->getNbReference(), 1);
    EXPECT_EQ(copy->getParentView(), nullptr);
    EXPECT_EQ(copy->getTag(), 42);
    EXPECT_EQ(copy->getListener(), &l);
    EXPECT_EQ(copy->getValue(), 0.3f);
    EXPECT_TRUE(copy->getInverseBitmap());
    EXPECT_EQ(copy->getZoomFactor(), 12.f);
    EXPECT_FALSE(copy->isEditing());
    CPoint q(100, 0);
    EXPECT_EQ(copy->onMouseMoved(q, kLButton), kMouseEventNotHandled);
    copy->forget();
}
