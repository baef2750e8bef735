#pragma once

#include <cstdint>
#include <string_view>

namespace me::platform {

std::uint32_t processId();
// The kernel's id of the calling thread (not a pthread handle); asked of the system on every call.
std::uint64_t currentThreadId();
// The effective user id: named objects and folders belong to it.
std::uint32_t userId();

enum class ProcessLookup : int { kFailed = 0, kNoSuchProcess = 1, kRead = 2 };

struct ProcessStartTime {
    ProcessLookup state = ProcessLookup::kFailed;
    std::int64_t startMs = 0; // ms since 1970 (UTC); 0 unless read
};

// When a process started, read from /proc the same way for this process and any other, so a
// time written by one process compares equal to the same process's time read by another.
ProcessStartTime processStartTime(std::uint32_t pid);

// The start time out of the text of /proc/<pid>/stat; exposed for tests of hostile contents.
[[nodiscard]] bool parseProcessStartTicks(std::string_view statText, std::uint64_t& ticks);

} // namespace me::platform
