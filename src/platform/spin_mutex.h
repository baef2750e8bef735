#pragma once

#include "platform/lock.h"

#include <atomic>
#include <thread>

namespace me {

// A Mutex-like lock that spins: 21 tries in a row, then tries with a yield between them.
// Not re-entrant. For locks held only for a few instructions.
class SpinMutex final : public Lockable {
public:
    ScopedLock lock() {
        for (int attempt = 0; !tryTake(); ++attempt) {
            if (attempt >= kSpinsBeforeYield)
                std::this_thread::yield();
        }
        return ScopedLock(this);
    }
    void unlock() override { held_.exchange(false, std::memory_order_release); }

private:
    static constexpr int kSpinsBeforeYield = 21;

    bool tryTake() {
        bool expected = false;
        return held_.compare_exchange_weak(expected, true, std::memory_order_acquire,
                                           std::memory_order_relaxed);
    }

    std::atomic<bool> held_{false};
};

} // namespace me
