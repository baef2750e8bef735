#include "files/report_files.h"
#include "report_fixtures.h"
#include "reports/report_status_file.h"
#include "reports/trace_monitor.h"
#include "runtime/text/string_helpers.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_clock.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/trace/traced_call.h"
#include "test_support.h"
#include "ui/gui_session.h"
#include "wait_until.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <juce_events/juce_events.h>

namespace me {
namespace {

// A gate that threads wait at until the test opens it (or the wait limit passes).
class Gate {
public:
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(test::waitUntil(changed_, lock, [&] { return open_; }))
            << "the gate stayed shut";
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// A status target that counts what the monitor asks of it; refresh can be made to block.
class CountingTarget : public ReportStatusFile {
public:
    explicit CountingTarget(const juce::File& folder) : ReportStatusFile(makeTag("K7RB"), folder) {}

    void refresh() override {
        {
            const std::lock_guard lock(callersMutex_);
            callers_.insert(std::this_thread::get_id());
        }
        ++refreshes;
        if (blockRefresh) {
            refreshing.set_value();
            release.wait();
            refreshed.set_value();
            blockRefresh = false;
        }
    }
    void setStall(const ReportSummary& summary) override {
        ++stalls;
        lastStall = summary;
    }
    void clearStall() override { ++clears; }

    // The threads that refreshed since the last call.
    std::set<std::thread::id> takeCallers() {
        const std::lock_guard lock(callersMutex_);
        return std::exchange(callers_, {});
    }

    std::atomic<int> refreshes{0};
    int stalls = 0, clears = 0;
    ReportSummary lastStall;
    std::atomic<bool> blockRefresh{false};
    std::promise<void> refreshing, refreshed;
    Gate release;

private:
    std::mutex callersMutex_;
    std::set<std::thread::id> callers_;
};

// A thread inside a traced host call whose innermost scope is inner, parked until moved on.
class ParkedCall {
public:
    explicit ParkedCall(TraceTag inner = "AMAC") {
        thread_ = std::thread([this, inner] {
            runTraced(nullptr, [this, inner] {
                TraceScope outer("PaCM");
                TraceScope innermost(inner);
                buffer_ = &currentThreadTraceBuffer();
                lastActivity_ = currentThreadTraceBuffer().lastActivity();
                parked_.set_value();
                move_.wait();
                touchThreadTraceBuffer();
                lastActivity_ = currentThreadTraceBuffer().lastActivity();
                moved_.set_value();
                leave_.wait();
            });
        });
        EXPECT_TRUE(test::waitUntilReady(parked_.get_future())) << "the call never parked";
    }
    ~ParkedCall() {
        move_.open();
        leave_.open();
        thread_.join();
    }
    std::int64_t lastActivity() const { return lastActivity_; }
    const ThreadTraceBuffer* buffer() const { return buffer_; }
    void moveOn() {
        move_.open();
        EXPECT_TRUE(test::waitUntilReady(moved_.get_future())) << "the call did not move on";
    }

private:
    std::atomic<std::int64_t> lastActivity_{0};
    const ThreadTraceBuffer* buffer_ = nullptr;
    std::promise<void> parked_, moved_;
    Gate move_, leave_;
    std::thread thread_;
};

TraceMonitor::Timing everyMs(std::int64_t periodMs) {
    TraceMonitor::Timing timing;
    timing.periodMs = periodMs;
    return timing;
}

// Starts the monitor and returns once its thread is stuck in a refresh of target.
void startStuckInRefresh(TraceMonitor& monitor, CountingTarget& target) {
    monitor.start();
    target.blockRefresh = true;
    monitor.setStatusTarget(&target);
    ASSERT_TRUE(test::waitUntilReady(target.refreshing.get_future()));
}

class StallCheck : public ::testing::Test {
protected:
    TraceMonitor::Timing timing() {
        TraceMonitor::Timing t;
        t.periodMs = 5;
        t.clock = [this] { return now.load(); };
        return t;
    }

