#include "runtime/trace/trace_clock.h"

#include "platform/process_info.h"

#include <chrono>

namespace me {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The steady clock's reading at the anchor and how long the process had run by then (from the
// wall clock, read once, so a later change of the wall clock moves no trace time).
struct ClockAnchor {
    SteadyClock::time_point steady = SteadyClock::now();
    std::int64_t msAtAnchor = [] {
        const std::int64_t wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
        return elapsedMs(ProcessInfo::instance().startMs(), wallMs);
    }();
};

const ClockAnchor& anchor() {
    static const ClockAnchor value;
    return value;
}

} // namespace

std::int64_t msSinceProcessStart() {
    const ClockAnchor& a = anchor();
    const auto sinceAnchor =
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - a.steady);
    return a.msAtAnchor + sinceAnchor.count();
}

} // namespace me
