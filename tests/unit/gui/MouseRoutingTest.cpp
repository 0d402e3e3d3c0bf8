/*
 * Checks how a frame routes mouse and wheel events down through nested containers to leaf views.
 * Each point arrives in the coordinates of the receiving view's container. The view that takes a
 * press keeps the moves and the release. Presses and wheel turns a view leaves unhandled fall
 * through to the views beneath it. A view removed by its own handler is destroyed only after that
 * handler returns. ProbeView logs every call with the point it received, and the fixture's three
 * levels of nesting let each logged point be worked out by hand.
 */
#include <gtest/gtest.h>

#include "GuiTestSupport.h"

namespace {

// Records the mouse calls it receives, with the point as handed over.
class ProbeView : public CView {
public:
    // downResult decides both what a press returns and whether a wheel turn counts as taken, so
    // one probe can be made to let either kind of event fall through.
    ProbeView(const CRect& r, std::vector<std::string>* log, const char* name,
              CMouseEventResult downResult = kMouseEventHandled)
        : CView(r), log(log), name(name), downResult(downResult) {}

    CMouseEventResult onMouseDown(CPoint& where, const int&) override {
        record("down", where);
        return downResult;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const int&) override {
        record("moved", where);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, const int&) override {
        record("up", where);
        return kMouseEventHandled;
    }
    // Returns true only for probes built with kMouseEventHandled; every other result leaves the
    // wheel turn for the views beneath.
    bool onWheel(const CPoint& where, float, const int&) override {
        record("wheel", where);
        return downResult == kMouseEventHandled;
    }

private:
    void record(const char* what, const CPoint& p) {
        // Entries look like "knob down 15,12", which the tests compare against whole expected logs
        // in order.
        log->push_back(name + " " + what + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }

    std::vector<std::string>* log;
    std::string name;
    CMouseEventResult downResult;
};

using Log = std::vector<std::string>;

// frame (0,0,400,300) > module at (100,50,300,250) > panel at (20,20,180,180) > controls.
class MouseRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests keep these raw pointers to reach the containers but never delete the views
        // they add.
        module = new CViewContainer(CRect(100, 50, 300, 250), &frame);
        panel = new CViewContainer(CRect(20, 20, 180, 180), &frame);
        frame.addView(module);
        module->addView(panel);
    }

    CFrame frame{CRect(0, 0, 400, 300), nullptr, nullptr};
    CViewContainer* module = nullptr;
    CViewContainer* panel = nullptr;
    Log log;
};

}  // namespace

TEST_F(MouseRoutingTest, NestedControlGetsLocalPointsAndKeepsTheDrag) {
    auto* knob = new ProbeView(CRect(10, 10, 40, 40), &log, "knob");
    auto* other = new ProbeView(CRect(50, 10, 80, 40), &log, "other");
    panel->addView(knob);
    panel->addView(other);

    // Frame point (135,82) minus the module origin (100,50) and the panel origin (20,20) gives
    // (15,12), which lies inside knob's 10..40 box.
    CPoint p(100 + 20 + 15, 50 + 20 + 12);
    EXPECT_EQ(frame.onMouseDown(p, kLButton), kMouseEventHandled);
    // Moves follow the view that took the press, even over another view or outside.
    CPoint over(100 + 20 + 60, 50 + 20 + 20);
    frame.onMouseMoved(over, kLButton);
    // In panel terms this is (270,220), outside every view, but it still goes to knob during the
    // drag.
    CPoint outside(390, 290);
    frame.onMouseMoved(outside, kLButton);
    // A move with no button held goes by position (hover), yet the release still reaches
    // the view that took the press.
    frame.onMouseMoved(over, 0);
    frame.onMouseUp(outside, kLButton);
    frame.onMouseMoved(over, kLButton);  // after the release: by position again
    EXPECT_EQ(log, (Log{"knob down 15,12", "knob moved 60,20", "knob moved 270,220",
                        "other moved 60,20", "knob up 270,220", "other moved 60,20"}));
    // Once the release has been delivered, the frame no longer remembers a press target.
    EXPECT_EQ(frame.getMouseDownView(), nullptr);
}

// Views added later sit on top and are tried first: jack, then light, then below, all at panel
// point (5,5). Both kMouseEventNotImplemented and kMouseEventNotHandled pass the press on to the
// next view down.
TEST_F(MouseRoutingTest, UnhandledPressFallsThroughToTheViewUnderneath) {
    auto* below = new ProbeView(CRect(0, 0, 100, 100), &log, "below");
    auto* light = new ProbeView(CRect(0, 0, 50, 50), &log, "light", kMouseEventNotImplemented);
    auto* jack = new ProbeView(CRect(0, 0, 50, 50), &log, "jack", kMouseEventNotHandled);
    panel->addView(below);
    panel->addView(light);
    panel->addView(jack);

    CPoint p(100 + 20 + 5, 50 + 20 + 5);
    EXPECT_EQ(frame.onMouseDown(p, kLButton), kMouseEventHandled);
    EXPECT_EQ(panel->getMouseDownView(), below);
    CPoint q(100 + 20 + 6, 50 + 20 + 6);
    frame.onMouseMoved(q, kLButton);
    EXPECT_EQ(log, (Log{"jack down 5,5", "light down 5,5", "below down 5,5", "below moved 6,6"}));

    // Nothing takes it: not handled all the way up, and no drag is remembered.
    log.clear();
    // With the only accepting view disabled, the press goes through the two refusing views and
    // then runs out of candidates.
    below->setMouseEnabled(false);
    EXPECT_EQ(frame.onMouseDown(p, kLButton), kMouseEventNotHandled);
    EXPECT_EQ(panel->getMouseDownView(), nullptr);
    EXPECT_EQ(frame.getMouseDownView(), nullptr);
    EXPECT_EQ(log, (Log{"jack down 5,5", "light down 5,5"}));
}