    std::atomic<std::int64_t> now{0};
    test::TempDir statusFolder;
    CountingTarget target{juce::File(statusFolder.path().string())};
};

TEST_F(StallCheck, AThreadIdleForLongerThanTheLimitIsReportedWhileTheStallLasts) {
    TraceMonitor monitor(timing());
    ASSERT_TRUE(monitor.stallDetection());
    monitor.setStatusTarget(&target);
    ParkedCall call;

    now = call.lastActivity() + 60000;
    EXPECT_FALSE(monitor.checkStalledThreads()); // exactly the limit is no stall
    EXPECT_FALSE(monitor.stallSummary().isActive());
    const juce::File file(monitor.stallReport().file);
    EXPECT_FALSE(file.exists());

    now = call.lastActivity() + 60001;
    EXPECT_TRUE(monitor.checkStalledThreads());
    const ReportRecord report = monitor.stallReport();
    EXPECT_EQ(report.error.code, 11007u); // parked inside "AMAC"
    EXPECT_EQ(report.error.module, module::kRuntime);
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(target.stalls, 1);
    EXPECT_EQ(target.lastStall.error.code, 11007u);
    EXPECT_NE(test::textOf(target.lastStall.compactTrace).find("AMAC"), std::string::npos);

    // Every cycle of the stall makes a new report and rewrites the file.
    file.deleteFile();
    EXPECT_TRUE(monitor.checkStalledThreads());
    EXPECT_TRUE(file.existsAsFile());

    call.moveOn();
    now = call.lastActivity() + 10;
    EXPECT_TRUE(monitor.checkStalledThreads());
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(monitor.stallSummary().isActive());
    EXPECT_EQ(target.clears, 1);
    EXPECT_FALSE(monitor.checkStalledThreads()); // nothing changed since
    EXPECT_EQ(target.clears, 1);
    monitor.setStatusTarget(nullptr);
}

TEST_F(StallCheck, OfTwoStalledThreadsOnlyTheFirstInRegistryOrderIsReported) {
    TraceMonitor monitor(timing());
    monitor.setStatusTarget(&target);
    ParkedCall amac("AMAC"), plain("PlSt");
    ParkedCall* first = nullptr;
    {
        ScopedLock guard;
        for (const ThreadTraceBuffer* buffer : ThreadTraceRegistry::instance().snapshot(guard)) {
            if (buffer == amac.buffer() || buffer == plain.buffer()) {
                first = buffer == amac.buffer() ? &amac : &plain;
                break;
            }
        }
    }
    ASSERT_NE(first, nullptr);
    ParkedCall& second = first == &amac ? plain : amac;
    const auto codeOf = [&](const ParkedCall& call) { return &call == &amac ? 11007u : 11002u; };

    now = std::max(amac.lastActivity(), plain.lastActivity()) + 60001;
    EXPECT_TRUE(monitor.checkStalledThreads());
    EXPECT_EQ(monitor.stallReport().error.code, codeOf(*first));
    EXPECT_EQ(target.stalls, 1);
    EXPECT_EQ(target.lastStall.error.code, codeOf(*first));

    // Once the first moves on (a trace-clock tick after the other's last activity), the other
    // is the one reported.
    ASSERT_TRUE(test::waitUntil([&] { return msSinceProcessStart() > second.lastActivity(); }));
    first->moveOn();
    now = first->lastActivity() + 60000;
    ASSERT_GT(now - second.lastActivity(), 60000);
    EXPECT_TRUE(monitor.checkStalledThreads());
    EXPECT_EQ(monitor.stallReport().error.code, codeOf(second));
    EXPECT_EQ(target.stalls, 2);

    second.moveOn();
    now = second.lastActivity() + 10;
    EXPECT_TRUE(monitor.checkStalledThreads());
    EXPECT_FALSE(juce::File(monitor.stallReport().file).exists());
    monitor.setStatusTarget(nullptr);
}

TEST_F(StallCheck, StartsAndStopsAreCounted) {
    TraceMonitor monitor(timing());
    monitor.stop(true); // nothing started: nothing to do
    monitor.stop(false);
    EXPECT_EQ(monitor.references(), 0);

    monitor.start();
    monitor.start();
    monitor.start();
    monitor.stop(false);
    monitor.stop(false);
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(monitor.references(), 1);
    monitor.stop(false);
    EXPECT_FALSE(monitor.isRunning());
    monitor.stop(false); // unbalanced: the count stays at 0 and a start works again
    EXPECT_EQ(monitor.references(), 0);

    monitor.start();
    monitor.start();
    monitor.stop(true);
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(monitor.references(), 0);
}

TEST_F(StallCheck, TheThreadRefreshesTheTarget) {
    TraceMonitor monitor(timing());
    monitor.start();
    monitor.setStatusTarget(&target);
    EXPECT_TRUE(test::waitUntil([&] { return target.refreshes >= 2; }));
    monitor.setStatusTarget(nullptr);
    monitor.stop(false);
}

TEST_F(StallCheck, AStartDuringTheLastStopWaitsForTheOldThread) {
    TraceMonitor monitor(timing());
    startStuckInRefresh(monitor, target);

    auto stopping = std::async(std::launch::async, [&] { monitor.stop(false); });
    // The stop has begun and waits for the thread.
    ASSERT_TRUE(test::waitUntil([&] { return !monitor.isRunning(); }));
    auto starting = std::async(std::launch::async, [&] { monitor.start(); });
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    target.release.open();
    ASSERT_TRUE(test::waitUntilReady(stopping));
    ASSERT_TRUE(test::waitUntilReady(starting));
    stopping.get();
    starting.get();
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(monitor.references(), 1);
    monitor.setStatusTarget(nullptr);
    monitor.stop(false);
}

// Puts a file where the reports folder belongs, so a monitor made meanwhile finds no reports
// folder and cannot make one. Afterwards the folder is back, empty when there was none.
class ReportsFolderInTheWay {
public:
    ReportsFolderInTheWay() {
        if (reports_.isDirectory())
            moved_ = reports_.moveFileTo(aside_);
        placed_ = !reports_.exists() && reports_.getParentDirectory().createDirectory().wasOk() &&
                  reports_.replaceWithText("in the way");
    }
    ~ReportsFolderInTheWay() {
        reports_.deleteRecursively();
        if (moved_)
            aside_.moveFileTo(reports_);
    }
    bool placed() const { return placed_; }
    // Takes the file away and makes an empty folder in its place.
    void clear() {
        reports_.deleteFile();
        reports_.createDirectory();
    }
    const juce::File& folder() const { return reports_; }

private:
    juce::File reports_ = reportsFolder();
    juce::File aside_ = reports_.getSiblingFile(reports_.getFileName() + ".aside");
    bool moved_ = false, placed_ = false;
};

TEST_F(StallCheck, WithoutAReportsFolderTheTargetIsStillRefreshedEveryFifthCycle) {
    std::mutex mutex;
    std::condition_variable cycled;
    std::vector<std::pair<std::int64_t, int>> refreshesAfter; // (cycle, refreshes so far)
    TraceMonitor::Timing t = timing();
    t.periodMs = 1;
    t.onCycle = [&](std::int64_t cycle) {
        {
            const std::lock_guard lock(mutex);
            refreshesAfter.emplace_back(cycle, target.refreshes.load());
        }
        cycled.notify_all();
    };

    ReportsFolderInTheWay blocked;
    ASSERT_TRUE(blocked.placed());
    TraceMonitor monitor(t);
    EXPECT_FALSE(monitor.stallDetection());
    // Detection stays off for the monitor's life, even once the folder can be made.
    blocked.clear();
    ParkedCall call;
    now = call.lastActivity() + 600000;

    monitor.setStatusTarget(&target);
    monitor.start();
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(test::waitUntil(cycled, lock, [&] { return refreshesAfter.size() >= 16; }));
    }
    monitor.stop(false);
    monitor.setStatusTarget(nullptr);

