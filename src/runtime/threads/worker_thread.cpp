#include "runtime/threads/worker_thread.h"

#include "messages/trace.h"
#include "platform/never_destroyed.h"
#include "platform/process_info.h"
#include "runtime/errors/crash_report.h"
#include "runtime/text/localized_text.h"
#include "runtime/threads/thread_name.h"
#include "runtime/threads/worker_body.h"
#include "runtime/trace/log.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/trace/traced_call.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace me {
namespace {

void logWorker(const StoredMessage& text, const std::string& name, std::uint64_t parentId) {
    logText(0, LocalizedText(text).argString('n', name).setFormatMode(1).argHex64('p', parentId));
}

// Where a timed worker leaves its trace for the caller: taken by the caller when the worker
// ends in time, freed by the worker when the caller stopped waiting.
struct TraceHandoff {
    std::mutex lock;
    bool abandoned = false;
    std::unique_ptr<ThreadTraceBuffer> trace;
};

// Sets the promise's value when the body ends, however it ends.
class Fulfil {
public:
    explicit Fulfil(std::promise<std::int32_t>& promise) : promise_(promise) {}
    ~Fulfil() { now(); }
    void now() noexcept {
        if (done_)
            return;
        done_ = true;
        try {
            promise_.set_value(0);
        } catch (...) {
        }
    }

private:
    std::promise<std::int32_t>& promise_;
    bool done_ = false;
};

std::atomic<ThreadCreationHook> gThreadCreationHook{nullptr};
thread_local bool tDetachedWorker = false;

// A failure to create or detach the thread reaches the caller as the standard thread error; the
// body, and with it the promise, is then destroyed, so the caller's future holds a broken
// promise.
// The detached workers still running. A worker leaves only when the thread has ended, the
// notification coming from the runtime's thread-exit handling after all of the library's code
// on it has run, so that the library can be unloaded once the count is 0 (global teardown
// waits for that before the host may unload). Never destroyed, and in static storage: a
// worker's exit may notify after the library's statics are gone at process exit.
struct DetachedWorkers {
    std::mutex lock;
    std::condition_variable ended;
    std::int64_t running = 0;
};

DetachedWorkers& detachedWorkers() {
    static NeverDestroyed<DetachedWorkers> workers;
    return *workers;
}

template <typename Body>
void startDetachedThread(Body&& body) {
    if (ThreadCreationHook hook = gThreadCreationHook.load(std::memory_order_acquire))
        hook();
    DetachedWorkers& workers = detachedWorkers();
    {
        const std::lock_guard<std::mutex> held(workers.lock);
        ++workers.running;
    }
    try {
        std::thread([body = std::forward<Body>(body), &workers]() mutable noexcept {
            tDetachedWorker = true;
            body();
            std::unique_lock<std::mutex> held(workers.lock);
            --workers.running;
            std::notify_all_at_thread_exit(workers.ended, std::move(held));
        }).detach();
    } catch (...) {
        const std::lock_guard<std::mutex> held(workers.lock);
        --workers.running;
        throw;
    }
}

} // namespace

ThreadCreationHook setThreadCreationHook(ThreadCreationHook hook) {
    return gThreadCreationHook.exchange(hook, std::memory_order_acq_rel);
}

WorkerLogTexts WorkerLogTexts::joined() {
    return {msg::kWorkerStart, msg::kWorkerEnd};
}

WorkerLogTexts WorkerLogTexts::timed() {
    return {msg::kTimedWorkerStart, msg::kTimedWorkerEnd};
}

bool onDetachedWorker() {
    return tDetachedWorker;
}

bool waitForDetachedWorkers(std::chrono::milliseconds limit) {
    DetachedWorkers& workers = detachedWorkers();
    std::unique_lock<std::mutex> held(workers.lock);
    return workers.ended.wait_for(held, limit, [&] { return workers.running == 0; });
}

