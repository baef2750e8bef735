/*
 * Checks that tracing and error reporting still work while a thread is ending, when its
 * thread_local objects are being destroyed or atexit handlers run. One shared function opens a
 * scope and reports an error, and it is called from those late places. Two further tests cover
 * deeply nested error scopes and the facts a process knows about itself.
 */
#include "platform/process_info.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_scope.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace me {
namespace {

void traceAndReport() {
    TraceScope scope("TxA1");
    scope.addInt("Nr", 1);
    currentErrorContext().report(ErrorCode{11001}, kNoDetail, module::kRuntime, SourceLine{1},
                                 scope);
    // Leaves the error context empty, so the function can run several times on one thread.
    currentErrorContext().clear();
}

struct TracesWhenDestroyed {
    ~TracesWhenDestroyed() { traceAndReport(); }
};

// EXPECT_EXIT runs the block in a child process, so std::exit does not end the test program.
TEST(ThreadTraceExit, MainThreadTracesFromAtexitHandlersAndThreadLocalDestructors) {
    // On exit the main thread's thread_local objects are destroyed before atexit handlers
    // run; the thread's trace must still be there for both (the sanitizers see any misuse).
    EXPECT_EXIT(
        {
            traceAndReport();
            std::atexit(&traceAndReport);
            thread_local TracesWhenDestroyed late;
            (void)&late;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadTraceExit, WorkerThreadTracesFromThreadLocalDestructors) {
    std::thread([] {
        // Order matters: thread_local objects are destroyed in reverse order of construction, so
        // late goes before any that this call created. The second thread covers the case with no
        // earlier call.
        traceAndReport();
        thread_local TracesWhenDestroyed late;
        (void)&late;
    }).join();
    std::thread([] {
        // A thread whose first trace operation is in a thread_local destructor.
        thread_local TracesWhenDestroyed only;
        (void)&only;
    }).join();
}

TEST(ErrorScope, DeepNestingKeepsTheTopRecordValid) {
    ThreadTraceBufferGuard guard = ThreadTraceRegistry::registerThread(nullptr);
    TraceScope scope("TxB1");
    {
        std::vector<std::unique_ptr<ErrorScope>> scopes;
        // The scopes live in a vector because a loop cannot keep nested locals open.
        for (int i = 0; i < 200; ++i)
            scopes.push_back(std::make_unique<ErrorScope>(PendingError::kPropagate));
        currentErrorContext().report(ErrorCode{808004}, kNoDetail, module::kGpuPasses,
                                     SourceLine{9}, scope);
        // An open scope holds one record: 200 of them and the reported error.
        EXPECT_EQ(currentErrorContext().size(), 201u);
        // Closes the innermost scope first; the vector's own destructor promises no such order.
        while (!scopes.empty())
            scopes.pop_back();
    }
    // With kPropagate the error is handed outward through the 200 scopes, and only its record is
    // left.
    EXPECT_EQ(currentErrorContext().size(), 1u);
    EXPECT_EQ(currentErrorContext().top().code, 808004u);
}

TEST(ProcessInfo, FactsOfTheOwnProcess) {
    const ProcessInfo& info = ProcessInfo::instance();
    const std::u16string hex = info.processIdHex();
    const std::u16string decimal = info.processIdText();
    // The hex text is padded with zeros: process 4660 reads 00001234. Both texts hold plain
    // digits, so copying them unit by unit into a std::string loses nothing.
    EXPECT_EQ(hex.size(), 8u);
    EXPECT_EQ(std::stoul(std::string(hex.begin(), hex.end()), nullptr, 16), info.processId());
    EXPECT_EQ(std::string(decimal.begin(), decimal.end()), std::to_string(info.processId()));
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    EXPECT_LE(info.startMs(), nowMs);
    // One day is a wide margin, yet it catches a start time in a wrong unit, such as seconds.
    EXPECT_GT(info.startMs(), nowMs - 24LL * 3600 * 1000);
    EXPECT_EQ(cachedThreadId(), cachedThreadId());
}

} // namespace
} // namespace me
