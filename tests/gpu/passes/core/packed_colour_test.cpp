/*
 * Checks that bits 16-23, 8-15 and 0-7 become x, y and z over 255, with w taken from the argument.
 */
#include "gpu/passes/core/packed_colour.h"

#include <cmath>
#include <gtest/gtest.h>

namespace me {
namespace {

TEST(PackedColour, DividesEachByteIgnoringTheTopOne) {
    const Vec4f c = packedColourToVec4(0xAB336699u, 0.25f);
    EXPECT_EQ(c, (Vec4f{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0.25f}));
    EXPECT_EQ(packedColourToVec3(0xFF00FF80u), (Vec3f{0.0f, 1.0f, 128 / 255.0f}));
    const Vec4f linear = packedColourToLinearVec4(0x00FF80u, 0.5f);
    EXPECT_EQ(linear.x, 0.0f);
    EXPECT_EQ(linear.y, 1.0f);
    // Only this component changes under the power; 0 and 1 map to themselves.
    EXPECT_FLOAT_EQ(linear.z, std::pow(128 / 255.0f, kGamma));
    EXPECT_EQ(linear.w, 0.5f);
}

} // namespace
} // namespace me
