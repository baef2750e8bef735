#pragma once

// The time and size records that node access, time access and layer geometry exchange, and that
// the shared record of a host effect reference keeps for later callback renders.

#include <cstdint>
#include <string>

namespace me {

// A time range of a render: times in frames at `timeScale` frames per second.
struct HostTimeRange {
    std::uint8_t flag = 1; // 1 when the layer's time runs unchanged
    double timeScale = 0.0;
    double first = 0.0;
    double second = 0.0;
    double third = 0.0;
    std::string label;
};

// The time part of a reference's shared record.
struct HostTimeInfo {
    static constexpr std::int32_t kQueried = 2;
    static constexpr std::int32_t kQueryFailed = 1;
    std::int32_t resultWord = 0;
    std::uint64_t nodePosition = 0;
    std::uint8_t nodeKindFlag = 0;
    std::int64_t start = 0;
    std::int64_t length = 0;
};

struct SourceRect {
    bool valid = false;
    std::int32_t width = -1;
    std::int32_t height = -1;
    float ratio = -1.0f;
};

// A node's size facts.
struct NodeFacts {
    bool valid = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t nodeKindFlag = 0;
};

// What a callback render reuses of its reference's shared record, copied under its lock.
struct HostSharedFacts {
    HostTimeInfo time;
    NodeFacts node;
};

struct Timecode {
    std::int32_t frames = 0, seconds = 0, minutes = 0, hours = 0;
    bool operator==(const Timecode&) const = default;
};

struct TimecodeF {
    float frames = 0, seconds = 0, minutes = 0, hours = 0;
};

} // namespace me
