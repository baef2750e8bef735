#pragma once

#include "runtime/trace/thread_trace.h"

#include <string>
#include <vector>

namespace me::test {

struct Step {
    TraceEntryKind kind;
    std::string tag;
    std::int32_t depth;
    const TraceEvent* event;
};

// The buffer's trace, oldest step first.
inline std::vector<Step> stepsOf(const ThreadTraceBuffer& buffer) {
    std::vector<Step> steps;
    buffer.forEachEntry([&](const TraceEntry& entry) {
        steps.push_back(
            {entry.kind(), traceTagText(entry.event().tag()), entry.depth(), &entry.event()});
        return true;
    });
    return {steps.rbegin(), steps.rend()};
}

// The steps added after the first `from` ones.
inline std::vector<Step> stepsSince(const ThreadTraceBuffer& buffer, std::size_t from) {
    std::vector<Step> all = stepsOf(buffer);
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

// The event's report text, compact.
inline std::string textOf(const TraceEvent& event) {
    std::string text;
    event.writeText(text, true);
    return text;
}

// Runs the test body inside a fresh registered buffer, so each test sees only its own trace.
class FreshTrace {
public:
    FreshTrace() : guard_(ThreadTraceRegistry::registerThread(nullptr)) {}
    ThreadTraceBuffer& buffer() const { return *guard_.buffer(); }
    std::vector<Step> steps() const { return stepsOf(buffer()); }

private:
    ThreadTraceBufferGuard guard_;
};

} // namespace me::test
