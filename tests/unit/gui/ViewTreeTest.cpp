/*
 * Checks the view tree: reference counting when views are added to and removed from containers,
 * hit testing through getViewAt and getContainerAt, conversion from local to frame coordinates,
 * dirty-rect collection, copying, background references and type queries. Child rectangles are in
 * their parent's coordinates, so a view's frame rectangle is its own offset plus every ancestor's
 * offset. The frame keeps one dirty rectangle that invalid, setViewSize and idle add to, bounded
 * by the frame's own rectangle. Removing a subtree clears any focus or mouse view inside it and
 * cuts the subtree off from the frame.
 */
#include <gtest/gtest.h>

#include "GuiTestSupport.h"

TEST(ContainerOwnershipTest, AddTakesOverRemoveReleasesOrHandsBack) {
    bool aGone = false, bGone = false;
    auto* c = new CViewContainer(CRect(0, 0, 100, 100), nullptr);
    auto* a = new TrackedView(CRect(0, 0, 10, 10), &aGone);
    auto* b = new TrackedView(CRect(0, 0, 10, 10), &bGone);
    ASSERT_TRUE(c->addView(a));
    ASSERT_TRUE(c->addView(b));
    // addView takes over the caller's single reference instead of adding one.
    EXPECT_EQ(a->getNbReference(), 1);  // the caller's reference became the container's
    EXPECT_EQ(a->getParentView(), c);

    // Passing false detaches without releasing, so the caller now holds the only reference and the
    // final forget below deletes the view.
    EXPECT_TRUE(c->removeView(a, false));
    EXPECT_FALSE(aGone);
    EXPECT_EQ(a->getParentView(), nullptr);
    EXPECT_FALSE(c->isChild(a));
    EXPECT_FALSE(c->removeView(a));  // no longer a child: nothing released

    // The default remove releases the container's reference, which was the last one, so the view
    // is deleted.
    EXPECT_TRUE(c->removeView(b));
    EXPECT_TRUE(bGone);
    EXPECT_EQ(c->getNbViews(), 0);

    a->forget();
    EXPECT_TRUE(aGone);
    c->forget();
}

TEST(ContainerOwnershipTest, DestructorReleasesChildrenButNotOtherHolders) {
    bool keptGone = false, ownedGone = false;
    auto* c = new CViewContainer(CRect(0, 0, 100, 100), nullptr);
    auto* kept = new TrackedView(CRect(0, 0, 10, 10), &keptGone);
    auto* owned = new TrackedView(CRect(0, 0, 10, 10), &ownedGone);
    c->addView(kept);
    c->addView(owned);
    // The extra reference keeps the view alive when the container releases its children on
    // destruction.
    kept->remember();
    c->forget();
    EXPECT_TRUE(ownedGone);
    EXPECT_FALSE(keptGone);
    EXPECT_EQ(kept->getParentView(), nullptr);  // no dangling parent
    kept->forget();
    EXPECT_TRUE(keptGone);
}

TEST(ContainerOwnershipTest, RefusesViewsThatWouldBeOwnedTwiceOrMakeACycle) {
    CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
    auto* outer = new CViewContainer(CRect(0, 0, 50, 50), nullptr);
    auto* inner = new CViewContainer(CRect(0, 0, 20, 20), nullptr);
    auto* v = new CView(CRect(0, 0, 5, 5));
    frame.addView(outer);
    outer->addView(inner);
    inner->addView(v);

    // Every refused add leaves the state as it was: the reference count, the parent and the
    // frame's child count are unchanged.
    EXPECT_FALSE(frame.addView(v));  // already in inner
    EXPECT_FALSE(inner->addView(inner));
    EXPECT_FALSE(inner->addView(outer));  // ancestor
    EXPECT_FALSE(frame.addView(nullptr));
    EXPECT_EQ(v->getNbReference(), 1);
    EXPECT_EQ(v->getParentView(), inner);
    EXPECT_EQ(frame.getNbViews(), 1);
}

