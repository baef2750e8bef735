/*
 * Checks that a ScopedLock unlocks its Lockable once however it ends, and that Mutex can be taken
 * again by its own thread while keeping others out.
 */
#include "platform/lock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace me {
namespace {

class CountingLock final : public Lockable {
public:
    void unlock() override { ++unlocks; }
    int unlocks = 0;
};

TEST(ScopedLock, UnlocksOnceWhenReleasedMovedOrDestroyed) {
    CountingLock lock;
    {
        ScopedLock a(&lock);
        ScopedLock b(std::move(a));
        EXPECT_FALSE(a.ownsLock());
        EXPECT_TRUE(b.ownsLock());
        // The second release must do nothing, nor may the destructors of a and b add an unlock.
        b.release();
        b.release();
    }
    EXPECT_EQ(lock.unlocks, 1);
    {
        // clear forgets the lock without unlocking, so the count stays 1.
        ScopedLock c(&lock);
        c.clear();
    }
    EXPECT_EQ(lock.unlocks, 1);
}

TEST(Mutex, IsReentrantAndExcludesOtherThreads) {
    Mutex mutex;
    ScopedLock outer = mutex.lock();
    ScopedLock inner = mutex.lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        ScopedLock held = mutex.lock();
        entered = true;
    });
    inner.release();
    EXPECT_FALSE(entered.load());
    outer.release();
    other.join();
    EXPECT_TRUE(entered.load());
}

} // namespace
} // namespace me
