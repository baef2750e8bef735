/*
 * Turns a failure into a full report record and a short summary, and tells the connected listeners
 * about it. reportThreadErrors claims the writing flag, fills the reporter's own records under
 * lock_, then publishes the state and calls the listeners with the lock released. The stall path
 * and reportError share writeReport but fill the caller's records and touch neither state nor
 * listeners. Where both locks are needed, lock_ is taken first and the trace registry's lock
 * second. Once a report is written, further error reports are refused until reset, even if the
 * user has seen it.
 */
#include "reports/trace_reporter.h"

#include "files/report_files.h"
#include "reports/effect_report_files.h"
#include "reports/report_status_file.h"
#include "reports/report_text.h"
#include "runtime/errors/error_codes.h"
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_tag.h"

namespace me {
namespace {

// The visitor sets any and returns its negation, so it returns false from the first entry on; a
// buffer without entries never runs it and gives false.
bool hasEntries(const ThreadTraceBuffer& buffer) {
    bool any = false;
    buffer.forEachEntry([&](const TraceEntry&) { return !(any = true); });
    return any;
}

// The registered buffers with an entry, under the registry's lock held by `guard`; the asking
// buffer first, whether or not it is registered.
TraceSnapshot takeSnapshot(const ThreadTraceBuffer& asking, ScopedLock& guard) {
    // Holds raw pointers into the registry's buffers, so the caller keeps the guard alive until
    // the dump is finished.
    TraceSnapshot snapshot;
    if (hasEntries(asking))
        snapshot.emplace(0, &asking);
    // The asking buffer is skipped here because it already has key 0; otherwise a registered one
    // would be dumped twice. The map is a multimap, so two buffers created at the same time both
    // stay.
    for (const ThreadTraceBuffer* buffer : ThreadTraceRegistry::instance().snapshot(guard))
        if (buffer != &asking && hasEntries(*buffer))
            snapshot.emplace(buffer->created(), buffer);
    return snapshot;
}

// Clears the in-progress flag when the report is done, however it ends.
struct WritingFlag {
    std::atomic<bool>& flag;
    ~WritingFlag() { flag.store(false, std::memory_order_release); }
};

} // namespace

void ReportSummary::set(const ErrorRecord& reported, const std::string& compact) {
    error = reported;
    error.clear = false;
    compactTrace = juce::String::fromUTF8(compact.data(), int(compact.size()));
    // Moves changes away from published, which is how hasChanged notices a new report even when an
    // earlier one was still active.
    ++changes;
    active = true;
}

// Counts only a real change. Starting from changes 0, set gives 1, withdraw gives 2 and a second
// withdraw leaves 2. The error and the compact trace keep their old values; only active tells that
// they no longer apply.
void ReportSummary::withdraw() {
    if (active) {
        ++changes;
        active = false;
    }
}

// The caller must hold the trace registry's lock throughout, since snapshot points at live
// buffers. One dump serves both outputs: the full text goes into the record, the compact text into
// the summary.
void writeReport(const ErrorRecord& error, const TraceSnapshot& snapshot, bool withRenderParameters,
                 const ThreadTraceBuffer* own, ReportRecord& record, ReportSummary& summary) {
    TraceDump dump = dumpTrace(snapshot, own, withRenderParameters);
    const std::vector<KeyValueDocument> documents = collectStatusDocuments();
    fillReportRecord(record, error, std::move(dump.renderParameters),
                     SnapshotRegistry::instance().dump(dump::kFullLineEnd, false), dump.full,
                     documents);
    summary.set(error, dump.compact);
}

// Only the full record is restored from the earlier run; the summary stays inactive.
TraceReporter::TraceReporter() {
    if (loadEarlierReport(report_))
        state_.exchange(kEarlierReport);
}

bool TraceReporter::reportThreadErrors(CallContext* context, ErrorContext& errors) {
    // The claim: one of several failing threads writes; the others return at once.
    if (writing_.exchange(true, std::memory_order_acq_rel))
        return false;
    // Declared after the claim, so a thread that lost it cannot clear the winner's flag. It lives
    // until the listeners have returned, so a listener that calls reportThreadErrors from its
    // callback gets false.
    WritingFlag done{writing_};
    // Read after the claim: the previous writer stored its state before releasing the flag, so the
    // next claimant sees kReportWritten and does not write over that report.
    const std::int32_t before = state_.load(std::memory_order_acquire);
    if (before != kNoReport && before != kEarlierReport)
        return false;

    ReportRecord report;
    std::vector<ReportListener*> listeners;
    {
        const ScopedLock guard = lock_.lock();
        const ThreadTraceBuffer& own = errors.owner();
        {
            ScopedLock registryGuard;
            const TraceSnapshot snapshot = takeSnapshot(own, registryGuard);
            writeReport(errors.top(), snapshot, true, &own, report_, summary_);
        }
        // Visible only now, with the record complete, and together with the list of the
        // listeners told below: a listener connecting later gets the report by replay instead.
        state_.store(kReportWritten, std::memory_order_release);
        // A copy, because report_ may be reset or replaced as soon as lock_ is released, while the
        // listeners are still reading.
        report = report_;
        listeners = listenersLocked();
    }
    for (ReportListener* listener : listeners)
        listener->onErrorReport(context, report, ReportListener::kNewReport);
    return true;
}

void TraceReporter::reportStalledThread(const ThreadTraceBuffer& stalled, ReportRecord& record,
                                        ReportSummary& summary) {
    ScopedLock registryGuard;
    const TraceSnapshot snapshot = takeSnapshot(stalled, registryGuard);
    ErrorRecord error;
    // A stalled thread has raised no error of its own, so a record is made up here, with only the
    // code depending on what the thread was doing.
    error.set(stallCode(&stalled), kNoDetail, module::kRuntime, SourceLine(0), traceTag("Unkn"),
              ErrorText());
    writeReport(error, snapshot, false, &stalled, record, summary);
}

void TraceReporter::reportError(const ErrorRecord& error, const ThreadTraceBuffer& own,
                                ReportRecord& record, ReportSummary& summary) {
    ScopedLock registryGuard;
    const TraceSnapshot snapshot = takeSnapshot(own, registryGuard);
    writeReport(error, snapshot, true, &own, record, summary);
}

// A null buffer and a buffer without an open scope both fall back to kStall.
ErrorCode TraceReporter::stallCode(const ThreadTraceBuffer* stalled) {
    if (!stalled)
        return code::kStall;
    const TraceEvent* open = stalled->innermostOpenScope();
    if (!open)
        return code::kStall;
    const std::uint32_t tag = open->tag();
    return tag == traceTag("AFCP") || tag == traceTag("AMAC") || tag == traceTag("AMAG")
               ? code::kHostStall
               : code::kStall;
}

bool TraceReporter::hasNoNewReport() const {
    const std::int32_t now = state();
    return now == kNoReport || now == kEarlierReport;
}

bool TraceReporter::shouldIndicate(bool seenCounts, bool earlierCounts) const {
    switch (state()) {
    case kReportWritten:
        return true;
    case kReportSeen:
        return seenCounts;
    case kEarlierReport:
        return earlierCounts;
    default:
        return false;
    }
}

// A failed exchange puts the actual state into expected, which makes the return value right in
// every case. State 1 returns 1 and becomes 2; state 3 returns 3 and becomes 0; states 0 and 2 are
// returned unchanged.
std::int32_t TraceReporter::acknowledge() {
    std::int32_t expected = kReportWritten;
    if (state_.compare_exchange_strong(expected, kReportSeen))
        return expected;
    // Set again because the failed exchange above has overwritten it.
    expected = kEarlierReport;
    state_.compare_exchange_strong(expected, kNoReport);
    return expected;
}

// Reopens the way for a new error report. Render statuses and listeners are kept.
void TraceReporter::reset() {
    const ScopedLock guard = lock_.lock();
    state_.exchange(kNoReport);
    report_.withdraw();
    summary_.withdraw();
}

ErrorRecord TraceReporter::lastError() const {
    const ScopedLock guard = lock_.lock();
    return report_.error;
}

ReportRecord TraceReporter::copyReportRecord() const {
    const ScopedLock guard = lock_.lock();
    return report_;
}

ReportSummary TraceReporter::copySummary() const {
    const ScopedLock guard = lock_.lock();
    return summary_;
}

void TraceReporter::addRenderStatus(CallContext* context, const StatusRecord& status) {
    std::vector<ReportListener*> listeners;
    {
        const ScopedLock guard = lock_.lock();
        // Appended in the same locked section that copies the listener list, so a listener
        // connecting afterwards finds this status in its replay.
        statuses_.push_back(status);
        statusesChanged_.store(true, std::memory_order_release);
        listeners = listenersLocked();
    }
    for (ReportListener* listener : listeners)
        listener->onRenderStatus(context, status);
}

std::vector<StatusRecord> TraceReporter::renderStatuses() const {
    const ScopedLock guard = lock_.lock();
    return statuses_;
}

void TraceReporter::notifyListeners(CallContext* context) {
    ReportRecord report;
    std::vector<ReportListener*> listeners;
    {
        const ScopedLock guard = lock_.lock();
        report = report_;
        listeners = listenersLocked();
    }
    for (ReportListener* listener : listeners)
        listener->onErrorReport(context, report, ReportListener::kAnnouncedAgain);
}

void TraceReporter::connect(ReportListener& listener, std::int32_t priority) {
    // Connecting and taking the replay under the reporter's lock: every report and status is
    // either in the replay or told to the listener later, never both and never neither.
    std::int32_t replayed;
    ReportRecord report;
    std::vector<StatusRecord> statuses;
    {
        const ScopedLock guard = lock_.lock();
        listeners_.connect(listener, priority);
        replayed = state();
        // A report already seen (state 2) is not replayed.
        if (replayed == kReportWritten || replayed == kEarlierReport)
            report = report_;
        if (statusesChanged_.load(std::memory_order_acquire))
            statuses = statuses_;
    }
    if (replayed == kReportWritten)
        listener.onErrorReport(nullptr, report, ReportListener::kNewReport);
    else if (replayed == kEarlierReport)
        listener.onErrorReport(nullptr, report, ReportListener::kEarlierReport);
    for (const StatusRecord& status : statuses)
        listener.onRenderStatus(nullptr, status);
}

// The caller holds lock_. The cast is valid because connect, the one place that adds to
// listeners_, accepts nothing but a ReportListener. The returned copy lets callers notify after
// unlocking.
std::vector<ReportListener*> TraceReporter::listenersLocked() const {
    std::vector<ReportListener*> listeners;
    for (SignalConnection* connection : listeners_.connections())
        listeners.push_back(static_cast<ReportListener*>(connection));
    return listeners;
}

TraceReporter& traceReporter() {
    static TraceReporter reporter;
    return reporter;
}

} // namespace me
