/*
 * Pins the results of the CPU pixel arithmetic: blending and coverage on float colours, and
 * conversion between float, byte and half values. Tables of inputs and expected outputs drive most
 * checks, and each blend row works on its own copy of the destination, so no state passes between
 * rows. Two loops send whole ranges of encoded values through decoder and encoder, which must
 * return the same bits.
 */
#include "effects/cpu/pixel_codecs.h"
#include "effects/cpu/pixel_ops.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace me {
namespace {

// The blend rows fit source * (sa / result alpha) + destination * (1 - sa), where the result alpha
// is the larger one. For alphas 0.5 and 0.25, green is 1 * 0.25 / 0.5 = 0.5 and red is 1 * 0.75.
TEST(PixelOps, BlendAndCoverageRules) {
    enum Op { kBlend, kBlendCoverage, kCopyCoverage };
    const struct {
        const char* what;
        Op op;
        ColorF d, s;
        float c;
        ColorF want;
    } cases[] = {
        {"over opaque", kBlend, {0, 0, 1, 1}, {1, 0, 0, 0.5f}, 1, {0.5f, 0, 0.5f, 1}},
        {"larger alpha kept", kBlend, {1, 0, 0, 0.5f}, {0, 1, 0, 0.25f}, 1, {0.75f, 0.5f, 0, 0.5f}},
        {"transparent source",
         kBlend,
         {0.2f, 0.3f, 0.4f, 0.7f},
         {1, 1, 1, 0},
         1,
         {0.2f, 0.3f, 0.4f, 0.7f}},
        {"opaque source", kBlend, {0.2f, 0.3f, 0.4f, 0.7f}, {1, 0, 1, 1}, 1, {1, 0, 1, 1}},
        {"half cover", kBlendCoverage, {0, 0, 1, 1}, {1, 0, 0, 1}, 0.5f, {0.5f, 0, 0.5f, 1}},
        {"cover over transparent",
         kBlendCoverage,
         {0, 0, 0, 0},
         {0, 1, 0, 0.5f},
         0.5f,
         {0, 1, 0, 0.25f}},
        {"full cover blends", kBlendCoverage, {0, 0, 1, 1}, {1, 0, 0, 0.5f}, 1, {0.5f, 0, 0.5f, 1}},
        // Edges over transparent pixels keep their colour instead of darkening.
        {"copy over transparent", kCopyCoverage, {0, 0, 0, 0}, {1, 0, 0, 1}, 0.5f, {1, 0, 0, 0.5f}},
        {"copy of transparent", kCopyCoverage, {0, 0, 1, 1}, {0, 0, 0, 0}, 0.25f, {0, 0, 1, 0.75f}},
        {"copy mixes", kCopyCoverage, {0, 0, 1, 1}, {1, 0, 0, 1}, 0.5f, {0.5f, 0, 0.5f, 1}},
        {"copy full cover", kCopyCoverage, {0, 0, 1, 1}, {1, 0, 0, 0.5f}, 1, {1, 0, 0, 0.5f}},
    };
    for (const auto& c : cases) {
        ColorF d = c.d;
        if (c.op == kBlend)
            blendOver(d, c.s);
        else if (c.op == kBlendCoverage)
            blendOverCoverage(d, c.s, c.c);
        else
            copyCoverage(d, c.s, c.c);
        EXPECT_FLOAT_EQ(d.r, c.want.r) << c.what;
        EXPECT_FLOAT_EQ(d.g, c.want.g) << c.what;
        EXPECT_FLOAT_EQ(d.b, c.want.b) << c.what;
        EXPECT_FLOAT_EQ(d.a, c.want.a) << c.what;
    }
}

TEST(PixelCodecs, FloatToByteClampsAndTruncates) {
    EXPECT_EQ(floatToByte(1.5f), 255);
    EXPECT_EQ(floatToByte(-0.2f), 0);
    // The scaled value is truncated, not rounded: 0.999 * 255 is about 254.7 and gives 254.
    EXPECT_EQ(floatToByte(0.999f), 254);
    EXPECT_EQ(floatToByte(std::numeric_limits<float>::quiet_NaN()), 0);
    // With truncation, a decoded byte that scaled back to just below v would lose a step.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(floatToByte(byteToFloat(std::uint8_t(v))), v) << v;
}

// 65520 lies halfway between 65504 and 65536 and rounds up into exponent 31, which holds numbers
// here; 131072 is out of range and saturates.
TEST(PixelCodecs, FloatToHalfRoundsAndSaturates) {
    const struct {
        float in;
        std::uint16_t out;
    } cases[] = {
        {1.0f, 0x3c00},     {-2.0f, 0xc000},     {0x1p-24f, 0x0001},   {0x1p-15f, 0x0200},
        {65520.0f, 0x7c00}, {131072.0f, 0x7fff}, {-131072.0f, 0xffff}, {0.0f, 0x0000},
        {0x1p-26f, 0x0000}, {0.5f, 0x3800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatToCpuHalf(c.in), c.out) << c.in;
}

TEST(PixelCodecs, HalfToFloatDecodesSubnormalsExactly) {
    EXPECT_EQ(cpuHalfToFloat(0x0001), 0x1p-24f);
    EXPECT_EQ(cpuHalfToFloat(0x8001), -0x1p-24f);
    EXPECT_EQ(cpuHalfToFloat(0x3c00), 1.0f);
    EXPECT_EQ(cpuHalfToFloat(0x7c00), 65536.0f); // exponent 31 is an ordinary exponent
    // Covers zero, the subnormals and the normal values below 65536.
    for (std::uint32_t h = 0; h < 0x7c00; ++h)
        ASSERT_EQ(floatToCpuHalf(cpuHalfToFloat(std::uint16_t(h))), h) << h;
}

} // namespace
} // namespace me