TEST(ContainerOwnershipTest, AddBeforeAndRemoveAll) {
    CViewContainer c(CRect(0, 0, 100, 100), nullptr);
    auto* a = new CView(CRect());
    auto* b = new CView(CRect());
    auto* d = new CView(CRect());
    c.addView(a);
    c.addView(b);
    // The second argument inserts d before b instead of appending it.
    c.addView(d, b);
    EXPECT_EQ(c.getChildren(), (std::vector<CView*>{a, d, b}));
    EXPECT_EQ(c.getView(1), d);
    EXPECT_EQ(c.getView(3), nullptr);
    EXPECT_EQ(c.getView(-1), nullptr);

    a->remember();
    // a had two references, the container's and the remembered one; removeAll(false) releases
    // neither, so two forgets are needed.
    c.removeAll(false);
    EXPECT_EQ(c.getNbViews(), 0);
    EXPECT_EQ(a->getNbReference(), 2);  // removeAll without forget leaves references alone
    a->forget();
    a->forget();
    b->forget();
    d->forget();
}

// frame (0,0,400,300)
//   box at (100,50,300,250)
//     a   (10,10,60,60)
//     inner container (30,30,90,90)
//       deep (5,5,25,25)
//     b   (40,40,120,120)   -- added last: on top
class ViewAtTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each container is given the frame pointer, and the children are placed in their parent's
        // coordinates.
        box = new CViewContainer(CRect(100, 50, 300, 250), &frame);
        a = new CView(CRect(10, 10, 60, 60));
        inner = new CViewContainer(CRect(30, 30, 90, 90), &frame);
        deep = new CView(CRect(5, 5, 25, 25));
        b = new CView(CRect(40, 40, 120, 120));
        frame.addView(box);
        box->addView(a);
        box->addView(inner);
        inner->addView(deep);
        box->addView(b);
    }

    CFrame frame{CRect(0, 0, 400, 300), nullptr, nullptr};
    CViewContainer* box = nullptr;
    CViewContainer* inner = nullptr;
    CView* a = nullptr;
    CView* b = nullptr;
    CView* deep = nullptr;
};

TEST_F(ViewAtTest, TopmostVisibleChildAndDeepestView) {
    // Frame point (145, 95) is (45, 45) in box: inside a, inner and b.
    EXPECT_EQ(frame.getViewAt(CPoint(145, 95)), box);
    // A deep query descends into the children, and b wins over a and inner because it was added
    // last.
    EXPECT_EQ(frame.getViewAt(CPoint(145, 95), true), b);
    b->setVisible(false);
    // (45, 45) in box is (15, 15) in inner: on deep.
    EXPECT_EQ(frame.getViewAt(CPoint(145, 95), true), deep);
    EXPECT_EQ(box->getViewAt(CPoint(145, 95)), inner);
    // Inside inner but beside deep: the container itself is the deepest view.
    EXPECT_EQ(frame.getViewAt(CPoint(100 + 30 + 40, 50 + 30 + 40), true), inner);
    // In box, on none of its children.
    EXPECT_EQ(frame.getViewAt(CPoint(290, 240), true), box);
    // The frame does not return itself when no child is hit.
    EXPECT_EQ(frame.getViewAt(CPoint(5, 5), true), nullptr);
    // Right and bottom edges are outside.
    EXPECT_EQ(frame.getViewAt(CPoint(300, 100)), nullptr);
}

TEST_F(ViewAtTest, ContainerAt) {
    b->setVisible(false);
    EXPECT_EQ(frame.getContainerAt(CPoint(145, 95)), box);
    EXPECT_EQ(frame.getContainerAt(CPoint(145, 95), true), inner);
    EXPECT_EQ(frame.getContainerAt(CPoint(115, 65), true), box);  // on a, not a container
    // When no container is hit, the frame is the container.
    EXPECT_EQ(frame.getContainerAt(CPoint(5, 5), true), &frame);
}

