#include "effects/cpu/cursors.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(CoverageSpan, FloorsAndLetsTheFirstWeightWin) {
    const struct {
        float p, q;
        std::int32_t first, last;
        float firstWeight, lastWeight;
    } cases[] = {
        {0.5f, 1.0f, 0, 0, 0.5f, 1.0f},     // the empty last cell is dropped
        {0.25f, 0.75f, 0, 0, 0.5f, 0.0f},   // one cell
        {0.5f, 2.25f, 0, 2, 0.5f, 0.25f},   // first, a full middle, last
        {-1.5f, -0.5f, -2, -1, 0.5f, 0.5f}, // floor, not truncation toward zero
        {1.0f, 3.0f, 1, 2, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const CoverageSpan span = CoverageSpan::of(c.p, c.q);
        EXPECT_EQ(span.first, c.first) << c.p << " " << c.q;
        EXPECT_EQ(span.last, c.last) << c.p << " " << c.q;
        EXPECT_FLOAT_EQ(span.weightAt(span.first), c.firstWeight) << c.p << " " << c.q;
        if (span.last != span.first) {
            EXPECT_FLOAT_EQ(span.weightAt(span.last), c.lastWeight) << c.p << " " << c.q;
        }
    }
}

} // namespace
} // namespace me
