#include "runtime/trace/thread_trace.h"

#include "platform/process_info.h"
#include "runtime/trace/trace_clock.h"

#include <algorithm>
#include <new>
#include <pthread.h>

namespace me {

namespace detail {
[[gnu::tls_model("initial-exec")]] constinit thread_local ThreadTraceBuffer* currentBuffer =
    nullptr;
} // namespace detail

namespace {

std::atomic<CallContext*> gInternalContext{nullptr};

} // namespace

// The calling thread's list of buffers, newest last; the current buffer is the last one.
// Kept in thread-local storage of its own, reached through a plain thread-local pointer and
// destroyed by a thread-key destructor, so it is still there for code that traces from a C++
// thread_local destructor or an atexit handler. A thread that only makes traced calls holds no
// memory between them, so when it outlives an unloaded copy of the library it leaves nothing.
struct ThreadTraceLists {
    struct Link {
        ThreadTraceBuffer* buffer;
        bool owned;
    };

    std::vector<Link> links;
    // The event that stale snapshot updates of this thread receive; its fields are dropped.
    TraceEvent discard{1, traceTag("Skip"), TraceEventKind::kSnapshot, nullptr};

    static ThreadTraceLists& current();
    static void destroy(void* lists);

    void push(ThreadTraceBuffer* buffer, bool owned) {
        links.push_back({buffer, owned});
        detail::currentBuffer = buffer;
    }

    // Under the registry's lock: pops links up to and including `buffer`, freeing owned ones.
    void releaseUpTo(const ThreadTraceBuffer* buffer, std::set<ThreadTraceBuffer*>& registered) {
        while (!links.empty()) {
            const Link link = links.back();
            links.pop_back();
            if (link.owned) {
                registered.erase(link.buffer);
                delete link.buffer;
            }
            if (link.buffer == buffer)
                break;
        }
        if (links.empty())
            std::vector<Link>().swap(links);
        detail::currentBuffer = links.empty() ? nullptr : links.back().buffer;
    }
};

namespace {

constinit thread_local ThreadTraceLists* tLists = nullptr;
// Where tLists lives: no heap memory, so nothing of it outlives an unloaded library copy.
constexpr std::size_t kListsSize = sizeof(ThreadTraceLists);
alignas(ThreadTraceLists) constinit thread_local unsigned char tListsStorage[kListsSize];

// The thread key whose destructor frees a thread's lists when the thread ends. When this copy
// of the library is unloaded (or the process ends) the key goes first, so that threads still
// running afterwards never call a destructor whose code is gone, and the unloading thread's
// lists are freed with it. Made before every other object of the library that has a
// destructor, so it is destroyed after all of them.
class ThreadListsKey {
public:
    ThreadListsKey() { live_ = pthread_key_create(&key_, &ThreadTraceLists::destroy) == 0; }
    ~ThreadListsKey() {
        if (live_.exchange(false))
            pthread_key_delete(key_);
        if (tLists != nullptr)
            ThreadTraceLists::destroy(tLists);
    }
    ThreadListsKey(const ThreadListsKey&) = delete;
    ThreadListsKey& operator=(const ThreadListsKey&) = delete;

