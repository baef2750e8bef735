#pragma once

#include "files/report_record.h"
#include "platform/lock.h"
#include "runtime/errors/error_context.h"
#include "runtime/threads/signal.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace me {

class CallContext;
class ThreadTraceBuffer;

// The short form of a report, for the report-status document.
struct ReportSummary {
    ErrorRecord error;
    juce::String compactTrace;
    bool active = false;
    std::int32_t changes = 0;   // every set and withdraw
    std::int32_t published = 0; // changes when the summary was last handed on

    void set(const ErrorRecord& reported, const std::string& compact);
    void withdraw();
    bool hasChanged() const { return changes != published; }
    bool isActive() const { return active; }
    void markPublished() { published = changes; }
};

// The buffers a report dumps, the asking thread's first (key 0), then the others by creation
// time. Only valid while the trace registry's lock is held.
using TraceSnapshot = std::multimap<std::int64_t, const ThreadTraceBuffer*>;

// An observer of the trace reporter. Called on the thread that made or re-announced a report
// or appended a status, outside every lock of the reporter.
class ReportListener : public SignalConnection {
public:
    enum Reason : std::int32_t {
        kNewReport = 0,     // just made, or (on connection) this run's report
        kEarlierReport = 1, // on connection: the report an earlier run left
        kAnnouncedAgain = 2,
    };
    // context: the call that made or re-announced the report; null on connection.
    virtual void onErrorReport(CallContext* context, const ReportRecord& report,
                               std::int32_t reason) = 0;
    virtual void onRenderStatus(CallContext* context, const StatusRecord& status) = 0;
};

// Turns a failure into a problem report: the error, the state of the plug-in and its host, and
// the recent trace of every thread inside a traced host call. One error report is made until
// the user has dealt with it; stall reports go into the stall monitor's own records.
class TraceReporter {
public:
    enum State : std::int32_t {
        kNoReport = 0,
        kReportWritten = 1, // in this run of the process
        kReportSeen = 2,    // this run's report was seen by the user
        kEarlierReport = 3, // the report of an earlier run was loaded
    };

    // Loads the report an earlier run left behind (state 3) when there is one.
    TraceReporter();
    TraceReporter(const TraceReporter&) = delete;
    TraceReporter& operator=(const TraceReporter&) = delete;

    // Makes an error report of the top record of errors. Of threads failing at once exactly one
    // makes it; the others return false at once, as does every call in states 1 and 2.
    bool reportThreadErrors(CallContext* context, ErrorContext& errors);
    // A stall report into the given records; no state change. The caller serialises calls.
    void reportStalledThread(const ThreadTraceBuffer& stalled, ReportRecord& record,
                             ReportSummary& summary);
    // The writing part of reportThreadErrors for a given error and records.
    void reportError(const ErrorRecord& error, const ThreadTraceBuffer& own, ReportRecord& record,
                     ReportSummary& summary);
    // 11007 when the innermost open scope of the buffer is "AFCP", "AMAC" or "AMAG", else 11002.
    static ErrorCode stallCode(const ThreadTraceBuffer* stalled);

    std::int32_t state() const { return state_.load(std::memory_order_acquire); }
    bool hasNoNewReport() const;
    bool shouldIndicate(bool seenCounts, bool earlierCounts) const;
    // 1 -> 2, or else 3 -> 0; returns the state before.
    std::int32_t acknowledge();
    void reset();

    ErrorRecord lastError() const;
    ReportRecord copyReportRecord() const;
    ReportSummary copySummary() const;

    void addRenderStatus(CallContext* context, const StatusRecord& status);
    std::vector<StatusRecord> renderStatuses() const;
    // Announces the current report again (reason 2).
    void notifyListeners(CallContext* context);

    // Connects a listener and brings it up to date: this run's report (reason 0) or an earlier
    // run's (reason 1), then every status so far. Each report and status reaches a listener
    // once, through this replay or through a later notification, never both.
    void connect(ReportListener& listener, std::int32_t priority = 0);

private:
    std::vector<ReportListener*> listenersLocked() const;

    Signal listeners_;
    std::atomic<std::int32_t> state_{kNoReport};
    std::atomic<bool> writing_{false}; // a report is being made; the state follows when done
    ReportRecord report_;
    ReportSummary summary_;
    std::vector<StatusRecord> statuses_;
    std::atomic<bool> statusesChanged_{false};
    mutable Mutex lock_; // report_, summary_ and statuses_
};

TraceReporter& traceReporter();

// Builds both trace dumps and fills the two records.
void writeReport(const ErrorRecord& error, const TraceSnapshot& snapshot, bool withRenderParameters,
                 const ThreadTraceBuffer* own, ReportRecord& record, ReportSummary& summary);

} // namespace me
