#pragma once

#include "files/report_record.h"
#include "platform/lock.h"
#include "reports/trace_reporter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <juce_core/juce_core.h>

namespace me {

class ReportStatusFile;

// Watches the threads inside a traced host call and reports one whose trace has not moved for
// longer than the stall limit: a call hanging in the host, a driver or the plug-in. The report
// lives in a report file while the stall lasts. Also refreshes the effect's report-status
// document every fifth cycle and after every change of the stall state.
class TraceMonitor {
public:
    struct Timing {
        std::int64_t periodMs = 1000;        // the wait of each cycle
        std::int64_t stallLimitMs = 60000;   // idle longer than this is a stall
        std::function<std::int64_t()> clock; // the trace clock when empty
        // Told the number of each cycle the thread has finished, counted from 1 per thread.
        std::function<void(std::int64_t)> onCycle;
    };
    // How long a forced stop gives the thread to end its cycle before it lets it go.
    static constexpr std::int64_t kForcedStopWaitMs = 200;
    static constexpr const char* kThreadName = "MeStallMonitor";

    TraceMonitor();
    explicit TraceMonitor(Timing timing);
    // A forced stop.
    ~TraceMonitor();
    TraceMonitor(const TraceMonitor&) = delete;
    TraceMonitor& operator=(const TraceMonitor&) = delete;

    // Counts a start; the first starts the thread. A start that meets a stop still joining the
    // old thread waits for it, so there is never more than one monitor thread.
    void start();
    // Balances a start (the last one stops the thread), or stops at once (forced). Stopping
    // clears the instance registry and shuts the GUI framework down unless a session holds it.
    void stop(bool forced);
    // The document to refresh; null for none. Set after start, cleared before the last stop.
    void setStatusTarget(ReportStatusFile* target);

    // One check: reports the first stalled thread in registry order, or withdraws the stall
    // report. True when the stall state changed.
    [[nodiscard]] bool checkStalledThreads();

    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    std::int32_t references() const { return references_.load(std::memory_order_acquire); }
    bool stallDetection() const { return stallDetection_; }
    ReportRecord stallReport() const;
    ReportSummary stallSummary() const;

private:
    std::int64_t now() const;

    const Timing timing_;
    std::atomic<bool> running_{false};
    std::atomic<std::int32_t> references_{0};
    ReportStatusFile* target_ = nullptr;
    Mutex targetLock_;
    mutable Mutex reportLock_;
    ReportRecord stallReport_;
    ReportSummary stallSummary_;
    bool stallDetection_ = false;

    // What one monitor thread and its stops share. Each thread has its own, so a thread let go
    // by a forced stop never takes a later start's go-ahead as its own.
    struct ThreadControl {
        std::atomic<bool> keepRunning{true};
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };

    void run(ThreadControl& control);

    std::recursive_mutex lifecycle_; // start and stop, which may nest through the teardown
    std::thread thread_;
    std::shared_ptr<ThreadControl> control_;
    juce::WaitableEvent wake_;
};

TraceMonitor& traceMonitor();

// Creates the process-wide objects the monitor uses before the monitor, so that they are
// destroyed after it.
void initRuntimeSingletons();

} // namespace me
