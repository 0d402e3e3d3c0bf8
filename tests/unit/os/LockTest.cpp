/*
 * Tests RecursiveLock: it re-enters on its own thread, excludes other threads while held, and
 * serialises increments made under ScopedLock.
 */
#include "platform/os/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The attempt runs on a separate thread, because tryLock from the owner always re-enters. The lock
// is released again if taken, leaving its state unchanged.
bool tryFromOtherThread(os::RecursiveLock& lock) {
    bool taken = false;
    std::thread([&] {
        taken = lock.tryLock();
        if (taken) lock.unlock();
    }).join();
    return taken;
}

TEST(RecursiveLock, ReentersOnItsThreadAndExcludesOthers) {
    os::RecursiveLock lock;
    {
        os::ScopedLock outer(lock);
        os::ScopedLock inner(lock);
        EXPECT_TRUE(lock.tryLock());
        lock.unlock();
        EXPECT_FALSE(tryFromOtherThread(lock));
    }
    // Released only once every nested hold has ended.
    EXPECT_TRUE(tryFromOtherThread(lock));
}

TEST(RecursiveLock, SerialisesWriters) {
    os::RecursiveLock lock;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 200000; ++i) {
            os::ScopedLock hold(lock);
            // This is a separate read and write. Without the lock, the two threads could lose
            // updates and end below 400000.
            counter = counter + 1;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 400000);
}

}  // namespace
