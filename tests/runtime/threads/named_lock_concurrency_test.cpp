#include "platform/object_file.h"
#include "platform/process.h"
#include "runtime/threads/kernel_objects.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace me {
namespace {

// One lock object shared by threads: the file lock belongs to the open file, so only the
// object's own gate keeps a second thread out while the first holds it.
TEST(NamedLockThreads, OneObjectExcludesItsOwnThreads) {
    NamedLock lock;
    ASSERT_TRUE(lock.create("test-threads-" + std::to_string(platform::processId())));
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    int counter = 0; // guarded by the lock alone
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                const ScopedLock held = lock.tryLock(-1);
                ASSERT_TRUE(held.ownsLock());
                if (inside.fetch_add(1) != 0)
                    overlaps.fetch_add(1);
                ++counter;
                inside.fetch_sub(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, 2 * kRounds);
}

TEST(NamedLockThreads, WaitingThreadTimesOutWhileAnotherHolds) {
    NamedLock lock;
    ASSERT_TRUE(lock.create("test-threads-timeout-" + std::to_string(platform::processId())));
    ScopedLock held = lock.tryLock(0);
    ASSERT_TRUE(held.ownsLock());
    bool taken = true;
    std::thread other([&] { taken = lock.tryLock(30).ownsLock(); });
    other.join();
    EXPECT_FALSE(taken);
    held.release();
    std::thread after([&] { taken = lock.tryLock(0).ownsLock(); });
    after.join();
    EXPECT_TRUE(taken);
}

// A process or module copy that starts sweeps the folder of files nobody holds, an idle lock's
// among them: the holders open it again by name, and no thread's claim fails meanwhile.
TEST(NamedLockThreads, AnIdleLockRemovedUnderItsThreadsIsTakenAgain) {
    const std::string name = "test-threads-swept-" + std::to_string(platform::processId());
    NamedLock lock;
    ASSERT_TRUE(lock.create(name));
    const std::string path = platform::objectFolder() + "/" + name;
    std::atomic<bool> running{true};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 400; ++i)
                if (!lock.tryLock(5000).ownsLock())
                    ++refused;
        });
    // Sweeps as starting copies do, one after another, while the threads claim the lock.
    std::thread sweeper([&] {
        while (running) {
            std::remove(path.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    running = false;
    sweeper.join();
    EXPECT_EQ(refused.load(), 0);
}

} // namespace
} // namespace me
