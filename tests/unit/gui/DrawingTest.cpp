// Drawing on cairo: curves, bitmaps from embedded PNG data, strip frames for any value, clipping
// of children, text, and the scrollbar's geometry and mouse.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <limits>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/gui/cresources.h"

namespace {

// PNG bytes of a strip of `frames` frames of w x h, each frame filled with its own colour.
std::vector<unsigned char> StripPNG(int w, int h, const std::vector<CColor>& frames) {
    COffscreenContext c(w, h * (int)frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        c.setFillColor(frames[i]);
        c.fillRect(CRect(0, (int)i * h, w, (int)(i + 1) * h));
    }
    std::vector<unsigned char> out;
    cairo_surface_write_to_png_stream(
        c.getSurface(),
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* v = static_cast<std::vector<unsigned char>*>(closure);
            v->insert(v->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

bool Near(const CColor& a, const CColor& b, int tolerance = 2) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

const CColor kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

}  // namespace

TEST(CardinalSpline, PassesThroughItsPointsWithTangentsOfTheNeighbours) {
    const CPointF p[3] = {{0, 0}, {30, 60}, {90, 0}};
    const auto b = CDrawContext::cardinalToBezier(p, 3, 0.5);
    ASSERT_EQ(b.size(), 7u);
    // End points of the segments are the points themselves.
    EXPECT_DOUBLE_EQ(b[0].x, 0);
    EXPECT_DOUBLE_EQ(b[3].x, 30);
    EXPECT_DOUBLE_EQ(b[3].y, 60);
    EXPECT_DOUBLE_EQ(b[6].x, 90);
    // The middle tangent is 0.5 x (P2 - P0); controls lie a third of it either side.
    EXPECT_DOUBLE_EQ(b[2].x, 30 - 0.5 / 3 * 90);
    EXPECT_DOUBLE_EQ(b[4].x, 30 + 0.5 / 3 * 90);
    EXPECT_DOUBLE_EQ(b[2].y, 60);
    EXPECT_DOUBLE_EQ(b[4].y, 60);
    // An end point is its own missing neighbour.
    EXPECT_DOUBLE_EQ(b[1].x, 0 + 0.5 / 3 * 30);
    EXPECT_DOUBLE_EQ(b[1].y, 0 + 0.5 / 3 * 60);
    EXPECT_TRUE(CDrawContext::cardinalToBezier(p, 0, 0.5).empty());
}

TEST(CardinalSpline, IsDrawnThroughItsMiddlePoint) {
    COffscreenContext c(100, 100);
    c.setDrawMode(kAntiAliasing);
    c.setFrameColor(kBlue);
    c.setLineWidth(4);
    const CPointF p[3] = {{10, 10}, {50, 80}, {90, 10}};
    c.drawCardinalSpline(p, 3);
    EXPECT_TRUE(Near(c.getPixel(50, 80), kBlue, 30));
    EXPECT_EQ(c.getPixel(50, 40).alpha, 0);  // the curve sags, it does not cut across
}

TEST(Resources, SizesComeFromTheHeaderAndPixelsOnlyWhenDrawn) {
    static const std::vector<unsigned char> strip = StripPNG(6, 4, {kRed, kGreen, kBlue});
    static const resources::Entry table[] = {{"test_three_frames.png", strip.data(), strip.size()}};
    resources::addTable(table, 1);
    int w, h;
    ASSERT_TRUE(CBitmap::resourceSize("test_three_frames.png", w, h));
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 12);

    CBitmap b("test_three_frames.png");
    EXPECT_TRUE(b.isLoaded());
    EXPECT_FALSE(b.hasPixels());  // nothing decoded yet
    COffscreenContext c(6, 4);
    EXPECT_TRUE(c.drawBitmap(&b, CRect(0, 0, 6, 4), CPoint(0, 4)));
    EXPECT_TRUE(b.hasPixels());
    EXPECT_TRUE(Near(c.getPixel(3, 2), kGreen));
}

TEST(Resources, BrokenDataIsRefusedWithoutCrashing) {
    static const std::vector<unsigned char> good = StripPNG(4, 4, {kRed});
    std::vector<unsigned char> cut(good.begin(), good.begin() + (long)good.size() / 2);
    int w, h;
    EXPECT_FALSE(resources::pngSize(nullptr, 0, w, h));
    EXPECT_FALSE(resources::pngSize(good.data(), 10, w, h));
    EXPECT_EQ(resources::decodePNG(cut.data(), cut.size()), nullptr);
    const unsigned char junk[40] = {1, 2, 3};
    EXPECT_EQ(resources::decodePNG(junk, sizeof junk), nullptr);
    EXPECT_EQ(resources::surface("no_such_bitmap.png"), nullptr);

    CBitmap missing("no_such_bitmap.png");
    COffscreenContext c(4, 4);
    EXPECT_FALSE(c.drawBitmap(&missing, CRect(0, 0, 4, 4)));
    EXPECT_EQ(c.getPixel(1, 1).alpha, 0);
}

// A control may believe its bitmap has more frames than the image really holds, and its value
// may be anything: the frame drawn is always one the image has.
TEST(StripFrames, AnyValueDrawsAFrameOfTheImage) {
    static const std::vector<unsigned char> strip = StripPNG(5, 5, {kRed, kGreen, kBlue});
    static const resources::Entry table[] = {{"test_short_strip.png", strip.data(), strip.size()}};
    resources::addTable(table, 1);
    CBitmap::registerResource("test_short_strip.png", 5, 50);  // claims ten frames
    auto* bitmap = new CBitmap("test_short_strip.png");
    CAnimKnob knob(CRect(0, 0, 5, 5), nullptr, 1, bitmap);
    bitmap->forget();
    ASSERT_EQ(knob.getNumSubPixmaps(), 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        CColor expected;
    } cases[] = {{0.f, kRed},  {nan, kRed},  {-3.f, kRed}, {0.12f, kGreen},
                 {1.f, kBlue}, {7.f, kBlue}, {inf, kBlue}};
    for (const auto& k : cases) {
        knob.setValue(k.value);
        EXPECT_GE(knob.getFrameIndex(), 0);
        EXPECT_LT(knob.getFrameIndex(), 10);
        COffscreenContext c(5, 5);
        knob.draw(&c);
        EXPECT_TRUE(Near(c.getPixel(2, 2), k.expected)) << k.value;
        EXPECT_FALSE(knob.isDirty());
    }
}

TEST(ContainerDrawing, ChildrenAreClippedToTheirContainerAndOffsetByIt) {
    CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
    frame.setBackgroundColor(kBlue);
    auto* box = new CViewContainer(CRect(20, 20, 60, 60), &frame);
    box->setBackgroundColor(kGreen);
    frame.addView(box);
    auto* label = new CTextLabel(CRect(30, 30, 80, 80));  // reaches past the box
    label->setBackColor(kRed);
    box->addView(label);
    COffscreenContext c(100, 100);
    frame.drawRect(&c, CRect(0, 0, 100, 100));
    EXPECT_TRUE(Near(c.getPixel(5, 5), kBlue));
    EXPECT_TRUE(Near(c.getPixel(25, 25), kGreen));
    EXPECT_TRUE(Near(c.getPixel(55, 55), kRed));   // label at (30, 30) inside the box
    EXPECT_TRUE(Near(c.getPixel(65, 65), kBlue));  // cut at the box's edge
    EXPECT_FALSE(frame.isSomethingDirty());

    // A partial redraw touches nothing outside its area.
    COffscreenContext part(100, 100);
    frame.drawRect(&part, CRect(0, 0, 10, 10));
    EXPECT_TRUE(Near(part.getPixel(5, 5), kBlue));
    EXPECT_EQ(part.getPixel(25, 25).alpha, 0);
}

TEST(TextDrawing, LabelsDrawTheirText) {
    CTextLabel label(CRect(0, 0, 80, 20), "Kovatine");
    label.setBackColor(kBlackCColor);
    label.setFontColor(kWhiteCColor);
    COffscreenContext c(80, 20);
    label.draw(&c);
    int lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x) lit += c.getPixel(x, y).red > 128;
    // Some pixels carry glyphs, most are background.
    EXPECT_GT(lit, 40);
    EXPECT_LT(lit, 80 * 20 / 2);
    EXPECT_GT(c.getStringWidth("Kovatine"), 30);
}

TEST(Snapshots, WriteReportsAFailureInsteadOfPretending) {
    COffscreenContext c(4, 4);
    const char* why = nullptr;
    EXPECT_FALSE(c.writePNG("/nonexistent-folder/x.png", &why));
    EXPECT_NE(why, nullptr);
    EXPECT_FALSE(c.writePNG(nullptr));
}

class ScrollbarTest : public ::testing::Test {
protected:
    RecordingListener listener;
    // 200 pixels of track for content 4 x the visible height.
    CScrollbar bar{CRect(0, 0, 16, 204), &listener, 1, 1200, 300};
};

TEST_F(ScrollbarTest, ScrollerDragAndTrackClickMoveTheValue) {
    const CRect s = bar.getScrollerRect();
    EXPECT_EQ(s.top, 2);
    EXPECT_EQ(s.height(), 50);  // a quarter of the track
    CPoint p(8, 10);
    EXPECT_EQ(bar.onMouseDown(p, kLButton), kMouseEventHandled);
    p = CPoint(8, 10 + 75);  // half of the 150 pixels the scroller can travel
    bar.onMouseMoved(p, kLButton);
    EXPECT_FLOAT_EQ(bar.getValue(), 0.5f);
    p = CPoint(8, 900);
    bar.onMouseMoved(p, kLButton);
    EXPECT_FLOAT_EQ(bar.getValue(), 1.f);
    bar.onMouseUp(p, kLButton);
    // A click on the track brings the scroller's middle there.
    p = CPoint(8, 2 + 25);
    bar.onMouseDown(p, kLButton);
    EXPECT_FLOAT_EQ(bar.getValue(), 0.f);
    bar.onMouseUp(p, kLButton);
}

TEST_F(ScrollbarTest, WheelStepsFortyPixelsAndNothingScrollsWhenContentFits) {
    EXPECT_TRUE(bar.onWheel(CPoint(), -1.f, 0));
    EXPECT_FLOAT_EQ(bar.getValue(), 40.f / 900.f);
    EXPECT_TRUE(bar.onWheel(CPoint(), 5.f, 0));
    EXPECT_FLOAT_EQ(bar.getValue(), 0.f);
    bar.setScrollSize(300);
    EXPECT_FALSE(bar.canScroll());
    EXPECT_FALSE(bar.onWheel(CPoint(), -1.f, 0));
    CPoint p(8, 100);
    bar.onMouseDown(p, kLButton);
    EXPECT_FLOAT_EQ(bar.getValue(), 0.f);
}
