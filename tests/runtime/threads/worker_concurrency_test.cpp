/*
 * Runs tasks on worker threads and checks where their trace steps, errors and results end up. A
 * task that finishes within its time limit adds its steps and error to the caller's trace; a late
 * or detached one hands its error to the installed thread error handler instead. The future
 * becomes ready with 0 in both cases, even when the task throws. The handler and the thread
 * creation hook are shared settings, so the tests that change them put the previous one back.
 */
#include "runtime/threads/worker_body.h"
#include "runtime/threads/worker_thread.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/trace/traced_call.h"
#include "trace_inspect.h"
#include "wait_until.h"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <stdexcept>
#include <system_error>

namespace me {
namespace {

TEST(RunWithTimeout, FinishedTaskAddsItsTraceAndErrorToTheCaller) {
    test::FreshTrace trace;
    TraceScope outer("WkA0");
    std::future<std::int32_t> future;
    const bool finished = WorkerThread::runWithTimeout(
        "enum1",
        [] {
            TraceScope scope("WkA1");
            currentErrorContext().report(ErrorCode{10017}, kNoDetail, module::kRuntime,
                                         SourceLine{4}, scope);
        },
        60000, future);
    EXPECT_TRUE(finished);
    ASSERT_TRUE(test::waitUntilReady(future));
    EXPECT_EQ(future.get(), 0);
    EXPECT_EQ(trace.buffer().errors().top().code, 10017u);
    std::vector<std::string> tags;
    std::vector<std::int32_t> depths;
    for (const test::Step& step : trace.steps()) {
        tags.push_back(step.tag);
        depths.push_back(step.depth);
    }
    // The worker's steps sit inside the caller's open scope. WkA1 and Thrd appear twice, for their
    // start and their end, while WkA0 is still open and appears once.
    EXPECT_EQ(tags, (std::vector<std::string>{"WkA0", "Thrd", "WkA1", "Errr", "WkA1", "Thrd"}));
    // Starting steps carry their nesting depth, the error lies one below WkA1, and the two end
    // steps carry 0.
    EXPECT_EQ(depths, (std::vector<std::int32_t>{0, 1, 2, 3, 0, 0}));
    // The error refers to the Errr step at index 3, so its event number must match the caller's
    // trace after the merge.
    EXPECT_EQ(trace.buffer().errors().top().event(), trace.steps()[3].event);
}

// The handler is a plain function without an object of its own, so what it records has to be
// static. The values are atomic because a worker thread writes them and the test reads them.
struct DetachedHandOffs {
    static std::atomic<int>& count() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<std::uint32_t>& code() {
        static std::atomic<std::uint32_t> c{0};
        return c;
    }
    static void record(CallContext*, ErrorContext& errors) {
        // The code is stored before the count, so whoever sees the new count also sees the code
        // that belongs to it.
        code() = errors.top().code;
        ++count();
    }
};

TEST(RunWithTimeout, LateTaskLeavesTheCallersTraceAloneAndHandsItsErrorToTheReporter) {
    DetachedHandOffs::count() = 0;
    const ThreadErrorHandler previous = setThreadErrorHandler(&DetachedHandOffs::record);
    std::latch release(1);
    std::future<std::int32_t> future;
    std::size_t stepsAtTimeout = 0;
    {
        test::FreshTrace trace;
        const bool finished = WorkerThread::runWithTimeout(
            "enum2",
            [&] {
                // The task waits here until the test releases it, which happens only after the 20
                // ms limit has run out. It is therefore late on any machine, and its scope and
                // error come after the caller has gone on.
                ASSERT_TRUE(test::waitUntil([&] { return release.try_wait(); }));
                TraceScope scope("WkB1");
                currentErrorContext().report(ErrorCode{10017}, kNoDetail, module::kRuntime,
                                             SourceLine{4}, scope);
            },
            20, future);
        EXPECT_FALSE(finished);
        // Taken before the release, so any step that the late task added to this trace would
        // change the count.
        stepsAtTimeout = trace.steps().size();
        EXPECT_TRUE(trace.buffer().errors().isClear());
        release.count_down();
        ASSERT_TRUE(test::waitUntilReady(future)); // ready later, when the late task ends
        EXPECT_EQ(future.get(), 0);
        EXPECT_EQ(trace.steps().size(), stepsAtTimeout);
        EXPECT_TRUE(trace.buffer().errors().isClear());
    } // the caller's buffer is freed; the worker never writes into it (checked by the sanitizers)
    // The count is read without further waiting, so the hand-off has to be complete before the
    // future becomes ready.
    EXPECT_EQ(DetachedHandOffs::count().load(), 1);
    EXPECT_EQ(DetachedHandOffs::code().load(), 10017u);
    setThreadErrorHandler(previous);
}

TEST(RunWithTimeout, ExceptionInTheTaskBecomes11001AndFulfilsTheFuture) {
    test::FreshTrace trace;
    std::future<std::int32_t> future;
    EXPECT_TRUE(WorkerThread::runWithTimeout(
        "enum3", [] { throw std::runtime_error("bad device"); }, 60000, future));
    ASSERT_TRUE(test::waitUntilReady(future));
    // The exception does not travel through the future: it turns into error 11001 in the caller's
    // trace, and get returns the usual 0.
    EXPECT_EQ(future.get(), 0);
    EXPECT_EQ(trace.buffer().errors().top().code, 11001u);
}

TEST(StartDetached, TaskErrorIsHandedOffAndThePromiseIsSet) {
    DetachedHandOffs::count() = 0;
    const ThreadErrorHandler previous = setThreadErrorHandler(&DetachedHandOffs::record);
    struct Case {
        std::function<void()> task;
        std::uint32_t code;
    };
    const Case cases[] = {
        {[] {
             TraceScope scope("WkC1");
             currentErrorContext().report(ErrorCode{12000}, kNoDetail, module::kRuntime,
                                          SourceLine{9}, scope);
         },
         12000},
        {[] { throw std::runtime_error("worker failed"); }, 11001},
    };
    int expectedCount = 0;
    for (const Case& c : cases) {
        std::future<std::int32_t> future;
        ASSERT_TRUE(WorkerThread::startDetached("maint", c.task, future));
        ASSERT_TRUE(test::waitUntilReady(future));
        EXPECT_EQ(future.get(), 0);
        ++expectedCount;
        // One hand-off for each task, whether it reported an error itself or threw; a second one
        // would break the running count.
        EXPECT_EQ(DetachedHandOffs::count().load(), expectedCount);
        EXPECT_EQ(DetachedHandOffs::code().load(), c.code);
    }
    setThreadErrorHandler(previous);
}

[[noreturn]] void refuseThread() {
    // The same kind of error that std::thread throws when the system has no thread to give.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST(WorkerThread, ThreadThatCannotBeCreatedRaisesTheThreadError) {
    using Start = bool (*)(std::function<void()>, std::future<std::int32_t>&);
    // The wrappers give both ways of starting a task one signature, so that the loop can put them
    // through the same checks.
    const Start starts[] = {
        [](std::function<void()> task, std::future<std::int32_t>& future) {
            return WorkerThread::runWithTimeout("enum4", std::move(task), 60000, future);
        },
        [](std::function<void()> task, std::future<std::int32_t>& future) {
            return WorkerThread::startDetached("maint", std::move(task), future);
        },
    };
    test::FreshTrace trace;
    struct Refusing {
        // Installs the refusing hook and remembers the previous one in a single step; the
        // destructor puts it back however the test ends.
        ThreadCreationHook previous = setThreadCreationHook(&refuseThread);
        ~Refusing() { setThreadCreationHook(previous); }
    } refusing;
    for (const Start start : starts) {
        bool ran = false;
        std::future<std::int32_t> future;
        try {
            start([&ran] { ran = true; }, future);
            ADD_FAILURE() << "no thread error";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::errc::resource_unavailable_try_again);
        }
        // The future was already connected to a promise when the thread creation failed. That
        // promise was then destroyed without a value, so get reports broken_promise instead of
        // blocking.
        ASSERT_TRUE(future.valid());
        try {
            future.get();
            ADD_FAILURE() << "the future has a value";
        } catch (const std::future_error& error) {
            EXPECT_EQ(error.code(), std::future_errc::broken_promise);
        }
        EXPECT_FALSE(ran);
    }
    EXPECT_TRUE(trace.buffer().errors().isClear());
    // A thread that never started leaves neither an error nor a step in the caller's trace; the
    // exception alone carries the failure.
    EXPECT_TRUE(trace.steps().empty());
}

} // namespace
} // namespace me
