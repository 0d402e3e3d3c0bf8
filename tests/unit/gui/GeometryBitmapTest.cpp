/*
 * Checks the primitives the controls rest on: CRect's half-open containment, overlap, intersection
 * and union; reference counting; the global knob mode; CBitmap's size registry; and the release of
 * attached pixel data.
 */
#include <gtest/gtest.h>

#include "GuiTestSupport.h"

// Left and top edges are inside, right and bottom are not: (29,39) is in, while (30,20) and
// (10,40) are out.
TEST(CRectTest, PointInsideIsHalfOpen) {
    const CRect r(10, 20, 30, 40);
    struct Case {
        CPoint p;
        bool inside;
    } cases[] = {
        {{10, 20}, true},  {{29, 39}, true}, {{30, 20}, false},
        {{10, 40}, false}, {{9, 25}, false}, {{15, 19}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.pointInside(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
    EXPECT_FALSE(CRect(5, 5, 5, 10).pointInside(CPoint(5, 5)));  // empty holds nothing
}

// bound intersects in place and returns the result, so (0,0,10,10) with (5,-5,20,8) gives
// (5,0,10,8) and disjoint rectangles give empty. unite skips an empty rectangle on either side.
// moveTo keeps the 10 x 20 size, and setWidth and setHeight move the right and bottom edges.
TEST(CRectTest, OverlapBoundAndUnite) {
    const CRect a(0, 0, 10, 10);
    EXPECT_TRUE(a.rectOverlap(CRect(9, 9, 20, 20)));
    EXPECT_FALSE(a.rectOverlap(CRect(10, 0, 20, 10)));  // touching edges share no pixel
    EXPECT_FALSE(a.rectOverlap(CRect(5, 5, 5, 5)));

    CRect b = a;
    EXPECT_EQ(b.bound(CRect(5, -5, 20, 8)), CRect(5, 0, 10, 8));
    CRect disjoint = a;
    EXPECT_TRUE(disjoint.bound(CRect(20, 20, 30, 30)).isEmpty());

    CRect u;  // empty: taking the other one whole, not growing from (0, 0)
    u.unite(CRect(5, 6, 7, 8));
    EXPECT_EQ(u, CRect(5, 6, 7, 8));
    u.unite(CRect(100, 100, 100, 100));  // empty adds nothing
    EXPECT_EQ(u, CRect(5, 6, 7, 8));
    u.unite(CRect(-1, 7, 6, 20));
    EXPECT_EQ(u, CRect(-1, 6, 7, 20));

    CRect m(1, 2, 11, 22);
    m.moveTo(50, 60);
    EXPECT_EQ(m, CRect(50, 60, 60, 80));
    m.setWidth(3);
    m.setHeight(4);
    EXPECT_EQ(m, CRect(50, 60, 53, 64));
}

// A new object starts at one reference. remember adds one and forget removes one, deleting at
// zero, which TrackedView reports through the flag.
TEST(CReferenceCounterTest, ForgetDeletesAtZero) {
    bool destroyed = false;
    auto* v = new TrackedView(CRect(0, 0, 1, 1), &destroyed);
    EXPECT_EQ(v->getNbReference(), 1);
    v->remember();
    EXPECT_EQ(v->getNbReference(), 2);
    v->forget();
    EXPECT_FALSE(destroyed);
    v->forget();
    EXPECT_TRUE(destroyed);
}

// Values outside the known modes, such as 7 or -1, return false and leave the current mode
// unchanged.
TEST(KnobModeTest, AcceptsOnlyKnownModes) {
    const int saved = getKnobMode();
    EXPECT_TRUE(setKnobMode(kCircularMode));
    EXPECT_EQ(getKnobMode(), kCircularMode);
    EXPECT_FALSE(setKnobMode(7));
    EXPECT_FALSE(setKnobMode(-1));
    EXPECT_EQ(getKnobMode(), kCircularMode);
    setKnobMode(saved);
}

// A bitmap reads its size from the registry when constructed, so re-registering affects only later
// bitmaps. Unknown or null names stay unloaded at 0 x 0, and resourceSize zeroes its outputs on
// failure. A negative height becomes 0 while the bitmap still counts as loaded.
TEST(CBitmapTest, SizesComeFromTheRegistry) {
    ASSERT_TRUE(CBitmap::registerResource("test_strip.png", 53, 2597));
    CBitmap known("test_strip.png");
    EXPECT_TRUE(known.isLoaded());
    EXPECT_EQ(known.getWidth(), 53);
    EXPECT_EQ(known.getHeight(), 2597);
    EXPECT_STREQ(known.getResourceName(), "test_strip.png");

    // Re-registering replaces the size for bitmaps made afterwards.
    ASSERT_TRUE(CBitmap::registerResource("test_strip.png", 20, 40));
    CBitmap replaced("test_strip.png");
    EXPECT_EQ(replaced.getWidth(), 20);
    EXPECT_EQ(replaced.getHeight(), 40);
    EXPECT_EQ(known.getHeight(), 2597);

    CBitmap unknown("never_registered.png");
    EXPECT_FALSE(unknown.isLoaded());
    EXPECT_EQ(unknown.getWidth(), 0);
    EXPECT_EQ(unknown.getHeight(), 0);

    CBitmap* none = new CBitmap(static_cast<const char*>(nullptr));
    EXPECT_FALSE(none->isLoaded());
    EXPECT_STREQ(none->getResourceName(), "");
    none->forget();

    int w = -1, h = -1;
    EXPECT_FALSE(CBitmap::resourceSize("never_registered.png", w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(CBitmap::resourceSize(nullptr, w, h));

    // Bad registrations are refused and change nothing.
    EXPECT_FALSE(CBitmap::registerResource(nullptr, 1, 1));
    EXPECT_FALSE(CBitmap::registerResource("", 1, 1));
    EXPECT_FALSE(CBitmap::registerResource("test_strip.png", -1, 5));
    EXPECT_TRUE(CBitmap::resourceSize("test_strip.png", w, h));
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 40);

    CBitmap anonymous(30, -4);
    EXPECT_TRUE(anonymous.isLoaded());
    EXPECT_EQ(anonymous.getWidth(), 30);
    EXPECT_EQ(anonymous.getHeight(), 0);
}

// Replacing the pixels with different data releases the old data through its release function.
// Passing the same pointer again keeps it without releasing it. The destructor releases the last
// data, so each pointer is released exactly once.
TEST(CBitmapTest, AttachedPixelsAreReleasedExactlyOnce) {
    static std::vector<void*> released;
    released.clear();
    int first = 0, second = 0;
    {
        CBitmap b(4, 4);
        EXPECT_FALSE(b.hasPixels());
        b.setPixels(&first, [](void* p) { released.push_back(p); });
        EXPECT_TRUE(b.hasPixels());
        b.setPixels(&first, [](void* p) { released.push_back(p); });  // same data: kept
        EXPECT_TRUE(released.empty());
        b.setPixels(&second, [](void* p) { released.push_back(p); });
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(released[0], &first);
        EXPECT_EQ(b.getPixels(), &second);
    }
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[1], &second);
}