// v lies at the panel origin, so its mouseable area (0,0,10,10) covers panel points 0..10, and
// frame point (170,120) maps to (50,50), outside that area.
TEST_F(MouseRoutingTest, MouseableAreaVisibilityAndDontNeedMoves) {
    auto* v = new ProbeView(CRect(0, 0, 100, 100), &log, "v",
                            kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    panel->addView(v);
    v->setMouseableArea(CRect(0, 0, 10, 10));

    CPoint outsideArea(100 + 20 + 50, 50 + 20 + 50);
    EXPECT_EQ(frame.onMouseDown(outsideArea, kLButton), kMouseEventNotHandled);
    CPoint inside(100 + 20 + 5, 50 + 20 + 5);
    EXPECT_EQ(frame.onMouseDown(inside, kLButton),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    // A press answered with kMouseDownEventHandledButDontNeedMovedOrUpEvents leaves no press
    // target, so the release is unhandled and never logged.
    EXPECT_EQ(frame.onMouseUp(inside, kLButton), kMouseEventNotHandled);  // no up wanted
    v->setVisible(false);
    EXPECT_EQ(frame.onMouseDown(inside, kLButton), kMouseEventNotHandled);
    EXPECT_EQ(log, (Log{"v down 5,5"}));
}

// Frame (200,150) maps to panel point (80,80). That point lies outside cable's 10x10 box and
// inside under, so only the forced mouse view explains why cable gets both calls.
TEST_F(MouseRoutingTest, FrameMouseViewGetsMovesAndUpsInItsParentCoordinates) {
    auto* cable = new ProbeView(CRect(0, 0, 10, 10), &log, "cable");
    auto* under = new ProbeView(CRect(0, 0, 160, 160), &log, "under");
    panel->addView(under);
    panel->addView(cable);
    frame.setMouseView(cable);

    CPoint p(200, 150);
    frame.onMouseMoved(p, kLButton);
    frame.onMouseUp(p, kLButton);
    frame.setMouseView(nullptr);
    // With the mouse view cleared, a hover is routed by position and reaches under.
    frame.onMouseMoved(p, 0);
    EXPECT_EQ(log, (Log{"cable moved 80,80", "cable up 80,80", "under moved 80,80"}));
}

TEST_F(MouseRoutingTest, WheelGoesToTheViewUnderThePointer) {
    auto* below = new ProbeView(CRect(0, 0, 100, 100), &log, "below");
    auto* above = new ProbeView(CRect(0, 0, 50, 50), &log, "above", kMouseEventNotHandled);
    panel->addView(below);
    panel->addView(above);
    // Frame (125,75) maps to panel (5,5). The top probe, above, declines the turn, and below takes
    // it, so the call returns true.
    EXPECT_TRUE(frame.onWheel(CPoint(125, 75), 1.f, 0));
    // Frame (5,5) lies outside the module, so no probe is reached and nothing is logged.
    EXPECT_FALSE(frame.onWheel(CPoint(5, 5), 1.f, 0));
    EXPECT_EQ(log, (Log{"above wheel 5,5", "below wheel 5,5"}));
}

namespace {

// Removes itself from its container while handling a press, then still uses its members.
class SelfRemovingView : public CView {
public:
    SelfRemovingView(const CRect& r, bool* handlerRunning, bool* diedInsideHandler)
        : CView(r), running(handlerRunning), diedInside(diedInsideHandler) {}
    // Records whether the press handler was still running when the destructor ran.
    ~SelfRemovingView() override { *diedInside = *running; }

    CMouseEventResult onMouseDown(CPoint&, const int&) override {
        *running = true;
        // Removing the view from the panel inside its own press handler; the test requires the
        // routing code to keep the view alive across this call.
        static_cast<CViewContainer*>(getParentView())->removeView(this);
        // This touches a member after the removal, so it would read freed memory if the view had
        // already been destroyed.
        presses++;  // must still be alive here
        *running = false;
        return kMouseEventHandled;
    }

private:
    bool* running;
    bool* diedInside;
    int presses = 0;
};

}  // namespace

TEST_F(MouseRoutingTest, ViewRemovedByItsOwnHandlerLivesUntilTheHandlerReturns) {
    bool running = false;
    // Starts true so the check below fails unless the destructor really ran, and ran with running
    // already false.
    bool diedInside = true;
    panel->addView(new SelfRemovingView(CRect(0, 0, 10, 10), &running, &diedInside));
    CPoint p(125, 75);
    EXPECT_EQ(frame.onMouseDown(p, kLButton), kMouseEventHandled);
    EXPECT_FALSE(diedInside);
    EXPECT_EQ(panel->getNbViews(), 0);
    // The panel no longer records the removed view as its press target.
    EXPECT_EQ(panel->getMouseDownView(), nullptr);
    // The release has no view left to go to and must not reach the destroyed one.
    frame.onMouseUp(p, kLButton);  // nothing left to receive it
}
