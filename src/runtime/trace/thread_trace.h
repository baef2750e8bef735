#pragma once

#include "platform/lock.h"
#include "platform/never_destroyed.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_event.h"
#include "runtime/values/chunked_list.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace me {

class CallContext;

enum class TraceEntryKind : std::uint8_t {
    kEnter = 0,            // a scope was entered; owns the scope's event
    kLeave = 1,            // the scope of this (enter entry's) event was left
    kError = 2,            // an error event; owns it
    kErrorDropped = 3,     // the error of this event was dropped or cleared
    kExceptionPassing = 4, // an exception passed a scope ("ExPH"); owns it
};

// One step of a thread's trace: its kind, the event it is about and the depth at which it
// was pushed. Owning entries are the ones that made their event; all events of a trace live
// as long as its buffer, so no step keeps an event alive on its own.
class TraceEntry {
public:
    TraceEntry(TraceEntryKind kind, std::int32_t depth, TraceEvent& event, bool owns)
        : event_(&event), depth_(depth), kind_(kind), owns_(owns) {}

    TraceEntryKind kind() const { return kind_.load(std::memory_order_relaxed); }
    std::int32_t depth() const { return depth_; }
    TraceEvent& event() const { return *event_; }
    bool owns() const { return owns_; }

private:
    friend class ThreadTraceBuffer;
    TraceEvent* event_;
    std::int32_t depth_;
    std::atomic<TraceEntryKind> kind_; // changes after publication (a crash report's retag)
    bool owns_;
};
static_assert(sizeof(TraceEntry) == 16);

// A thread's trace, error context, scope depth, call context and last-activity time. Written by
// one thread at a time (its creator, or a worker that adopted it while the creator waits);
// read by any thread through forEachEntry and lastActivity.
class ThreadTraceBuffer {
public:
    static constexpr int kEntryChunkLimit = 600;

    explicit ThreadTraceBuffer(CallContext* context);
    ~ThreadTraceBuffer();
    ThreadTraceBuffer(const ThreadTraceBuffer&) = delete;
    ThreadTraceBuffer& operator=(const ThreadTraceBuffer&) = delete;

    std::uint64_t threadId() const { return threadId_; }
    std::int64_t created() const { return created_; }
    std::int64_t lastActivity() const { return lastActivity_.load(std::memory_order_acquire); }
    void touch();
    CallContext* context() const { return context_; }
    ErrorContext& errors() { return errors_; }
    std::int32_t depth() const { return depth_; }

    // Writer only. Each pushes one entry (see TraceEntryKind).
    TraceEvent& beginEvent(std::uint32_t tag);
    void endEvent(TraceEvent& event);
    TraceEvent& pushErrorEvent(std::uint32_t tag);
    void pushErrorDropped(TraceEvent& event);
    TraceEvent& pushExceptionPassing();
    TraceEvent& pushEvent(std::uint32_t tag, TraceEntryKind kind, std::int32_t depth);
    // The oldest exception-passing entry of the trace, turned into an error entry whose event
    // has the given tag; null when there is none.
    TraceEvent* findExceptionEvent(std::uint32_t tag);
    // The newest enter entry whose tag no later leave entry carries; null when none.
    const TraceEvent* innermostOpenScope() const;
    // Appends the trace of a finished worker that ran in a buffer of its own, and takes its
    // error as a propagating pop would. The worker's buffer lives on inside this one.
    void takeOver(std::unique_ptr<ThreadTraceBuffer> worker);

    // Any thread: f(entry) for every published entry, newest first, until f returns false.
    template <class F>
    bool forEachEntry(F&& f) const {
        return entries_.forEachNewestFirst(std::forward<F>(f));
    }
    int entryChunkCount() const { return entries_.chunkCount(); }

private:
    TraceEntry& push(TraceEntryKind kind, std::int32_t depth, std::uint32_t tag,
                     TraceEventKind eventKind);
    void stamp(std::int64_t time) { lastActivity_.store(time, std::memory_order_release); }

    std::vector<std::unique_ptr<ThreadTraceBuffer>> takenOver_;
    std::uint64_t threadId_;
    std::int64_t created_;
    std::atomic<std::int64_t> lastActivity_;
    CallContext* context_;
    TraceFieldStore fields_;
    ChunkedList<TraceEvent, kEntryChunkLimit> events_;
    ChunkedList<TraceEntry, kEntryChunkLimit> entries_;
    ErrorContext errors_;
    std::int32_t depth_ = 0;
};