    void set(ThreadTraceLists* lists) {
        if (live_.load(std::memory_order_acquire))
            pthread_setspecific(key_, lists);
    }

private:
    pthread_key_t key_{};
    std::atomic<bool> live_{false};
};

[[gnu::init_priority(101)]] ThreadListsKey gListsKey;

} // namespace

ThreadTraceLists& ThreadTraceLists::current() {
    if (tLists == nullptr) {
        tLists = new (tListsStorage) ThreadTraceLists;
        gListsKey.set(tLists);
    }
    return *tLists;
}

void ThreadTraceLists::destroy(void* p) {
    auto* lists = static_cast<ThreadTraceLists*>(p);
    {
        ThreadTraceRegistry& registry = ThreadTraceRegistry::instance();
        ScopedLock held = registry.lock_.lock();
        lists->releaseUpTo(nullptr, registry.buffers_);
    }
    if (tLists == lists)
        tLists = nullptr;
    lists->~ThreadTraceLists();
}

ThreadTraceBuffer& detail::makeLazyBuffer() {
    ThreadTraceLists& lists = ThreadTraceLists::current();
    auto* buffer = new ThreadTraceBuffer(internalCallContext());
    lists.push(buffer, true);
    return *buffer;
}

TraceEvent& threadDiscardEvent() {
    return ThreadTraceLists::current().discard;
}

ThreadTraceBuffer::ThreadTraceBuffer(CallContext* context)
    : threadId_(cachedThreadId()), created_(msSinceProcessStart()), lastActivity_(created_),
      context_(context), errors_(*this) {}

ThreadTraceBuffer::~ThreadTraceBuffer() = default;

void ThreadTraceBuffer::touch() {
    stamp(msSinceProcessStart());
}

TraceEvent& ThreadTraceBuffer::pushErrorEvent(std::uint32_t tag) {
    return push(TraceEntryKind::kError, depth_, tag, TraceEventKind::kError).event();
}

void ThreadTraceBuffer::pushErrorDropped(TraceEvent& event) {
    entries_.emplace(TraceEntryKind::kErrorDropped, 0, event, false);
}

TraceEvent& ThreadTraceBuffer::pushExceptionPassing() {
    return push(TraceEntryKind::kExceptionPassing, depth_, traceTag("ExPH"),
                TraceEventKind::kExceptionPassing)
        .event();
}

TraceEvent& ThreadTraceBuffer::pushEvent(std::uint32_t tag, TraceEntryKind kind,
                                         std::int32_t depth) {
    const auto eventKind = static_cast<TraceEventKind>(static_cast<std::uint8_t>(kind));
    return push(kind, depth, tag, eventKind).event();
}

TraceEvent* ThreadTraceBuffer::findExceptionEvent(std::uint32_t tag) {
    TraceEntry* oldest = nullptr;
    entries_.forEachNewestFirst([&](TraceEntry& entry) {
        if (entry.kind() == TraceEntryKind::kExceptionPassing)
            oldest = &entry;
        return true;
    });
    if (oldest == nullptr)
        return nullptr;
    oldest->kind_.store(TraceEntryKind::kError, std::memory_order_relaxed);
    oldest->event().retag(TraceEventKind::kError, tag);
    return &oldest->event();
}

const TraceEvent* ThreadTraceBuffer::innermostOpenScope() const {
    std::vector<std::uint32_t> left;
    const TraceEvent* open = nullptr;
    forEachEntry([&](const TraceEntry& entry) {
        const std::uint32_t tag = entry.event().tag();
        if (entry.kind() == TraceEntryKind::kLeave) {
            left.push_back(tag);
        } else if (entry.kind() == TraceEntryKind::kEnter &&
                   std::find(left.begin(), left.end(), tag) == left.end()) {
            open = &entry.event();
            return false;
        }
        return true;
    });
    return open;
}

void ThreadTraceBuffer::takeOver(std::unique_ptr<ThreadTraceBuffer> worker) {
    std::vector<const TraceEntry*> steps;
    worker->forEachEntry([&](const TraceEntry& entry) {
        steps.push_back(&entry);
        return true;
    });
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const TraceEntry& step = **it;
        const bool nested = step.kind() == TraceEntryKind::kEnter ||
                            step.kind() == TraceEntryKind::kError ||
                            step.kind() == TraceEntryKind::kExceptionPassing;
        entries_.emplace(step.kind(), nested ? step.depth() + depth_ : 0, step.event(), false);
    }
    stamp(std::max(lastActivity(), worker->lastActivity()));
    errors_.takeOver(worker->errors());
    takenOver_.push_back(std::move(worker));
}

CallContext* currentThreadContext() {
    // A buffer made before the host layer set its internal context has none of its own.
    CallContext* context = currentThreadTraceBuffer().context();
    return context != nullptr ? context : internalCallContext();
}

void touchThreadTraceBuffer() {
    currentThreadTraceBuffer().touch();
}

void setInternalCallContext(CallContext* context) {
    gInternalContext.store(context, std::memory_order_release);
}

CallContext* internalCallContext() {
    return gInternalContext.load(std::memory_order_acquire);
}

ErrorContext& currentErrorContext() {
    return currentThreadTraceBuffer().errors();
}

void ThreadTraceBufferGuard::release() {
    if (ThreadTraceBuffer* buffer = std::exchange(buffer_, nullptr))
        ThreadTraceRegistry::releaseThread(buffer);
}

ThreadTraceBufferGuard adoptParentTraceBuffer(ThreadTraceBuffer& buffer) {
    ThreadTraceLists::current().push(&buffer, false);
    return ThreadTraceBufferGuard(&buffer);
}

ThreadTraceRegistry& ThreadTraceRegistry::instance() {
    // Detached workers and exit handlers may still trace at exit; with no call in flight its
    // set is empty.
    static NeverDestroyed<ThreadTraceRegistry> registry;
    return *registry;
}

ThreadTraceBufferGuard ThreadTraceRegistry::registerThread(CallContext* context) {
    ThreadTraceLists& lists = ThreadTraceLists::current();
    auto buffer = std::make_unique<ThreadTraceBuffer>(context);
    lists.push(buffer.get(), true);
    ThreadTraceBuffer* registered = buffer.release();
    ThreadTraceBufferGuard guard(registered);
    ThreadTraceRegistry& registry = instance();
    ScopedLock held = registry.lock_.lock();
    registry.buffers_.insert(registered);
    return guard;
}

void ThreadTraceRegistry::releaseThread(ThreadTraceBuffer* buffer) {
    ThreadTraceLists& lists = ThreadTraceLists::current();
    ThreadTraceRegistry& registry = instance();
    ScopedLock held = registry.lock_.lock();
    lists.releaseUpTo(buffer, registry.buffers_);
}

const std::set<ThreadTraceBuffer*>& ThreadTraceRegistry::snapshot(ScopedLock& lock) {
    lock = lock_.lock();
    return buffers_;
}

} // namespace me