TEST_F(ViewAtTest, FrameCoordinatesAndDirtyRect) {
    CPoint p(5, 5);  // in inner's coordinates, i.e. deep's parent coordinates
    deep->localToFrame(p);
    // 5 + 30 + 100 = 135 and 5 + 30 + 50 = 85, adding inner's and box's offsets.
    EXPECT_EQ(p, CPoint(135, 85));
    deep->frameToLocal(p);
    EXPECT_EQ(p, CPoint(5, 5));

    frame.clearDirtyRect();
    deep->setDirty(false);
    deep->invalid();
    EXPECT_TRUE(deep->isDirty());
    EXPECT_EQ(frame.getDirtyRect(), CRect(135, 85, 155, 105));
    a->invalid();
    // deep's frame rectangle lies inside a's (110, 60, 160, 110), so the union is just a's
    // rectangle.
    EXPECT_EQ(frame.getDirtyRect(), CRect(110, 60, 160, 110));

    // Moving marks the old and the new place; the mouseable area follows.
    frame.clearDirtyRect();
    a->setViewSize(CRect(0, 150, 10, 160));
    EXPECT_EQ(a->getMouseableArea(), CRect(0, 150, 10, 160));
    // The old place (110, 60, 160, 110) joined with the new one at frame (100, 200, 110, 210)
    // gives (100, 60, 160, 210).
    EXPECT_EQ(frame.getDirtyRect(), CRect(100, 60, 160, 210));
    frame.clearDirtyRect();
    a->setViewSize(CRect(0, 0, 10, 10), false);
    EXPECT_TRUE(frame.getDirtyRect().isEmpty());

    // Bounded by the frame.
    box->setViewSize(CRect(350, 250, 500, 400));
    // The old place (100, 50, 300, 250) joined with the new (350, 250, 500, 400) is (100, 50, 500,
    // 400), cut by the frame to (100, 50, 400, 300).
    EXPECT_EQ(frame.getDirtyRect(), CRect(100, 50, 400, 300));
}

TEST_F(ViewAtTest, RemovalClearsFocusAndMouseViewsInsideTheRemovedView) {
    frame.setFocusView(deep);
    frame.setMouseView(deep);
    // The extra reference keeps inner alive through the releasing remove, and the re-add below
    // takes that reference over.
    inner->remember();
    box->removeView(inner);
    EXPECT_EQ(frame.getFocusView(), nullptr);
    EXPECT_EQ(frame.getMouseView(), nullptr);
    // A removed subtree no longer reaches the frame.
    EXPECT_EQ(inner->getFrame(), nullptr);
    EXPECT_EQ(deep->getFrame(), nullptr);
    frame.clearDirtyRect();
    deep->invalid();
    EXPECT_TRUE(frame.getDirtyRect().isEmpty());
    // Added again, the subtree finds the frame once more.
    box->addView(inner);
    EXPECT_EQ(deep->getFrame(), &frame);
}

TEST_F(ViewAtTest, IdleCollectsDirtyViews) {
    // Drawing clears the dirty flags, so only later changes are collected; the new knob starts
    // dirty, hence the second draw.
    frame.draw(nullptr);
    EXPECT_FALSE(frame.isSomethingDirty());
    frame.clearDirtyRect();
    auto* knob = new CControl(CRect(0, 0, 10, 10), nullptr, 1);
    inner->addView(knob);
    frame.draw(nullptr);
    frame.clearDirtyRect();

    knob->setValue(0.7f);  // a value change alone makes a control dirty
    EXPECT_TRUE(frame.isSomethingDirty());
    frame.idle(0);
    // Idle adds the knob's frame rectangle: 100 + 30 + 0 = 130 and 50 + 30 + 0 = 80, size 10.
    EXPECT_EQ(frame.getDirtyRect(), CRect(130, 80, 140, 90));
    frame.draw(nullptr);
    EXPECT_FALSE(knob->isDirty());
    // Drawing makes the current value the old value.
    EXPECT_FLOAT_EQ(knob->getOldValue(), 0.7f);

    // Hidden views are not collected.
    frame.clearDirtyRect();
    inner->setVisible(false);
    // Hiding may itself add to the dirty rect, so it is cleared again before the value change.
    frame.clearDirtyRect();
    knob->setValue(0.1f);
    frame.idle(0);
    EXPECT_TRUE(frame.getDirtyRect().isEmpty());
}

