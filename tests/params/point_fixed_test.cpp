/*
 * Checks two conversions into signed 16.16 fixed point: record coordinates become whole percent,
 * cut toward zero, while host units keep their fraction and round to the nearest 1/65536. Both
 * tables also pin NaN to 0 and far-out input to a limit.
 */
#include "params/point_fixed.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace me {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// 0.339 is 33.9 percent and gives 33; -0.259 gives -25, not -26. The upper limit stays below kMax
// because the fraction bits are zero.
TEST(PointFixed, SetUpRecordsHoldWholePercentInSixteenSixteen) {
    struct Case {
        float coordinate;
        std::int32_t fixed;
    } cases[] = {
        {0.5f, 50 << 16},
        {0.0f, 0},
        {1.0f, 100 << 16},
        {0.339f, 33 << 16},
        {-0.259f, -25 * 65536},
        // Far outside the layer the whole number saturates instead of overflowing the shift.
        {1e6f, 32767 * 65536},
        {-1e6f, kMin},
        {std::nanf(""), 0},
        {std::numeric_limits<float>::infinity(), 32767 * 65536},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointRecordFixed(c.coordinate), c.fixed) << c.coordinate;
}

TEST(PointFixed, HostUnitsRoundHalfAwayFromZeroAndSaturate) {
    struct Case {
        double units;
        std::int32_t fixed;
    } cases[] = {
        {-25.0, -25 * 65536}, {2.5 / 65536, 3}, {-2.5 / 65536, -3}, {2.4 / 65536, 2},
        {-2.4 / 65536, -2},   {1e9, kMax},      {-1e9, kMin},       {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedFromHostUnits(c.units), c.fixed) << c.units;
    EXPECT_DOUBLE_EQ(hostUnitsFromFixed(-25 * 65536), -25.0);
}

} // namespace
} // namespace me
