/*
 * Checks an easing curve held as a table of points, in the two kinds that the version passed to
 * the constructor selects: legacy for 5.1.2 and current for 5.2.0. The tests look at the stored
 * points, at values evaluated inside and outside [0, 1], and at the search for the segment that
 * holds an x.
 */
#include "runtime/values/easing_table.h"

#include <cmath>
#include <gtest/gtest.h>

namespace me {
namespace {

constexpr Version kLegacy{5, 1, 2};
constexpr Version kCurrent{5, 2, 0};

TEST(EasingTable, HasItsEndPointAndMeetsZeroAndOneForTheDefaultCurves) {
    for (const Version version : {kLegacy, kCurrent}) {
        const EasingTable table(0.0f, 0.0f, 0.0f, 0.0f, version);
        EXPECT_EQ(table.legacyCurve(), version == kLegacy);
        EXPECT_EQ(table.points().size(), 301u);
        // The last point is exactly (1, 1), so it is compared without a tolerance, unlike the
        // evaluated value below.
        EXPECT_EQ(table.points()[300].x, 1.0f);
        EXPECT_EQ(table.points()[300].y, 1.0f);
        EXPECT_EQ(table.evaluate(0.0f), 0.0f);
        EXPECT_NEAR(table.evaluate(1.0f), 1.0f, 1e-6f);
    }
}

TEST(EasingTable, TheLegacyCurveWithoutEasingIsTheIdentityInsideAndOutside) {
    const EasingTable table(0.0f, 0.0f, 0.0f, 0.0f, kLegacy);
    for (float x = 0.0f; x <= 1.0f; x += 0.0371f)
        EXPECT_NEAR(table.evaluate(x), x, 2e-5f) << x;
    // Outside [0, 1] the ends' slopes continue.
    EXPECT_NEAR(table.evaluate(-0.5f), -0.5f, 1e-3f);
    EXPECT_NEAR(table.evaluate(1.5f), 1.5f, 1e-3f);
}

TEST(EasingTable, EasingSlowsTheStartAndRebuildKeepsTheCurveKind) {
    EasingTable table(60.0f, 0.0f, 0.0f, 0.0f, kLegacy);
    EXPECT_LT(table.evaluate(0.2f), 0.2f);
    // rebuild takes no version, so the kind must survive from construction. Being back on the
    // identity shows that the eased points were replaced.
    table.rebuild(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(table.legacyCurve());
    EXPECT_NEAR(table.evaluate(0.2f), 0.2f, 2e-5f);
    // An overshoot of the current curve goes below 0 before it rises.
    const EasingTable overshoot(0.0f, 0.0f, 1.0f, 0.0f, kCurrent);
    EXPECT_LT(overshoot.evaluate(0.1f), 0.0f);
    EXPECT_TRUE(std::isfinite(overshoot.evaluate(0.5f)));
}

TEST(EasingTable, SegmentsAreFoundByTheirUpperEnds) {
    const EasingTable table(0.0f, 0.0f, 0.0f, 0.0f, kLegacy);
    EXPECT_EQ(table.segmentOf(0.0f), 0u); // no segment holds 0: the first one
    // A segment includes its upper end, so 1 belongs to the last of the 300 segments.
    EXPECT_EQ(table.segmentOf(1.0f), 299u);
    const std::size_t i = table.segmentOf(0.5f);
    EXPECT_LT(table.points()[i].x, 0.5f);
    EXPECT_GE(table.points()[i + 1].x, 0.5f);
}

} // namespace
} // namespace me
