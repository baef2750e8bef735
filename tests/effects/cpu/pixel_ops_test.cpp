#include "effects/cpu/pixel_codecs.h"
#include "effects/cpu/pixel_ops.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace me {
namespace {

void expectColour(const ColorF& got, const ColorF& want) {
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.g, want.g);
    EXPECT_FLOAT_EQ(got.b, want.b);
    EXPECT_FLOAT_EQ(got.a, want.a);
}

TEST(PixelOps, BlendOverWeighsByAlphaAndKeepsTheLargerAlpha) {
    ColorF d{0, 0, 1, 1};
    blendOver(d, {1, 0, 0, 0.5f});
    expectColour(d, {0.5f, 0, 0.5f, 1});

    d = {1, 0, 0, 0.5f};
    blendOver(d, {0, 1, 0, 0.25f});
    expectColour(d, {0.75f, 0.5f, 0, 0.5f});

    d = {0.2f, 0.3f, 0.4f, 0.7f};
    blendOver(d, {1, 1, 1, 0}); // transparent source: nothing
    expectColour(d, {0.2f, 0.3f, 0.4f, 0.7f});
    blendOver(d, {1, 0, 1, 1}); // opaque source replaces
    expectColour(d, {1, 0, 1, 1});
}

TEST(PixelOps, BlendOverCoverageMixesBySharedCover) {
    ColorF d{0, 0, 1, 1};
    blendOverCoverage(d, {1, 0, 0, 1}, 0.5f);
    expectColour(d, {0.5f, 0, 0.5f, 1});

    d = {0, 0, 0, 0};
    blendOverCoverage(d, {0, 1, 0, 0.5f}, 0.5f); // over transparent: colour kept, alpha shared
    expectColour(d, {0, 1, 0, 0.25f});
}

TEST(PixelOps, CopyCoverageKeepsColourAtEdgesOverTransparency) {
    ColorF d{0, 0, 0, 0};
    copyCoverage(d, {1, 0, 0, 1}, 0.5f);
    expectColour(d, {1, 0, 0, 0.5f});

    d = {0, 0, 1, 1};
    copyCoverage(d, {0, 0, 0, 0}, 0.25f); // a transparent source takes its share of alpha only
    expectColour(d, {0, 0, 1, 0.75f});

    d = {0, 0, 1, 1};
    copyCoverage(d, {1, 0, 0, 1}, 0.5f);
    expectColour(d, {0.5f, 0, 0.5f, 1});
}

TEST(PixelCodecs, FloatToByteClampsAndTruncates) {
    EXPECT_EQ(floatToByte(1.5f), 255);
    EXPECT_EQ(floatToByte(-0.2f), 0);
    EXPECT_EQ(floatToByte(0.999f), 254);
    EXPECT_EQ(floatToByte(std::numeric_limits<float>::quiet_NaN()), 0);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(floatToByte(byteToFloat(std::uint8_t(v))), v) << v;
}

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
        EXPECT_EQ(floatToHalf(c.in), c.out) << c.in;
}

TEST(PixelCodecs, HalfToFloatDecodesSubnormalsExactly) {
    EXPECT_EQ(halfToFloat(0x0001), 0x1p-24f);
    EXPECT_EQ(halfToFloat(0x8001), -0x1p-24f);
    EXPECT_EQ(halfToFloat(0x3c00), 1.0f);
    EXPECT_EQ(halfToFloat(0x7c00), 65536.0f); // exponent 31 is an ordinary exponent
    for (std::uint32_t h = 0; h < 0x7c00; ++h)
        ASSERT_EQ(floatToHalf(halfToFloat(std::uint16_t(h))), h) << h;
}

} // namespace
} // namespace me
