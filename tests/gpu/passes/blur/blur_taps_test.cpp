#include "gpu/passes/blur/blur_taps.h"
#include "gpu/passes/core/pass_constants.h"

#include <cmath>
#include <gtest/gtest.h>

namespace me {
namespace {

TEST(BlurTaps, ShortLengthsCopyAndTypesMapToTheirEntries) {
    EXPECT_FALSE(blurGeometry(16, 8, 1, 30, 0, 0));
    EXPECT_FALSE(blurGeometry(16, 8, 1, 30, kMinBlurLength / kD, 0));
    EXPECT_FALSE(blurGeometry(16, 8, 1, 30, std::nanf(""), 0));
    EXPECT_TRUE(blurGeometry(16, 8, 1, 30, -1, 0)) << "a negative length mirrors";

    const std::optional<int> expected[] = {0, 2, 4, 5, 3, std::nullopt, std::nullopt};
    for (int type = 0; type < 7; ++type)
        EXPECT_EQ(entryForBlurType(type), expected[type]) << type;
    EXPECT_EQ(entryForBlurType(-1), std::nullopt);
}

TEST(BlurTaps, DirectionalTapsSpreadEvenlyAlongTheAngle) {
    // Angle 180 points straight up: theta 0, so only y moves; a 16 x 8 region at aspect 1.
    const auto g = blurGeometry(16, 8, 1, 180, 0.25f, 0);
    ASSERT_TRUE(g);
    const BlurTaps taps = directionalTaps(*g);
    for (std::size_t k = 0; k < 15; ++k) {
        const float c = (float(k) - 7) / 7;
        EXPECT_NEAR(taps.tap[2 * k], 0, 1e-7);
        EXPECT_NEAR(taps.tap[2 * k + 1], c * 0.25f * kD * kB, 1e-6) << k;
        EXPECT_EQ(taps.next[2 * k + 1], taps.tap[2 * k + 1]);
        EXPECT_EQ(taps.weight[k], 0);
    }
    // A quarter turn later the direction is x, divided by the aspect of the region (2).
    const BlurTaps across = directionalTaps(*blurGeometry(16, 8, 1, 270, 0.25f, 0));
    EXPECT_NEAR(across.tap[28], 0.25f * kD * kB / 2, 1e-6);
    EXPECT_NEAR(across.tap[29], 0, 1e-6);
}

TEST(BlurTaps, AxisTapsSnapToPixelsAndKeepTheRemainderAsWeight) {
    // Straight up over 8 rows: tap 14 lies at 0.5 = 4 rows exactly, tap 13 at 6/7 of that.
    const auto g = blurGeometry(16, 8, 1, 180, 0.25f, 0);
    const BlurTaps taps = axisTaps(*g, 16, 8);
    EXPECT_NEAR(taps.tap[29], 0.5f, 1e-6);
    EXPECT_NEAR(taps.weight[14], 0, 1e-5);
    const float raw = 0.5f * 6 / 7; // 3.43 rows
    EXPECT_NEAR(taps.tap[27], 3.0f / 8, 1e-6) << "snapped towards zero";
    EXPECT_NEAR(taps.weight[13], raw * 8 - 3, 1e-5);
    EXPECT_NEAR(taps.next[27], 2.0f / 8, 1e-6) << "one row on";
    for (std::size_t k = 0; k < 15; ++k)
        EXPECT_EQ(taps.tap[2 * k], 0) << "x untouched on the vertical axis";
    // The centre tap is its own neighbour, at (0, 0) without bias.
    EXPECT_EQ(taps.tap[14], 0);
    EXPECT_EQ(taps.tap[15], 0);
    EXPECT_EQ(taps.next[14], 0);
    EXPECT_EQ(taps.next[15], 0);

    // Exactly diagonal counts as vertical.
    BlurGeometry tilted = *g;
    tilted.cs = tilted.sn = 0.5f;
    tilted.dirX = tilted.dirY = 0.1f;
    const BlurTaps diagonal = axisTaps(tilted, 16, 8);
    for (std::size_t k = 0; k < 15; ++k)
        EXPECT_EQ(diagonal.tap[2 * k], 0) << k;
}

TEST(BlurTaps, SpiralRadiusFactorsGrowAsRPlusItsInverse) {
    // With the start on the y axis turned by the step, entry n has radius factor |entry| / |start|.
    const float radius = 1;
    const auto table = spiralTable(radius, 1 / kB);
    const double start = std::hypot(double(radius), radius / std::sqrt(double(kSpiralStart)));
    const double factors[] = {1, 1.5, 1.9, 2.2448276};
    for (std::size_t n = 0; n < 4; ++n)
        EXPECT_NEAR(std::hypot(table[2 * n], table[2 * n + 1]) / start, factors[n], 1e-5) << n;
    EXPECT_NEAR(std::hypot(table[254], table[255]) / start, 15.129, 1e-3);
}

} // namespace
} // namespace me
