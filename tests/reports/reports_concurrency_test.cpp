/*
 * Runs the reporting classes from several threads at once and checks the state they settle in.
 * Latches release the threads together where a common start matters, and the threads are joined
 * before results are checked. Expectations hold for whichever thread wins, so nothing here may
 * depend on a particular interleaving.
 */
#include "report_fixtures.h"
#include "reports/report_status_file.h"
#include "reports/trace_monitor.h"
#include "runtime/text/string_helpers.h"
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/traced_call.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace me {
namespace {

using test::failWith;
using test::RecordingListener;

TEST(ReportConcurrency, SixteenThreadsFailingAtOnceMakeOneReportThatEveryListenerGetsOnce) {
    constexpr int kFailing = 16, kConnecting = 8;
    TraceReporter reporter;
    RecordingListener early;
    reporter.connect(early);
    // Created at full size because the listeners hold a mutex and cannot be moved, and the
    // reporter is given references to them.
    std::vector<RecordingListener> late(kConnecting);

    // Counts all 24 threads, so connecting listeners race the failing threads and not just each
    // other.
    std::latch go(kFailing + kConnecting);
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kFailing; ++i) {
        // Takes i by value, since the loop changes it while the thread runs.
        threads.emplace_back([&, i] {
            ThreadTraceBufferGuard registration = ThreadTraceRegistry::registerThread(nullptr);
            // Fails before the latch, so each thread has its error ready, with codes 10005 to
            // 10020, and only the reporting is raced.
            failWith(10005 + std::uint32_t(i));
            go.arrive_and_wait();
            if (reporter.reportThreadErrors(nullptr, currentErrorContext()))
                ++made;
        });
    }
    for (RecordingListener& listener : late) {
        threads.emplace_back([&] {
            go.arrive_and_wait();
            // May run before or after the report is made; in both cases the listener must end up
            // with it exactly once.
            reporter.connect(listener);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(made, 1);
    const std::uint32_t code = reporter.lastError().code;
    // Which thread wins is open, so only the lower bound is fixed; the listeners are then compared
    // with the code that won.
    EXPECT_GE(code, 10005u);
    std::vector<const RecordingListener*> all{&early};
    for (const RecordingListener& listener : late)
        all.push_back(&listener);
    for (const RecordingListener* listener : all) {
        const auto reports = listener->reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].reason, ReportListener::kNewReport);
        EXPECT_EQ(reports[0].record.error.code, code); // a complete record, never a partial one
        EXPECT_TRUE(reports[0].record.reportText.isNotEmpty());
    }
}

TEST(ReportConcurrency, StatisticsRefreshAndSnapshotUpdatesRunTogether) {
    test::TempDir folder;
    ReportStatusFile status(makeTag("K7RB"), juce::File(folder.path().string()));
    constexpr int kRounds = 100;
    std::latch go(2);
    std::thread refresher([&] {
        go.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) {
            // Each round brings a new size and value, so the statistics keep growing while they
            // are being written.
            status.statistics().record({i + 1, i + 1}, float(i), true, 1);
            status.refresh();
        }
    });
    std::thread updater([&] {
        go.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) { // a new tag each time, so listeners are called
            const std::string tag = "Q" + std::to_string(100 + i);
            SnapshotRegistry::instance().update(makeTag(tag)).addInt("Nn", i);
        }
    });
    refresher.join();
    updater.join();
    EXPECT_TRUE(status.paths().ownFile.existsAsFile());
}

TEST(ReportConcurrency, StallChecksMeetThreadsLeavingTheirCalls) {
    TraceMonitor::Timing timing;
    // Half the maximum makes every call look idle far beyond the limit, yet leaves room for
    // arithmetic on the time without overflow.
    timing.clock = [] { return std::numeric_limits<std::int64_t>::max() / 2; }; // all stalled
    TraceMonitor monitor(timing);
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            while (!stop)
                runTraced(nullptr, [] { TraceScope scope("AMAC"); });
        });
    }
    for (int i = 0; i < 1000; ++i)
        (void)monitor.checkStalledThreads(); // racing the callers is the point, not the answer
    // Once the callers are joined none of their calls is in progress, so the final check must drop
    // a stall that an earlier one reported and remove its file.
    stop = true;
    for (std::thread& caller : callers)
        caller.join();
    (void)monitor.checkStalledThreads(); // the state below is what counts
    EXPECT_FALSE(monitor.stallSummary().isActive());
    EXPECT_FALSE(juce::File(monitor.stallReport().file).exists());
}

} // namespace
} // namespace me
