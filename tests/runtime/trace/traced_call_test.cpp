/*
 * Exercises the ways work is run under a thread's trace and what becomes of an error or exception
 * it leaves behind. The fixture swaps in a handler that appends each hand-off to a static list,
 * and puts the earlier handler back afterwards. Tests of runTraced read that list, because the
 * calling thread's own error context is clear again once the call returns. Tests of
 * runOnNewThread, invokeTask and crash reports read the error straight from the current trace
 * buffer, which a FreshTrace sets up for them.
 */
#include "platform/process_info.h"
#include "runtime/errors/crash_report.h"
#include "runtime/threads/worker_thread.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/trace/traced_call.h"
#include "trace_inspect.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace me {
namespace {

// Records hand-offs of left errors, with whether the buffer was still registered then.
struct HandOffs {
    struct Call {
        CallContext* context;
        std::uint32_t code;
        bool registered;
        // Copied as text during the hand-off, because the event belongs to a buffer that is
        // unregistered once the call ends. It stays empty when the error has no event.
        std::string eventText;
    };
    // The handler is a static function with no object to write to, so the list has static storage.
    // It outlives a single test, which is why SetUp empties it.
    static std::vector<Call>& calls() {
        static std::vector<Call> list;
        return list;
    }
    static void record(CallContext* context, ErrorContext& errors) {
        // The lock is passed to snapshot and lives to the end of the function, so the lookup of
        // the owner below also runs under it.
        ScopedLock held;
        const auto& buffers = ThreadTraceRegistry::instance().snapshot(held);
        const TraceEvent* event = errors.top().event();
        calls().push_back({context, errors.top().code, buffers.count(&errors.owner()) != 0,
                           event != nullptr ? test::textOf(*event) : std::string()});
    }
};

class TracedCall : public ::testing::Test {
protected:
    void SetUp() override {
        HandOffs::calls().clear();
        previous_ = setThreadErrorHandler(&HandOffs::record);
    }
    void TearDown() override { setThreadErrorHandler(previous_); }

