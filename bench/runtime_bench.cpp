#include "recycled_trace.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/log.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_clock.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/trace/traced_call.h"

#include <benchmark/benchmark.h>
#include <optional>

namespace me {
namespace {

void BM_TraceClockRead(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(msSinceProcessStart());
}
BENCHMARK(BM_TraceClockRead);

// The test every trace scope and field makes before it builds a log text (the log is off here).
void BM_TraceLogEnabledCheck(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(isLogEnabled(kTraceLogChannel));
}
BENCHMARK(BM_TraceLogEnabledCheck);

// The argument is the number of scopes per buffer: a few hundred is a usual host call; a long
// one also pays for fresh memory as its trace grows.
void BM_TraceScopeWithTwoIntFields(benchmark::State& state) {
    RecycledTrace trace(state, static_cast<int>(state.range(0)));
    std::int32_t value = 0;
    for (auto _ : state) {
        {
            TraceScope scope("BmSc");
            scope.addInt("Wi", value).addInt("He", value + 1);
        }
        ++value;
        trace.step();
    }
}
BENCHMARK(BM_TraceScopeWithTwoIntFields)->Arg(256)->Arg(1 << 16);

// A report into a clear context, then the clear that makes the context clear again.
void BM_ReportIntoClearContextAndClear(benchmark::State& state) {
    RecycledTrace trace(state, 256);
    for (auto _ : state) {
        ErrorContext& errors = currentErrorContext();
        errors.report(ErrorCode{808002}, kNoDetail, module::kGpuPasses, SourceLine{120},
                      trace.scope());
        errors.clear();
        trace.step();
    }
}
BENCHMARK(BM_ReportIntoClearContextAndClear);

void BM_RunTracedEmptyTask(benchmark::State& state) {
    for (auto _ : state)
        runTraced(nullptr, [] {});
}
BENCHMARK(BM_RunTracedEmptyTask);

} // namespace
} // namespace me
