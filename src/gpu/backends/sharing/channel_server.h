#pragma once

#include "gpu/backends/sharing/channel_options.h"
#include "platform/lock.h"
#include "runtime/threads/kernel_objects.h"

#include <atomic>
#include <cstdint>

namespace me {

// The render lock that all processes of the user take turns on, with a shared counter of its
// acquisitions: a waiter that sees the counter move knows the holder is alive and waits on.
class ChannelServer {
public:
    explicit ChannelServer(const ChannelOptions& options);
    ChannelServer(const ChannelServer&) = delete;
    ChannelServer& operator=(const ChannelServer&) = delete;

    // Takes the render lock into `guard`; the guard stays empty (and error 12000 is reported)
    // when a whole wait passes without any acquisition.
    ScopedLock& requestLoop(ScopedLock& guard);

    // The counter's value; 0 without a counter.
    std::int32_t count() const;

private:
    std::atomic_ref<std::int32_t> counter() const;

    const long timeoutMs_;
    SharedSection counterSection_;
    bool hasCounter_ = false;
    std::atomic<std::int32_t> lastCount_{0};
    NamedLock renderLock_;
};

} // namespace me
