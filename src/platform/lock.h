#pragma once

#include <mutex>
#include <utility>

namespace me {

// Anything a ScopedLock can hold: a process-local Mutex or a cross-process NamedLock.
class Lockable {
public:
    virtual ~Lockable() = default;
    virtual void unlock() = 0;
};

// One word: the held lock, or null. Moved, never copied; unlocks once on release or destruction.
class [[nodiscard]] ScopedLock {
public:
    ScopedLock() = default;
    explicit ScopedLock(Lockable* held) : held_(held) {}
    ScopedLock(ScopedLock&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
    ScopedLock& operator=(ScopedLock&& other) noexcept {
        if (this != &other) {
            release();
            held_ = std::exchange(other.held_, nullptr);
        }
        return *this;
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    ~ScopedLock() { release(); }

    bool ownsLock() const { return held_ != nullptr; }
    void release() {
        if (Lockable* held = std::exchange(held_, nullptr))
            held->unlock();
    }
    // Forgets the held lock without unlocking it: the lock stays taken.
    void clear() { held_ = nullptr; }

private:
    Lockable* held_ = nullptr;
};

// The plug-in's lock: re-entrant, so the thread that holds it may take it again.
class Mutex final : public Lockable {
public:
    ScopedLock lock() {
        mutex_.lock();
        return ScopedLock(this);
    }
    void unlock() override { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

} // namespace me
