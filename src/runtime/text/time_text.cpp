/*
 * Writes durations as hours down to milliseconds, and points in time as dates in UTC or local
 * time. Both date functions round down to the second through floorDiv, so the seconds and the
 * appended milliseconds fit together before 1970 too.
 */
#include "runtime/text/time_text.h"

#include "runtime/values/version.h"

#include <cstdio>
#include <ctime>

namespace me {
namespace {

// Plain division rounds towards zero and would put -1 ms into second 0; here it falls into second
// -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

DurationParts splitDuration(std::uint64_t ms) {
    // Each remainder drops the larger units before the division: 3725005 ms gives 1 h, 2 min, 5 s
    // and 5 ms.
    return {ms / 3600000u, static_cast<std::uint32_t>(ms % 3600000u / 60000u),
            static_cast<std::uint32_t>(ms % 60000u / 1000u),
            static_cast<std::uint32_t>(ms % 1000u)};
}

std::string formatDuration(std::uint64_t milliseconds, bool compact) {
    const DurationParts parts = splitDuration(milliseconds);
    char buffer[100];
    std::string text;
    if (!compact || parts.hours != 0) {
        std::snprintf(buffer, sizeof buffer, "%lluh ",
                      static_cast<unsigned long long>(parts.hours));
        text += buffer;
    }
    // A text that is not empty already holds hours, so minutes follow even when they are 0.
    if (!compact || parts.minutes != 0 || !text.empty()) {
        std::snprintf(buffer, sizeof buffer, "%um ", parts.minutes);
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%us %ums", parts.seconds, parts.milliseconds);
    return text + buffer;
}

std::string formatDateTime(std::int64_t msSince1970, DateTimeForm form) {
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(msSince1970, 1000));
    std::tm fields{};
    const bool ok = form == DateTimeForm::kIso ? gmtime_r(&seconds, &fields) != nullptr
                                               : localtime_r(&seconds, &fields) != nullptr;
    if (!ok)
        return {};
    char buffer[64];
    const std::size_t length = std::strftime(
        buffer, sizeof buffer,
        form == DateTimeForm::kIso ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &fields);
    return std::string(buffer, length);
}

std::string formatDateTimeMs(std::int64_t msSince1970, DateTimeForm form) {
    // Ranges from 0 to 999 even for negative times: -1 gives -1 + 1000 = 999. Three digits are
    // therefore enough, and the buffer has room to spare.
    const auto ms = static_cast<int>(msSince1970 - floorDiv(msSince1970, 1000) * 1000);
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%c%03d", Version::kSeparator, ms);
    return formatDateTime(msSince1970, form) + buffer;
}

} // namespace me