// The operations on every scope's path, inline.
inline TraceEntry& ThreadTraceBuffer::push(TraceEntryKind kind, std::int32_t depth,
                                           std::uint32_t tag, TraceEventKind eventKind) {
    TraceEvent& event = events_.emplace(0, tag, eventKind, &fields_);
    TraceEntry& entry = entries_.emplace(kind, depth, event, true);
    stamp(event.time());
    return entry;
}

inline TraceEvent& ThreadTraceBuffer::beginEvent(std::uint32_t tag) {
    TraceEvent& event = push(TraceEntryKind::kEnter, depth_, tag, TraceEventKind::kScope).event();
    ++depth_;
    return event;
}

inline void ThreadTraceBuffer::endEvent(TraceEvent& event) {
    entries_.emplace(TraceEntryKind::kLeave, 0, event, false);
    --depth_;
}

namespace detail {
// The calling thread's current buffer, or null before its first trace operation. A plain
// pointer, so nothing destroys it before the thread's last atexit handler or key destructor.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local ThreadTraceBuffer* currentBuffer;
ThreadTraceBuffer& makeLazyBuffer();
} // namespace detail

// The calling thread's current buffer; the first call on a thread makes its own buffer (not
// registered) for the internal call context.
inline ThreadTraceBuffer& currentThreadTraceBuffer() {
    if (ThreadTraceBuffer* buffer = detail::currentBuffer) [[likely]]
        return *buffer;
    return detail::makeLazyBuffer();
}
// The current buffer's call context, or the internal one when the buffer has none.
CallContext* currentThreadContext();
void touchThreadTraceBuffer();
// The calling thread's discard event (flag 1, "Skip", kind 5): fields added to it are dropped.
TraceEvent& threadDiscardEvent();

// The call context of buffers made outside a host call; set once by the host layer.
void setInternalCallContext(CallContext* context);
CallContext* internalCallContext();

// Releases its buffer's registration (or adoption) when destroyed.
class ThreadTraceBufferGuard {
public:
    ThreadTraceBufferGuard() = default;
    explicit ThreadTraceBufferGuard(ThreadTraceBuffer* buffer) : buffer_(buffer) {}
    ThreadTraceBufferGuard(ThreadTraceBufferGuard&& other) noexcept
        : buffer_(std::exchange(other.buffer_, nullptr)) {}
    ThreadTraceBufferGuard& operator=(ThreadTraceBufferGuard&& other) noexcept {
        ThreadTraceBufferGuard(std::move(other)).swap(*this);
        return *this;
    }
    ~ThreadTraceBufferGuard() { release(); }
    void swap(ThreadTraceBufferGuard& other) noexcept { std::swap(buffer_, other.buffer_); }

    ThreadTraceBuffer* buffer() const { return buffer_; }
    void release();

private:
    ThreadTraceBuffer* buffer_ = nullptr;
};

// Puts another thread's buffer first on the calling thread, not owned: the caller's trace and
// errors go into it until the guard is released.
ThreadTraceBufferGuard adoptParentTraceBuffer(ThreadTraceBuffer& buffer);

// The process-wide set of buffers of threads inside a traced call, ordered by address.
class ThreadTraceRegistry {
public:
    static ThreadTraceRegistry& instance();

    // A new buffer for the calling thread, first in its list, owned and registered.
    static ThreadTraceBufferGuard registerThread(CallContext* context);
    // Removes buffers from the front of the calling thread's list up to and including `buffer`
    // (the whole list when it is not there); owned ones leave the registry and are freed.
    static void releaseThread(ThreadTraceBuffer* buffer);

    // Takes the registry's lock into `lock`; hold it while walking the set.
    const std::set<ThreadTraceBuffer*>& snapshot(ScopedLock& lock);

private:
    friend struct ThreadTraceLists;
    friend class NeverDestroyed<ThreadTraceRegistry>;
    ThreadTraceRegistry() = default;

    Mutex lock_;
    std::set<ThreadTraceBuffer*> buffers_;
};

} // namespace me
