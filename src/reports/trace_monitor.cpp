/*
 * Watches the traced threads for stalls from a background thread and keeps the current status file
 * refreshed. Starts and stops are counted: the first start launches the thread, and the last stop,
 * or a forced one, tears everything down under the lifecycle lock. Each cycle waits, looks for a
 * stalled buffer, and tells the status target when the stall state has changed. The report lock
 * guards the stall report and summary, the target lock guards the target, and the two are taken
 * one after the other, never nested.
 */
#include "reports/trace_monitor.h"

#include "effects/effect_catalogue.h"
#include "effects/effect_registry.h"
#include "files/report_files.h"
#include "messages/reports.h"
#include "registration/release_versions.h"
#include "reports/diagnostic_info.h"
#include "reports/effect_report_files.h"
#include "reports/report_status_file.h"
#include "runtime/text/localized_text.h"
#include "runtime/threads/worker_thread.h"
#include "runtime/trace/log.h"
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_clock.h"
#include "runtime/trace/trace_scope.h"
#include "ui/gui_session.h"

#include <chrono>
#include <cstdlib>

namespace me {
namespace {

void logMonitor(StoredMessage message) {
    // Tested first so that the localized text is not built when nothing would be logged.
    if (isLogEnabled(0))
        logText(0, LocalizedText(message).argString('v', kPluginVersion.toText(true)));
}

} // namespace

// Runs inside the monitor's constructor. A function-local static completed here is destroyed after
// a static monitor, whose construction ends later, so the monitor's destructor can still use it.
void initRuntimeSingletons() {
    traceReporter();
    diagnosticInfo();
    SnapshotRegistry::instance();
    EffectCatalogue::instance();
    ThreadTraceRegistry::instance();
    InstanceRegistry::instance();
    GuiSession::activeCount(); // the stop at exit shuts the framework down through its lock
}

TraceMonitor::TraceMonitor() : TraceMonitor(Timing()) {}

TraceMonitor::TraceMonitor(Timing timing) : timing_(std::move(timing)), wake_(false) {
    logMonitor(msg::kMonitorCreated);
    // Without a path for the stall report the stall checks are skipped for good, while the
    // periodic refresh in run goes on.
    stallDetection_ = buildReportFilePath(stallReport_);
    initRuntimeSingletons();
}

TraceMonitor::~TraceMonitor() {
    stop(true);
}

std::int64_t TraceMonitor::now() const {
    // A clock supplied through the timing must count from the same origin as the buffers' activity
    // times, because the two are subtracted.
    return timing_.clock ? timing_.clock() : msSinceProcessStart();
}

void TraceMonitor::start() {
    {
        const std::lock_guard lifecycle(lifecycle_);
        if (references_.fetch_add(1, std::memory_order_acq_rel) == 0) {
            logMonitor(msg::kMonitorStart);
            running_.exchange(true);
            // Clears a signal left by an earlier stop, which would otherwise cut the first wait
            // short.
            wake_.reset();
            try {
                // Each start gets its own control block, shared with the thread. A thread let go
                // by a forced stop keeps its old block, whose keepRunning stays false, so a later
                // start cannot revive it.
                auto control = std::make_shared<ThreadControl>();
                thread_ = std::thread([this, control] { run(*control); });
                control_ = std::move(control);
            } catch (...) {
                // The count goes back to 0 so that the next start tries again to create the thread
                // instead of merely adding a reference.
                references_.exchange(0);
                running_.exchange(false);
                throw;
            }
        }
    }
    static std::once_flag exitHandler;
    std::call_once(exitHandler, [] { std::atexit([] { traceMonitor().stop(true); }); });
}

void TraceMonitor::stop(bool forced) {
    const std::lock_guard lifecycle(lifecycle_);
    // Under the lifecycle lock, so an unbalanced stop (or one nested in the teardown below)
    // finds 0 and leaves the count alone.
    const std::int32_t count = references_.load(std::memory_order_acquire);
    // After two starts, the first ordinary stop takes the count from 2 to 1 and returns; the
    // second finds 1 and goes on. A forced stop goes on from any positive count.
    if (count <= 0 || (!forced && references_.fetch_sub(1, std::memory_order_acq_rel) != 1))
        return;
    references_.exchange(0);
    running_.exchange(false);
    // Cleared before the signal: a thread woken first could find the flag still set and begin
    // another full wait.
    if (control_)
        control_->keepRunning.store(false, std::memory_order_release);
    wake_.signal();

    InstanceRegistry::instance().clear();

    if (thread_.joinable()) {
        if (forced) {
            ThreadControl& control = *control_;
            std::unique_lock done(control.mutex);
            // The done flag covers a thread that ended before this wait began, whose notification
            // would have been missed.
            const bool ended =
                control.ended.wait_for(done, std::chrono::milliseconds(kForcedStopWaitMs),
                                       [&control] { return control.done; });
            done.unlock();
            // A thread still busy after the wait is let go; it ends at its next look at running.
            ended ? thread_.join() : thread_.detach();
        } else {
            thread_.join();
        }
    }
    shutdownGuiWhenUnused();
}

// Takes the lock that run holds during a refresh, so once this returns the monitor no longer uses
// the former target, and its owner may destroy it.
void TraceMonitor::setStatusTarget(ReportStatusFile* target) {
    const ScopedLock guard = targetLock_.lock();
    target_ = target;
}

bool TraceMonitor::checkStalledThreads() {
    bool changed = false;
    ReportSummary summary;
    {
        // The stalled buffer is found and reported under one hold of the registry's lock, so
        // its thread cannot leave its call and free it in between.
        const ScopedLock reportGuard = reportLock_.lock();
        {
            ScopedLock registryGuard;
            const auto& buffers = ThreadTraceRegistry::instance().snapshot(registryGuard);
            const std::int64_t at = now();
            const ThreadTraceBuffer* stalled = nullptr;
            for (const ThreadTraceBuffer* buffer : buffers) {
                // The limit itself is still allowed: with a limit of 5000 ms, 5000 ms without
                // activity passes and 5001 ms is a stall. The first such buffer is reported and
                // the rest are not looked at.
                if (elapsedMs(buffer->lastActivity(), at) > timing_.stallLimitMs) {
                    stalled = buffer;
                    break;
                }
            }
            if (stalled) {
                traceReporter().reportStalledThread(*stalled, stallReport_, stallSummary_);
            } else {
                stallReport_.withdraw();
                stallSummary_.withdraw();
            }
        }
        // The registry lock is released by now, so the file is written without holding it.
        stallReport_.write();
        // Read before markPublished settles the change, or the target would not be told.
        changed = stallSummary_.hasChanged();
        stallSummary_.markPublished();
        summary = stallSummary_;
    }
    // Works on the copied summary after the report lock is released, so the status file's own lock
    // is never taken inside it.
    const ScopedLock targetGuard = targetLock_.lock();
    if (target_ && changed) {
        if (summary.isActive())
            target_->setStall(summary);
        else
            target_->clearStall();
    }
    return changed;
}

ReportRecord TraceMonitor::stallReport() const {
    const ScopedLock guard = reportLock_.lock();
    return stallReport_;
}

ReportSummary TraceMonitor::stallSummary() const {
    const ScopedLock guard = reportLock_.lock();
    return stallSummary_;
}

void TraceMonitor::run(ThreadControl& control) {
    try {
        TraceScope scope("ThMo");
        logMonitor(msg::kMonitorThread);
        setThreadName(kThreadName);
        for (std::int64_t cycle = 1; control.keepRunning.load(std::memory_order_acquire); ++cycle) {
            wake_.wait(int(timing_.periodMs));
            const bool changed = stallDetection_ && checkStalledThreads();
            // A change is written at once; otherwise cycles 5, 10, 15 and so on refresh the
            // target, which picks up renders recorded in between.
            if (changed || cycle % 5 == 0) {
                const ScopedLock guard = targetLock_.lock();
                if (target_)
                    target_->refresh();
            }
            if (timing_.onCycle)
                timing_.onCycle(cycle);
        }
    } catch (...) {
        // Nothing leaves the thread; the monitor simply ends.
    }
    {
        // Outside the try block, so the end is announced after an exception too and a forced stop
        // need not wait out its limit.
        const std::lock_guard done(control.mutex);
        control.done = true;
    }
    control.ended.notify_all();
}

TraceMonitor& traceMonitor() {
    static TraceMonitor monitor;
    return monitor;
}

} // namespace me
