/*
 * Checks how millisecond counts turn into duration parts, duration text and date text. Durations
 * are unsigned lengths, while dates are signed milliseconds since 1970 and come in an ISO form in
 * UTC or a local form with a space between date and time.
 */
#include "runtime/text/time_text.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace {

TEST(Duration, SplitsIntoParts) {
    // 3723004 = 1 * 3600000 + 2 * 60000 + 3 * 1000 + 4.
    const me::DurationParts parts = me::splitDuration(3723004);
    EXPECT_EQ(parts.hours, 1u);
    EXPECT_EQ(parts.minutes, 2u);
    EXPECT_EQ(parts.seconds, 3u);
    EXPECT_EQ(parts.milliseconds, 4u);
    // This is about 5.1e12 hours, more than 32 bits can hold.
    EXPECT_EQ(me::splitDuration(UINT64_MAX).hours, UINT64_MAX / 3600000u);
}

TEST(Duration, FullAndCompactForms) {
    EXPECT_EQ(me::formatDuration(4000, false), "0h 0m 4s 0ms");
    EXPECT_EQ(me::formatDuration(4000, true), "4s 0ms");
    EXPECT_EQ(me::formatDuration(0, true), "0s 0ms");
    EXPECT_EQ(me::formatDuration(62005, true), "1m 2s 5ms");
    // The compact form drops only leading zero parts; zeros after the first shown part stay.
    EXPECT_EQ(me::formatDuration(3600005, true), "1h 0m 0s 5ms");
    EXPECT_EQ(me::formatDuration(3723004, false), "1h 2m 3s 4ms");
}

TEST(DateTime, IsoFormIsUtcAndReadsBack) {
    // 2021-03-04T05:06:07.089 UTC
    const std::int64_t ms = 1614834367089;
    EXPECT_EQ(me::formatDateTime(ms), "2021-03-04T05:06:07");
    EXPECT_EQ(me::formatDateTimeMs(ms), "2021-03-04T05:06:07.089");
    EXPECT_EQ(me::formatDateTimeMs(0), "1970-01-01T00:00:00.000");
    // Times before 1970 round down, so the milliseconds stay between 0 and 999.
    EXPECT_EQ(me::formatDateTimeMs(-1), "1969-12-31T23:59:59.999");
    EXPECT_EQ(juce::Time::fromISO8601(me::formatDateTimeMs(ms)).toMilliseconds(), ms);
}

TEST(DateTime, LocalFormForPeople) {
    setenv("TZ", "UTC", 1);
    // tzset makes the C library read TZ again; local time then equals UTC and the expected text
    // holds on any machine.
    tzset();
    EXPECT_EQ(me::formatDateTime(1614834367089, me::DateTimeForm::kLocal), "2021-03-04 05:06:07");
    EXPECT_EQ(me::formatDateTimeMs(1614834367089, me::DateTimeForm::kLocal),
              "2021-03-04 05:06:07.089");
}

} // namespace
