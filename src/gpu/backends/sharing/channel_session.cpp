/*
 * Carries one participant's work from start to finish inside a module. After open and start, the
 * owner's worker goes through run, the task and close, which marks the participant done in the
 * channel and then signals the event; other sessions of the participant learn of it in poll. The
 * mutex guards the state, which begins as pending and becomes done or closed; closed is never
 * left. Both the worker and the polling thread may make that change, so each rechecks the state
 * under the lock.
 */
#include "gpu/backends/sharing/channel_session.h"

#include "gpu/backends/sharing/channel_task.h"
#include "gpu/backends/sharing/shared_memory_channel.h"
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_clock.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <chrono>

namespace me {
namespace {

// How often a waiting poll looks whether its session was cancelled.
constexpr long kCancelCheckMs = 100;

} // namespace

std::shared_ptr<ChannelSession> ChannelSession::create(SharedMemoryChannel& channel,
                                                       const ChannelSessionSpec& spec,
                                                       std::shared_ptr<ChannelTask> task) {
    return std::shared_ptr<ChannelSession>(new ChannelSession(channel, spec, std::move(task)));
}

// The channel is held by reference and must outlive the session, including a worker that still
// runs. The event name depends only on the participant id within the kPerModule scope, so sessions
// of one participant meet on the same event.
ChannelSession::ChannelSession(SharedMemoryChannel& channel, const ChannelSessionSpec& spec,
                               std::shared_ptr<ChannelTask> task)
    : channel_(channel), spec_(spec),
      eventName_(channel.options().objectName(static_cast<char>(spec.id), 'R', kPerModule)),
      task_(std::move(task)) {}

ChannelSession::Status ChannelSession::status() const {
    const std::lock_guard guard(mutex_);
    return {state_, closeCode_};
}

ChannelSession::Status ChannelSession::open() {
    if (!doneEvent_.create(eventName_, true)) {
        closeWithCode(kEventFailed);
        return status();
    }
    // Only status 2 makes this module the one that runs the work. Any value other than 0, 1 and 2
    // leaves the session pending, to wait for the event.
    switch (channel_.options().ownerStatus()) {
    case 0:
        closeWithCode(kOwnerUnknown);
        break;
    case 1:
        closeWithCode(kOwnerUnavailable);
        break;
    case 2: {
        const std::lock_guard guard(mutex_);
        mustRun_ = true;
        break;
    }
    default:
        break;
    }
    return status();
}

ChannelSession::Status ChannelSession::start() {
    std::unique_lock guard(mutex_);
    // The claim comes last in the condition, so it is not taken by a session that is closed, has
    // no task or need not run.
    if (mustRun_ && state_ == kPending && task_ && channel_.claimWork(spec_.id)) {
        snapshot_ = &SnapshotRegistry::instance().update(task_->tag());
        const std::string name = std::string("ChWork") + static_cast<char>(spec_.id);
        // The worker owns a share of the session (and so of the task): clients may end
        // while it still runs.
        std::shared_ptr<ChannelSession> self = shared_from_this();
        // closeWithCode locks the same mutex, which is not recursive, so a failed start would
        // deadlock if the lock were still held here.
        guard.unlock();
        const bool started = channel_.options().startThread(
            name, [self] { self->run(); }, worker_);
        workerStarted_ = started;
        if (!started)
            closeWithCode(kThreadFailed);
        guard.lock();
    }
    mustRun_ = false;
    return {state_, closeCode_};
}

void ChannelSession::run() {
    TraceScope scope("PlIn");
    scope.addChar("IM", static_cast<char>(spec_.id));
    {
        const std::lock_guard guard(mutex_);
        if (snapshot_)
            snapshot_->addInt64("Be", msSinceProcessStart());
    }
    channel_.setRunning(spec_.id);
    task_->run(*this);
    // Covers a task that returned without closing; after a task that did close, finished_ makes
    // this call do nothing.
    close();
}

bool ChannelSession::request(const BlobWriter& writer) {
    return channel_.writeBlock(writer, true);
}

void ChannelSession::close() {
    if (finished_.exchange(true))
        return;
    // Asked once, so that the state, the channel entry and the event all follow the same answer
    // even if the channel changes meanwhile.
    const bool ready = channel_.isReady();
    if (ready) {
        const std::lock_guard guard(mutex_);
        // A session that was closed earlier keeps its state and code.
        if (state_ == kPending)
            state_ = kDone;
    } else {
        closeWithCode(kChannelNotReady);
    }
    if (ready)
        channel_.setDone(spec_.id);
    {
        const std::lock_guard guard(mutex_);
        if (snapshot_)
            snapshot_->addInt64("En", msSinceProcessStart());
    }
    // Last: whoever sees the event may end what this worker still used.
    if (ready)
        doneEvent_.signal();
}

void ChannelSession::closeWithCode(std::int32_t code) {
    const std::lock_guard guard(mutex_);
    if (state_ == kClosed)
        return;
    state_ = kClosed;
    closeCode_ = code;
    // The snapshot is null unless this session claimed the work in start.
    if (snapshot_)
        snapshot_->addInt("St", code);
}

void ChannelSession::cancel() {
    cancelled_ = true;
}

// A pending result means that the time ran out, the wait was cancelled or noWait was set; the
// caller has to tell these apart.
ChannelSession::Status ChannelSession::poll(bool noWait) {
    const Status seen = status();
    if (seen.state != kPending)
        return seen;
    std::int32_t waitMs = 0;
    // With noWait or without an estimate the deadline is already reached, so the loop ends at its
    // first check and only the look at the event counts.
    if (!noWait && !channel_.estimateWait(spec_.id, waitMs))
        waitMs = 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    Clock::time_point nextTouch =
        Clock::now() + std::chrono::milliseconds(channel_.options().waitSliceMs);
    bool signalled = doneEvent_.wait(0);
    while (!signalled && !cancelled_) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        // The host call that polls stays visibly alive to the stall monitor.
        if (now >= nextTouch) {
            touchThreadTraceBuffer();
            nextTouch = now + std::chrono::milliseconds(channel_.options().waitSliceMs);
        }
        // Sleeps until the nearest of three moments, normally 100 ms ahead, so cancel and a close
        // without event are noticed soon. Rounding up matters near the deadline: 0.4 ms left
        // becomes a wait of 1 ms, where rounding down would give 0 and spin.
        const auto step =
            std::min({deadline, nextTouch, now + std::chrono::milliseconds(kCancelCheckMs)}) - now;
        signalled = doneEvent_.wait(
            static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(step).count()));
        // Work that ends in a failed channel closes the session without the event.
        if (const Status now = status(); now.state == kClosed)
            return now;
    }
    if (!signalled)
        return seen;
    // The event only says that the work ended; a close code set in the meantime wins over done.
    const std::lock_guard guard(mutex_);
    if (state_ == kPending)
        state_ = kDone;
    return {state_, closeCode_};
}

} // namespace me
