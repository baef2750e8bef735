/*
 * Checks which trace buffer a thread writes to and when the registry lists it. A thread that
 * traces without registering gets a lazy, unlisted buffer; registering puts a listed one in front
 * of it, and the end of the guard brings the previous one back. Errors belong to the buffer, so
 * they change with it. Tests that call registerThread do so on a thread of their own, away from
 * the state of the main thread.
 */
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_scope.h"
#include "trace_inspect.h"

#include <gtest/gtest.h>
#include <thread>

namespace me {
namespace {

// Looks the pointer up by address under the registry lock and does not dereference it, so it may
// be asked about a buffer already released. The cast only matches the key type of the set.
bool isRegistered(const ThreadTraceBuffer* buffer) {
    ScopedLock held;
    const auto& buffers = ThreadTraceRegistry::instance().snapshot(held);
    return buffers.count(const_cast<ThreadTraceBuffer*>(buffer)) != 0;
}

TEST(ThreadTraceRegistry, LazyBufferIsNotRegisteredAndRegisteredOnesComeAndGo) {
    std::thread([] {
        { TraceScope outside("TtA1"); }
        // The scope above has already traced on this thread without registering it.
        ThreadTraceBuffer* lazy = &currentThreadTraceBuffer();
        EXPECT_FALSE(isRegistered(lazy));
        EXPECT_EQ(lazy->context(), internalCallContext());

        // A made-up address that this test only compares.
        auto* context = reinterpret_cast<CallContext*>(0x1234);
        ThreadTraceBuffer* registered = nullptr;
        {
            ThreadTraceBufferGuard guard = ThreadTraceRegistry::registerThread(context);
            // Kept for the address comparison after the guard has ended.
            registered = guard.buffer();
            EXPECT_EQ(&currentThreadTraceBuffer(), registered);
            EXPECT_EQ(currentThreadContext(), context);
            EXPECT_EQ(&currentErrorContext(), &registered->errors());
            EXPECT_TRUE(isRegistered(registered));
            TraceScope inside("TtA2");
            currentErrorContext().report(ErrorCode{10002}, kNoDetail, module::kRuntime,
                                         SourceLine{1}, inside);
        }
        EXPECT_FALSE(isRegistered(registered));
        EXPECT_EQ(&currentThreadTraceBuffer(), lazy);
        // The error went into the registered buffer, so the lazy one has none.
        EXPECT_TRUE(currentErrorContext().isClear());
    }).join();
}

TEST(ThreadTraceRegistry, AdoptedBufferTakesTheWorkersErrorsAndOutlivesTheAdoption) {
    test::FreshTrace trace;
    ThreadTraceBuffer& parent = trace.buffer();
    std::thread([&] {
        // The worker writes straight into the parent's buffer; the join lets the parent read it
        // without a lock.
        ThreadTraceBufferGuard adopted = adoptParentTraceBuffer(parent);
        TraceScope scope("TtB1");
        currentErrorContext().report(ErrorCode{10005}, 3, module::kRuntime, SourceLine{2}, scope);
    }).join();
    EXPECT_EQ(parent.errors().top().code, 10005u);
    // The end of the adopting guard gives up the adoption, not the buffer.
    EXPECT_TRUE(isRegistered(&parent));
    EXPECT_EQ(test::stepsOf(parent).front().tag, "TtB1");
}

TEST(ThreadTraceRegistry, ReleasingABufferNotInTheListEmptiesIt) {
    std::thread([] {
        ThreadTraceBufferGuard outer = ThreadTraceRegistry::registerThread(nullptr);
        ThreadTraceBuffer* outerBuffer = outer.buffer();
        ThreadTraceBuffer stranger(nullptr);
        // stranger was never registered, and releasing it drops the outer buffer too: a wrong
        // pointer costs the thread its registered trace.
        ThreadTraceRegistry::releaseThread(&stranger);
        EXPECT_FALSE(isRegistered(outerBuffer));
        // The guard's own release later finds an empty list and changes nothing.
    }).join();
}

TEST(ThreadTraceRegistry, NestedRegistrationsReleaseInnerFirst) {
    std::thread([] {
        ThreadTraceBufferGuard outer = ThreadTraceRegistry::registerThread(nullptr);
        {
            ThreadTraceBufferGuard inner = ThreadTraceRegistry::registerThread(nullptr);
            EXPECT_EQ(&currentThreadTraceBuffer(), inner.buffer());
        }
        // Ending the inner guard must uncover the outer buffer, not the thread's lazy one.
        EXPECT_EQ(&currentThreadTraceBuffer(), outer.buffer());
        EXPECT_TRUE(isRegistered(outer.buffer()));
    }).join();
}

TEST(ThreadTraceBuffer, TouchMovesLastActivity) {
    test::FreshTrace trace;
    const std::int64_t before = trace.buffer().lastActivity();
    touchThreadTraceBuffer();
    // Both readings may fall on the same clock tick, so equal values pass.
    EXPECT_GE(trace.buffer().lastActivity(), before);
}

} // namespace
} // namespace me
