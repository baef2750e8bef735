#pragma once

#include <cstdint>

namespace me {

// The trace clock: milliseconds since the process started, read from the steady clock, so it
// never runs backwards when the wall clock is set. Every trace time is on this clock.
std::int64_t msSinceProcessStart();

// Milliseconds from `from` to `to` on the trace clock; never negative, so a time stamped by
// another thread an instant later than `to` reads as 0, not as a huge span.
constexpr std::int64_t elapsedMs(std::int64_t from, std::int64_t to) {
    return to > from ? to - from : 0;
}

} // namespace me
