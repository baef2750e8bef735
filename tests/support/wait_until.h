#pragma once

// Bounded waits for what another thread or process does: a test that would hang fails with a
// message at its own line instead of running into the test driver's time-out.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace me::test {

// Far above any wait of a passing run, sanitizer builds included.
inline constexpr std::chrono::milliseconds kWaitLimit{30000};

// Looks at done() until it holds, yielding in between as the spins it replaces did; fails when
// the limit passes first.
[[nodiscard]] inline ::testing::AssertionResult
waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return ::testing::AssertionFailure()
                   << "still waiting after " << limit.count() << " ms";
        std::this_thread::yield();
    }
    return ::testing::AssertionSuccess();
}

// Waits on changed, with lock held, until done() holds; fails when the limit passes first.
template <typename Lock>
[[nodiscard]] ::testing::AssertionResult waitUntil(std::condition_variable& changed, Lock& lock,
                                                   const std::function<bool()>& done,
                                                   std::chrono::milliseconds limit = kWaitLimit) {
    if (changed.wait_for(lock, limit, done))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still waiting after " << limit.count() << " ms";
}

// Blocks until the future has its value (or exception); fails when the limit passes first.
template <typename Future>
[[nodiscard]] ::testing::AssertionResult
waitUntilReady(const Future& future, std::chrono::milliseconds limit = kWaitLimit) {
    if (future.wait_for(limit) == std::future_status::ready)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no result after " << limit.count() << " ms";
}

} // namespace me::test