    ThreadErrorHandler previous_ = nullptr;
    // An invented address: the tests compare it with what comes back and never read through it.
    CallContext* const context_ = reinterpret_cast<CallContext*>(0x5678);
};

// The work gets a buffer of its own, so the address seen inside differs from the one before, and
// the earlier buffer is current again afterwards.
TEST_F(TracedCall, CleanWorkMakesNoHandOffAndReleasesTheBuffer) {
    ThreadTraceBuffer* const before = &currentThreadTraceBuffer();
    ThreadTraceBuffer* inside = nullptr;
    runTraced(context_, [&] {
        TraceScope scope("TcA1");
        inside = &currentThreadTraceBuffer();
        EXPECT_EQ(currentThreadContext(), context_);
    });
    EXPECT_TRUE(HandOffs::calls().empty());
    EXPECT_NE(inside, before);
    EXPECT_EQ(&currentThreadTraceBuffer(), before);
    ScopedLock held;
    // This looks up the pointer's value without reading through it, as the buffer may be gone by
    // now.
    EXPECT_EQ(ThreadTraceRegistry::instance().snapshot(held).count(inside), 0u);
}

TEST_F(TracedCall, LeftErrorIsHandedOffOnceWhileRegistered) {
    runTraced(context_, [] {
        TraceScope scope("TcB1");
        currentErrorContext().report(ErrorCode{10009}, kNoDetail, module::kRuntime, SourceLine{3},
                                     scope);
    });
    ASSERT_EQ(HandOffs::calls().size(), 1u);
    EXPECT_EQ(HandOffs::calls()[0].context, context_);
    EXPECT_EQ(HandOffs::calls()[0].code, 10009u);
    EXPECT_TRUE(HandOffs::calls()[0].registered);
    EXPECT_TRUE(currentErrorContext().isClear());
}

// Adds a second scope below the caller's, so the exception has to unwind through TcC2 and then
// TcC1 before it leaves the work.
void throwsFromDeep() {
    TraceScope a("TcC2");
    throw std::logic_error("broken invariant");
}

TEST_F(TracedCall, ExceptionBecomes11001WithoutEscaping) {
    EXPECT_NO_THROW(runTraced(context_, [] {
        TraceScope scope("TcC1");
        throwsFromDeep();
    }));
    // A thrown int carries no message, so its event says "unknown" where a std::exception shows
    // its what() text. Each of the two calls makes one hand-off.
    EXPECT_NO_THROW(runTraced(context_, [] { throw 42; }));
    ASSERT_EQ(HandOffs::calls().size(), 2u);
    EXPECT_EQ(HandOffs::calls()[0].code, 11001u);
    EXPECT_TRUE(HandOffs::calls()[0].registered);
    EXPECT_NE(HandOffs::calls()[0].eventText.find("Excp;ET="), std::string::npos);
    EXPECT_NE(HandOffs::calls()[0].eventText.find(";CI=exception: broken invariant;EC=11001"),
              std::string::npos)
        << HandOffs::calls()[0].eventText;
    EXPECT_NE(HandOffs::calls()[1].eventText.find(";CI=exception: unknown;"), std::string::npos)
        << HandOffs::calls()[1].eventText;
}

// The locals captured by reference are read right after the call with no other wait, so this
// relies on runOnNewThread returning after the work has finished.
TEST_F(TracedCall, RunOnNewThreadWritesIntoTheCallersTrace) {
    test::FreshTrace trace;
    const std::uint64_t caller = cachedThreadId();
    std::uint64_t workerId = 0;
    runOnNewThread("teardown", [&] {
        workerId = cachedThreadId();
        TraceScope scope("TcD1");
        currentErrorContext().report(ErrorCode{12000}, kNoDetail, module::kRuntime, SourceLine{8},
                                     scope);
    });
    EXPECT_NE(workerId, caller);
    EXPECT_EQ(trace.buffer().errors().top().code, 12000u);
    const std::vector<test::Step> steps = trace.steps();
    // Stops the test here if steps are missing, since the checks below index the first two.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0].tag, "Thrd");
    char parent[32];
    std::snprintf(parent, sizeof parent, "Pa=0x%llx", static_cast<unsigned long long>(caller));
    EXPECT_EQ(test::textOf(*steps[0].event), "Thrd;TN=teardown;" + std::string(parent));
    EXPECT_EQ(steps[1].tag, "TcD1");
    EXPECT_EQ(steps[1].depth, 1);
}

TEST_F(TracedCall, RunOnNewThreadTurnsAnExceptionIntoTheCallersError) {
    test::FreshTrace trace;
    EXPECT_NO_THROW(runOnNewThread("thrower", [] { throw std::runtime_error("gone"); }));
    EXPECT_EQ(trace.buffer().errors().top().code, 11001u);
    // The tag is that of the exception event, not of a scope in the work.
    EXPECT_EQ(trace.buffer().errors().top().tag, traceTag("Excp"));
}

TEST_F(TracedCall, InvokeTaskReportsExceptionsAndEmptyTasks) {
    test::FreshTrace trace;
    EXPECT_TRUE(invokeTask([] {}));
    EXPECT_TRUE(currentErrorContext().isClear());
    EXPECT_FALSE(invokeTask(std::function<void()>()));
    EXPECT_EQ(currentErrorContext().top().code, 11001u);
    // Without this, the empty task's error could satisfy the check on the throwing task.
    currentErrorContext().clear();
    EXPECT_FALSE(invokeTask([] { throw std::runtime_error("x"); }));
    EXPECT_EQ(currentErrorContext().top().tag, traceTag("Excp"));
}

TEST(CrashReport, DescribesStructuredExceptions) {
    struct Case {
        CrashRecord record;
        std::vector<std::string> parts;
    };
    const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(&reportStructuredException);
    // For an access violation the first word picks the wording (1 writing, 8 executing, and 5,
    // which has no wording, is printed as a number) and the second is the address. An in-page
    // error adds a third word, its status, in decimal: 0xC000009C is 3221225628. A code without a
    // name appears as hex.
    const Case cases[] = {
        {{kAccessViolation, here, {8, 0xdead, 0}},
         {"EXCEPTION_ACCESS_VIOLATION in ", "executing address 0xdead"}},
        {{kAccessViolation, here, {1, 0x10, 0}}, {"writing address 0x10"}},
        {{kAccessViolation, here, {5, 0x10, 0}}, {"access of kind 5 to address 0x10"}},
        {{kInPageError, here, {0, 0x20, 0xC000009C}},
         {"reading address 0x20", "status 3221225628"}},
        {{0xC0000094u, here, {}}, {"EXCEPTION_INT_DIVIDE_BY_ZERO in "}},
        {{0x12345678u, here, {}}, {"0x12345678 in "}},
    };
    for (const Case& c : cases) {
        // A new trace for each case, so that the top error can't be one left by the case before.
        test::FreshTrace trace;
        EXPECT_EQ(reportStructuredException(c.record), 1);
        const ErrorRecord& top = currentErrorContext().top();
        EXPECT_EQ(top.code, 11000u);
        EXPECT_EQ(top.tag, traceTag("Crsh"));
        const std::string text = test::textOf(*top.event());
        for (const std::string& part : c.parts)
            EXPECT_NE(text.find(part), std::string::npos) << text;
    }
    std::string name;
    // The result says whether the code has a name; the text is filled in either way, here with
    // eight hex digits.
    EXPECT_FALSE(exceptionCodeName(1, name));
    EXPECT_EQ(name, "0x00000001");
    EXPECT_EQ(exceptionCodeTable().rows().size(), 22u);
}

} // namespace
} // namespace me
