#pragma once

#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_scope.h"

#include <benchmark/benchmark.h>
#include <optional>

namespace me {

// A trace is never trimmed while its buffer lives, so a run starts a fresh buffer (outside the
// timing) after every stepsPerBuffer steps, as a host call ends and the next one begins.
class RecycledTrace {
public:
    RecycledTrace(benchmark::State& state, int stepsPerBuffer)
        : state_(state), stepsPerBuffer_(stepsPerBuffer) {
        renew();
    }
    // A scope open in the current buffer.
    TraceScope& scope() { return *scope_; }
    void step() {
        if (++steps_ == stepsPerBuffer_) {
            state_.PauseTiming();
            renew();
            state_.ResumeTiming();
        }
    }

private:
    void renew() {
        scope_.reset();
        guard_ = ThreadTraceBufferGuard();
        guard_ = ThreadTraceRegistry::registerThread(nullptr);
        scope_.emplace("BmOu");
        steps_ = 0;
    }

    benchmark::State& state_;
    const int stepsPerBuffer_;
    ThreadTraceBufferGuard guard_;
    std::optional<TraceScope> scope_;
    int steps_ = 0;
};

} // namespace me
