/*
 * Drives timers by handing frame.idle the current time in milliseconds rather than using a real
 * clock, and checks which idle calls make a timer fire. A timer fires when at least one period has
 * passed since the last fire (or since the first idle it saw), at most once per idle. The tests
 * also cover callbacks that stop or delete their own timer, the refusal of bad periods and of a
 * missing frame, and timers that outlive their frame.
 */
#include <gtest/gtest.h>

#include <memory>

#include "GuiTestSupport.h"

TEST(TimerTest, FiresOncePerPeriodAsIdleSteps) {
    CFrame frame(CRect(0, 0, 10, 10), nullptr, nullptr);
    std::vector<int64_t> fired;
    int64_t now = 0;
    CVSTGUITimer timer(&frame, 50, [&](CVSTGUITimer*) { fired.push_back(now); });
    frame.idle(now = 1000);
    ASSERT_TRUE(timer.start());
    EXPECT_TRUE(timer.isRunning());
    // Period 50 from 1000: 1050 and 1100 fire, 1300 fires once although several periods were
    // missed, so the next one is due at 1350 and 1349 does not fire.
    for (int64_t t : {1049, 1050, 1099, 1100, 1300, 1349, 1350}) frame.idle(now = t);
    // A late idle fires once, not in a burst, and the cadence restarts from it.
    EXPECT_EQ(fired, (std::vector<int64_t>{1050, 1100, 1300, 1350}));

    timer.stop();
    frame.idle(now = 2000);
    EXPECT_EQ(fired.size(), 4u);
}

// With no idle before start, counting begins at the first idle, so firing needs 123456 + 5000.
TEST(TimerTest, StartedBeforeTheFirstIdleCountsFromIt) {
    CFrame frame(CRect(0, 0, 10, 10), nullptr, nullptr);
    int fires = 0;
    CVSTGUITimer timer(&frame, 5000, [&](CVSTGUITimer*) { ++fires; });
    ASSERT_TRUE(timer.start());
    frame.idle(123456);
    frame.idle(123456 + 4999);
    EXPECT_EQ(fires, 0);
    frame.idle(123456 + 5000);
    EXPECT_EQ(fires, 1);
}

TEST(TimerTest, CallbacksMayStopOrDeleteTimers) {
    CFrame frame(CRect(0, 0, 10, 10), nullptr, nullptr);
    frame.idle(0);
    std::vector<std::string> log;
    auto* doomed = new CVSTGUITimer(&frame, 10, nullptr);
    // The callback deletes its own timer; the frame has to survive that while it is still
    // iterating its timers.
    doomed->setCallback([&](CVSTGUITimer* self) {
        log.push_back("doomed");
        self->forget();  // deletes itself from inside its own callback
    });
    CVSTGUITimer once(&frame, 10, [&](CVSTGUITimer* self) {
        log.push_back("once");
        self->stop();
    });
    doomed->start();
    once.start();
    frame.idle(10);
    frame.idle(20);
    frame.idle(30);
    // Each timer fires exactly once over three idles, and they fire in the order they were
    // started.
    EXPECT_EQ(log, (std::vector<std::string>{"doomed", "once"}));
}

TEST(TimerTest, BadPeriodsAndAGoneFrameAreRefused) {
    auto frame = std::make_unique<CFrame>(CRect(0, 0, 10, 10), nullptr, nullptr);
    CVSTGUITimer zero(frame.get(), 0, [](CVSTGUITimer*) {});
    // A zero period is refused, and so is a negative one below, while a positive period makes
    // start succeed.
    EXPECT_FALSE(zero.start());
    EXPECT_FALSE(zero.isRunning());
    EXPECT_FALSE(zero.setPeriod(-5));
    EXPECT_TRUE(zero.setPeriod(20));
    EXPECT_TRUE(zero.start());

    CVSTGUITimer orphan(nullptr, 10, [](CVSTGUITimer*) {});
    EXPECT_FALSE(orphan.start());

    // Destroying the frame detaches its timers, which afterwards report no frame and refuse to
    // start.
    frame.reset();  // timers outlive their frame without harm
    EXPECT_EQ(zero.getFrame(), nullptr);
    EXPECT_FALSE(zero.isRunning());
    EXPECT_FALSE(zero.start());
}
