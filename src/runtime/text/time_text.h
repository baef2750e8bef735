#pragma once

#include <cstdint>
#include <string>

// Texts of durations and of points in time.
namespace me {

struct DurationParts {
    std::uint64_t hours = 0;
    std::uint32_t minutes = 0;
    std::uint32_t seconds = 0;
    std::uint32_t milliseconds = 0;
};
DurationParts splitDuration(std::uint64_t milliseconds);

// Full: "0h 0m 4s 0ms". Compact: hours and minutes only from the first one that is not 0
// ("4s 0ms", "1h 0m 2s 5ms").
std::string formatDuration(std::uint64_t milliseconds, bool compact);

enum class DateTimeForm {
    kIso,   // UTC "2026-03-01T14:05:09": in file names and files, read back whatever the zone
    kLocal, // local "2026-03-01 15:05:09": for people
};

// A time in ms since 1970 to the second; the Ms form appends the separator and the
// milliseconds as three digits ("2026-03-01T14:05:09.042").
std::string formatDateTime(std::int64_t msSince1970, DateTimeForm form = DateTimeForm::kIso);
std::string formatDateTimeMs(std::int64_t msSince1970, DateTimeForm form = DateTimeForm::kIso);

} // namespace me
