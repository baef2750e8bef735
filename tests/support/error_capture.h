#pragma once

// Errors as tests see them: the calling thread's pending error, and the errors that traced host
// calls hand over at their end (what the trace reporter receives).

#include "platform/lock.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_tag.h"
#include "runtime/trace/traced_call.h"

#include <string>
#include <utility>
#include <vector>

namespace me::test {

// The calling thread's pending error code; 0 when its error context is clear.
inline std::uint32_t pendingErrorCode() {
    return currentErrorContext().top().code;
}

inline void clearPendingError() {
    currentErrorContext().clear();
}

struct HandedOffError {
    CallContext* context;
    std::uint32_t code;
    ModuleId module;
    std::string tag; // of the scope that reported it
    std::string text;
    // The tags of the scopes the call entered, in order.
    std::vector<std::string> scopes;
    // Whether the buffer of the call was still registered when it handed the error over.
    bool registered;
};

// Takes the place of the trace reporter while it lives.
class HandedOffErrors {
public:
    HandedOffErrors() : previous_(setThreadErrorHandler(&record)) {
        ScopedLock guard = lock().lock();
        errors().clear();
    }
    ~HandedOffErrors() { setThreadErrorHandler(previous_); }
    HandedOffErrors(const HandedOffErrors&) = delete;
    HandedOffErrors& operator=(const HandedOffErrors&) = delete;

    // What was handed over since the last take, oldest first.
    std::vector<HandedOffError> take() {
        ScopedLock guard = lock().lock();
        return std::exchange(errors(), {});
    }
    std::vector<std::uint32_t> takeCodes() {
        std::vector<std::uint32_t> codes;
        for (const HandedOffError& error : take())
            codes.push_back(error.code);
        return codes;
    }

private:
    static Mutex& lock() {
        static Mutex mutex;
        return mutex;
    }
    static std::vector<HandedOffError>& errors() {
        static std::vector<HandedOffError> list;
        return list;
    }
    static void record(CallContext* context, ErrorContext& handed) {
        const ErrorRecord& top = handed.top();
        HandedOffError error{context,  top.code, top.module, traceTagText(top.tag),
                             top.text, {},       false};
        std::vector<std::string> newestFirst;
        handed.owner().forEachEntry([&](const TraceEntry& entry) {
            if (entry.kind() == TraceEntryKind::kEnter)
                newestFirst.push_back(traceTagText(entry.event().tag()));
            return true;
        });
        error.scopes.assign(newestFirst.rbegin(), newestFirst.rend());
        {
            ScopedLock held;
            error.registered =
                ThreadTraceRegistry::instance().snapshot(held).count(&handed.owner()) != 0;
        }
        ScopedLock guard = lock().lock();
        errors().push_back(std::move(error));
    }

    ThreadErrorHandler previous_;
};

} // namespace me::test
