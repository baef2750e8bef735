/*
 * Checks shape set-up on the CPU, with no device involved. One test runs the block-filling
 * function on a hand-made record and compares the corner radii, aspect and inset it returns. The
 * other recomputes a turned box's bounds from its corner circles and compares them with the
 * function's four results, in the order left, right, bottom, top.
 */
#include "gpu/passes/shapes/shape_block.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace me {
namespace {

TEST(ShapeBlock, OnlyANegativeInsetShrinksTheCorners) {
    ShapeRecord shape;
    shape.size[0] = 0.4f;
    shape.size[1] = 0.2f;
    shape.corners[0] = 0.5f;
    shape.corners[3] = 1.0f;
    for (const float inset : {0.1f, -0.05f}) {
        SCOPED_TRACE(inset);
        shape.inset = inset;
        const ShapeBlock block = fillShapeBlock({0, 0, 16, 8}, 1.5f, shape);
        // Inset 0.1 leaves the scale at the smaller half-size, 0.2; inset -0.05 lowers it to 0.15,
        // so the 0.5 corner becomes 0.075.
        const float scale = std::min(inset, 0.0f) + 0.2f;
        EXPECT_FLOAT_EQ(block.corners[0], 0.5f * scale);
        EXPECT_FLOAT_EQ(block.corners[3], scale);
        // 16 / 8 times the 1.5 argument.
        EXPECT_FLOAT_EQ(block.aspect, 3.0f);
        EXPECT_EQ(block.inset, inset);
    }
}

// Each side of the turned box lies on one of its four corner circles: the extents are the
// extremes over all four, whichever quadrant the angle is in.
TEST(RotatedBoxExtents, AreTheExtremesOfTheTurnedCornerCircles) {
    const float size[2] = {0.4f, 0.25f};
    const float k[4] = {0.05f, 0.1f, 0.0f, 0.2f}; // (+x -y), (+x +y), (-x -y), (-x +y)
    // Each centre sits one radius inside both sides; the zero radius makes its circle a bare
    // corner point.
    const float centres[4][2] = {{size[0] - k[0], k[0] - size[1]},
                                 {size[0] - k[1], size[1] - k[1]},
                                 {k[2] - size[0], k[2] - size[1]},
                                 {k[3] - size[0], size[1] - k[3]}};
    for (const float angle : {0.3f, -0.3f, 2.5f, -2.5f, 0.0f}) {
        SCOPED_TRACE(angle);
        // The cosine is negative at 2.5 and -2.5, which changes the corner that reaches each side.
        const float s = std::sin(angle), c = std::cos(angle);
        float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
        for (int i = 0; i < 4; ++i) {
            const float x = centres[i][0] * c - centres[i][1] * s;
            const float y = centres[i][0] * s + centres[i][1] * c;
            left = std::min(left, x - k[i]);
            right = std::max(right, x + k[i]);
            bottom = std::min(bottom, y - k[i]);
            top = std::max(top, y + k[i]);
        }
        const auto e = rotatedBoxExtents(size, k, angle);
        EXPECT_NEAR(e[0], left, 1e-6f);
        EXPECT_NEAR(e[1], right, 1e-6f);
        EXPECT_NEAR(e[2], bottom, 1e-6f);
        EXPECT_NEAR(e[3], top, 1e-6f);
    }
}

} // namespace
} // namespace me