void setThreadName(const char* name) {
    platform::setCurrentThreadName(name != nullptr ? name : "");
}

bool invokeTask(const std::function<void()>& task) noexcept {
    try {
        task();
        return true;
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

void runAdoptingWorker(ThreadTraceBuffer& trace, std::uint64_t parentId, const std::string& name,
                       const std::function<void()>& task, WorkerLogTexts texts) noexcept {
    try {
        ThreadTraceBufferGuard adopted = adoptParentTraceBuffer(trace);
        try {
            TraceScope scope("Thrd");
            scope.addUInt64("Pa", parentId, kHex).addText("TN", name);
            setThreadName(name.c_str());
            if (isLogEnabled(0))
                logWorker(texts.start, name, parentId);
            invokeTask(task);
            if (isLogEnabled(0))
                logWorker(texts.end, name, parentId);
        } catch (...) {
            reportCurrentException();
        }
    } catch (...) {
        // The trace could not be adopted (out of memory): there is nothing to report into.
    }
}

bool WorkerThread::runWithTimeout(const std::string& name, std::function<void()> task,
                                  std::int64_t timeoutMs, std::future<std::int32_t>& future) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::uint64_t parentId = cachedThreadId();
    auto handoff = std::make_shared<TraceHandoff>();
    std::promise<std::int32_t> promise;
    future = promise.get_future();
    startDetachedThread([handoff, promise = std::move(promise), name, task = std::move(task),
                         parentId]() mutable noexcept {
        Fulfil fulfil(promise);
        try {
            // A trace of its own, with no call context of its caller's: after a time-out
            // the caller's call may be over.
            auto own = std::make_unique<ThreadTraceBuffer>(internalCallContext());
            runAdoptingWorker(*own, parentId, name, task, WorkerLogTexts::timed());
            {
                std::lock_guard<std::mutex> held(handoff->lock);
                if (!handoff->abandoned) {
                    handoff->trace = std::move(own);
                    return;
                }
            }
            // The caller has moved on: an error left here goes to the reporter, as a detached
            // worker's does, instead of vanishing with this trace.
            if (!own->errors().isClear())
                handOffThreadErrors(own->context(), own->errors());
        } catch (...) {
        }
    });
    future.wait_until(deadline);
    std::unique_ptr<ThreadTraceBuffer> finished;
    {
        std::lock_guard<std::mutex> held(handoff->lock);
        handoff->abandoned = true;
        finished = std::move(handoff->trace);
    }
    if (!finished)
        return false;
    currentThreadTraceBuffer().takeOver(std::move(finished));
    return true;
}

bool WorkerThread::startDetached(const std::string& name, std::function<void()> task,
                                 std::future<std::int32_t>& future) {
    std::promise<std::int32_t> promise;
    future = promise.get_future();
    startDetachedThread(
        [promise = std::move(promise), name, task = std::move(task)]() mutable noexcept {
            Fulfil fulfil(promise);
            try {
                ThreadTraceBufferGuard registration =
                    ThreadTraceRegistry::registerThread(internalCallContext());
                ThreadTraceBuffer& buffer = *registration.buffer();
                try {
                    TraceScope scope("ThrN");
                    scope.addText("TN", name);
                    setThreadName(name.c_str());
                    if (isLogEnabled(0))
                        logText(0, LocalizedText(msg::kDetachedWorkerStart).argString('n', name));
                    invokeTask(task);
                    if (!buffer.errors().isClear())
                        handOffThreadErrors(buffer.context(), buffer.errors());
                    if (isLogEnabled(0))
                        logText(0, LocalizedText(msg::kDetachedWorkerEnd).argString('n', name));
                    fulfil.now();
                } catch (...) {
                    reportCurrentException();
                    if (!buffer.errors().isClear())
                        handOffThreadErrors(buffer.context(), buffer.errors());
                }
            } catch (...) {
            }
        });
    return future.valid();
}

} // namespace me
