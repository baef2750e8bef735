#include "runtime/trace/traced_call.h"

#include "platform/process_info.h"
#include "runtime/errors/crash_report.h"
#include "runtime/threads/worker_body.h"
#include "runtime/threads/worker_thread.h"
#include "runtime/trace/thread_trace.h"

#include <atomic>
#include <thread>

namespace me {

void detail::runTraced(CallContext* context, TaskThunk thunk, void* task) noexcept {
    ThreadTraceBufferGuard registration;
    try {
        registration = ThreadTraceRegistry::registerThread(context);
    } catch (...) {
        // No memory for a trace of its own: the work still runs, in the thread's current one.
    }
    ThreadTraceBuffer& buffer = currentThreadTraceBuffer();
    try {
        thunk(task);
    } catch (...) {
        reportCurrentException();
    }
    if (!buffer.errors().isClear()) {
        try {
            handOffThreadErrors(context, buffer.errors());
        } catch (...) {
            // The report could not be made; the error stays in the released buffer.
        }
    }
}

void runOnNewThread(const std::string& name, std::function<void()> task) {
    ThreadTraceBuffer& parent = currentThreadTraceBuffer();
    const std::uint64_t parentId = cachedThreadId();
    std::thread worker([&]() noexcept {
        runAdoptingWorker(parent, parentId, name, task, WorkerLogTexts::joined());
    });
    worker.join();
}

namespace {

std::atomic<ThreadErrorHandler> gThreadErrorHandler{nullptr};

} // namespace

ThreadErrorHandler setThreadErrorHandler(ThreadErrorHandler handler) {
    return gThreadErrorHandler.exchange(handler, std::memory_order_acq_rel);
}

void handOffThreadErrors(CallContext* context, ErrorContext& errors) {
    if (ThreadErrorHandler handler = gThreadErrorHandler.load(std::memory_order_acquire))
        handler(context, errors);
}

} // namespace me
