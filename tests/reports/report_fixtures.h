/*
 * Lets tests see both ends of the reporting path: one helper raises an error on the calling
 * thread, and a listener records what the reporter then sends out. Calls may come from several
 * threads, so the listener appends under one mutex and its getters hand out copies. Context
 * pointers are stored as given and are not owned.
 */
#pragma once

#include "reports/trace_reporter.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <mutex>
#include <string>
#include <vector>

namespace me::test {

// A listener that keeps every call it gets.
class RecordingListener : public ReportListener {
public:
    struct Report {
        CallContext* context;
        std::int32_t reason;
        ReportRecord record;
    };
    struct Status {
        CallContext* context;
        StatusRecord status;
    };

    void onErrorReport(CallContext* context, const ReportRecord& report,
                       std::int32_t reason) override {
        const std::lock_guard lock(mutex_);
        reports_.push_back({context, reason, report});
    }
    void onRenderStatus(CallContext* context, const StatusRecord& status) override {
        const std::lock_guard lock(mutex_);
        statuses_.push_back({context, status});
    }

    // The copy is made while the lock is held, so a test can walk the result while other threads
    // go on appending.
    std::vector<Report> reports() const {
        const std::lock_guard lock(mutex_);
        return reports_;
    }
    std::vector<Status> statuses() const {
        const std::lock_guard lock(mutex_);
        return statuses_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
    std::vector<Status> statuses_;
};

// Reports code into the calling thread's context from inside a scope with the given tag.
inline void failWith(std::uint32_t code, TraceTag tag = "PlTs") {
    // The scope is a named variable so that it is still open during the report call that takes it.
    TraceScope scope(tag);
    currentErrorContext().report(ErrorCode{code}, kNoDetail, module::kRuntime, SourceLine{42},
                                 scope);
}

inline std::string textOf(const juce::String& text) {
    return text.toStdString();
}

} // namespace me::test