TEST(ViewCopyTest, ContainerCopyOwnsCopiesOfItsChildren) {
    auto* bitmap = new CBitmap(10, 10);
    CViewContainer original(CRect(0, 0, 50, 50), nullptr, bitmap);
    // The container takes a reference of its own to the background bitmap.
    EXPECT_EQ(bitmap->getNbReference(), 2);
    auto* label = new CTextLabel(CRect(1, 2, 3, 4), "hi");
    original.addView(label);
    original.addView(new CView(CRect(5, 5, 6, 6)));

    CView* copy = original.newCopy();
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isTypeOf("CViewContainer"));
    auto* c = static_cast<CViewContainer*>(copy);
    EXPECT_EQ(c->getNbReference(), 1);
    EXPECT_EQ(c->getParentView(), nullptr);
    // The copy shares the same bitmap and adds one reference to it, which its forget later gives
    // back.
    EXPECT_EQ(c->getBackground(), bitmap);
    EXPECT_EQ(bitmap->getNbReference(), 3);
    ASSERT_EQ(c->getNbViews(), 2);
    // The children are new copies owned by the copy, not the original children.
    EXPECT_NE(c->getView(0), label);
    EXPECT_EQ(c->getView(0)->getParentView(), c);
    EXPECT_STREQ(static_cast<CTextLabel*>(c->getView(0))->getText(), "hi");
    EXPECT_EQ(c->getView(0)->getViewSize(), CRect(1, 2, 3, 4));
    copy->forget();
    EXPECT_EQ(bitmap->getNbReference(), 2);
    bitmap->forget();

    CFrame frame(CRect(0, 0, 10, 10), nullptr, nullptr);
    // A frame cannot be copied, which is why the type test below skips copying it.
    EXPECT_EQ(frame.newCopy(), nullptr);
}

TEST(ViewBackgroundTest, SwappingBackgroundsMovesTheReference) {
    auto* first = new CBitmap(1, 1);
    auto* second = new CBitmap(1, 1);
    {
        CView v(CRect(0, 0, 1, 1));
        v.setBackground(first);
        // Setting the same background again does not add a second reference.
        v.setBackground(first);
        EXPECT_EQ(first->getNbReference(), 2);
        v.setBackground(second);
        EXPECT_EQ(first->getNbReference(), 1);
        EXPECT_EQ(second->getNbReference(), 2);
    }
    // Destroying the view released its reference to the current background.
    EXPECT_EQ(second->getNbReference(), 1);
    first->forget();
    second->forget();
}

TEST(TypeTest, EachClassAnswersItsNameAndItsBases) {
    CFrame frame(CRect(0, 0, 10, 10), nullptr, nullptr);
    CAnimKnob knob(CRect(), nullptr, 0, nullptr);
    CKickButton kick(CRect(), nullptr, 0, 0, nullptr);
    CMovieBitmap movie(CRect(), nullptr, 0, 1, 1, nullptr);
    CSpecialDigit digit(CRect(), nullptr, 0, 0, 2, nullptr, nullptr, 1, 1, nullptr);
    CVerticalSwitch sw(CRect(), nullptr, 0, 2, 1, 2, nullptr);
    CTextLabel label{CRect()};
    struct Case {
        const CView* view;
        const char* own;
        const char* base;
        const char* other;
    } cases[] = {
        {&frame, "CFrame", "CViewContainer", "CControl"},
        {&knob, "CAnimKnob", "CControl", "CKickButton"},
        {&kick, "CKickButton", "CControl", "CAnimKnob"},
        {&movie, "CMovieBitmap", "CControl", "CViewContainer"},
        {&digit, "CSpecialDigit", "CControl", "CMovieBitmap"},
        {&sw, "CVerticalSwitch", "CControl", "CAnimKnob"},
        {&label, "CTextLabel", "CControl", "CFrame"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.view->isTypeOf(c.own)) << c.own;
        EXPECT_TRUE(c.view->isTypeOf(c.base)) << c.own;
        EXPECT_TRUE(c.view->isTypeOf("CView")) << c.own;
        EXPECT_FALSE(c.view->isTypeOf(c.other)) << c.own;
        // A null name matches no class.
        EXPECT_FALSE(c.view->isTypeOf(nullptr)) << c.own;
        if (c.view != &frame) {
            CView* copy = c.view->newCopy();
            EXPECT_TRUE(copy->isTypeOf(c.own)) << c.own;  // newCopy keeps the class
            copy->forget();
        }
    }
}
