#pragma once

#include "gpu/backends/sharing/channel_participant.h"
#include "runtime/threads/kernel_objects.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace me {

class BlobWriter;
class ChannelTask;
class SharedMemoryChannel;
class TraceEvent;

// One participant of the shared-memory channel as one module sees it: the owner module runs
// its task on a worker thread (once per module and participant), the others wait for the done
// event it signals. Held by shared pointer: the worker keeps its session and task alive.
class ChannelSession : public std::enable_shared_from_this<ChannelSession> {
public:
    enum State : std::int32_t { kClosed = 0, kPending = 1, kDone = 2 };
    enum CloseCode : std::int32_t {
        kThreadFailed = 200,
        kOwnerUnknown = 201,
        kOwnerUnavailable = 202,
        kEventFailed = 204,
        kChannelNotReady = 205,
    };
    struct Status {
        std::int32_t state;
        std::int32_t closeCode;
        friend bool operator==(const Status&, const Status&) = default;
    };

    static std::shared_ptr<ChannelSession> create(SharedMemoryChannel& channel,
                                                  const ChannelSessionSpec& spec,
                                                  std::shared_ptr<ChannelTask> task);
    ChannelSession(const ChannelSession&) = delete;
    ChannelSession& operator=(const ChannelSession&) = delete;

    // Makes the done event and learns from the owner status whether this module runs the work.
    Status open();
    // Starts the work when this module must run it and no session of the module did.
    Status start();
    // The state; while pending, waits up to the estimated time for the done event (noWait:
    // only looks), in slices that keep the calling thread's trace fresh.
    Status poll(bool noWait);
    // Publishes the writer's bytes as its block, unseen by this module, so the module's own
    // users read it back like everybody else.
    bool request(const BlobWriter& writer);
    // Ends the work once: done in a ready channel, closed with 205 otherwise.
    void close();
    // Closes with the code unless closed already: the first code stays.
    void closeWithCode(std::int32_t code);
    // Stops every wait for the work.
    void cancel();

    const ChannelSessionSpec& spec() const { return spec_; }
    SharedMemoryChannel& channel() const { return channel_; }

private:
    ChannelSession(SharedMemoryChannel& channel, const ChannelSessionSpec& spec,
                   std::shared_ptr<ChannelTask> task);
    void run();
    Status status() const;

    SharedMemoryChannel& channel_;
    const ChannelSessionSpec spec_;
    const std::string eventName_;
    const std::shared_ptr<ChannelTask> task_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> workerStarted_{false};
    std::atomic<bool> finished_{false};

    mutable std::mutex mutex_; // state_, closeCode_, mustRun_ and the snapshot's fields
    std::int32_t state_ = kPending;
    std::int32_t closeCode_ = 0;
    bool mustRun_ = false;
    TraceEvent* snapshot_ = nullptr;
    std::future<std::int32_t> worker_;
    NamedEvent doneEvent_;
};

} // namespace me