    for (const auto& [cycle, refreshes] : refreshesAfter)
        EXPECT_EQ(refreshes, cycle / 5) << "after cycle " << cycle;
    EXPECT_EQ(target.stalls, 0);
    EXPECT_FALSE(monitor.stallSummary().isActive());
    EXPECT_TRUE(blocked.folder().findChildFiles(juce::File::findFiles, false).isEmpty());
}

TEST(TraceMonitorStop, AForcedStopLetsABusyThreadGoAfterItsWait) {
    test::TempDir folder;
    // Both outlive the thread, which ends on its own after the test lets it go.
    static CountingTarget target(juce::File(folder.path().string()));
    static TraceMonitor monitor(everyMs(5));
    startStuckInRefresh(monitor, target);

    monitor.stop(true); // returns although the thread is stuck
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(monitor.references(), 0);
    target.release.open();
    ASSERT_TRUE(test::waitUntilReady(target.refreshed.get_future()));
    monitor.setStatusTarget(nullptr);
}

TEST(TraceMonitorStop, AStartAfterAForcedStopLeavesOneThread) {
    test::TempDir folder;
    // The thread let go by the forced stop may outlive the test: both outlive it.
    static CountingTarget target(juce::File(folder.path().string()));
    static TraceMonitor monitor(everyMs(1));
    startStuckInRefresh(monitor, target);
    monitor.stop(true);

    monitor.start();
    target.release.open();
    ASSERT_TRUE(test::waitUntilReady(target.refreshed.get_future()));
    target.takeCallers();
    // Every fifth cycle refreshes: a few rounds of the new thread, in which the old one, had it
    // gone on, would have refreshed as well.
    const int seen = target.refreshes;
    EXPECT_TRUE(test::waitUntil([&] { return target.refreshes >= seen + 8; }));
    EXPECT_EQ(target.takeCallers().size(), 1u);
    monitor.setStatusTarget(nullptr);
    monitor.stop(false);
}

TEST(TraceMonitorStop, LeavesTheGuiFrameworkToAnOpenSession) {
    TraceMonitor monitor;
    monitor.start();
    {
        const GuiSession session;
        monitor.stop(false);
        EXPECT_NE(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    }
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}

} // namespace
} // namespace me
