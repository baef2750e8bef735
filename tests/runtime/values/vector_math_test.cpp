/*
 * Checks the scalar, vector, half-float, colour and noise helpers, which are free functions
 * without shared state. Besides ordinary values the tests pin down the edges: equal interval ends,
 * NaN and infinity, ties in rounding, hues outside one turn and values too large for the target
 * type. Conversions that have an inverse are also checked by a round trip.
 */
#include "runtime/values/colour_math.h"
#include "runtime/values/noise_math.h"
#include "runtime/values/saturating_cast.h"
#include "runtime/values/vector_math.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using me::Vec2f;
using me::Vec3f;
using me::Vec4f;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void expectNear(Vec3f a, Vec3f b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(ScalarMaths, StepsAndInterpolation) {
    EXPECT_FLOAT_EQ(me::smoothStep(0, 1, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(me::smoothStep(0, 1, -3), 0.0f);
    EXPECT_FLOAT_EQ(me::smoothStep(0, 1, 3), 1.0f);
    // Equal edges leave no width to divide by, and the result is 1 even for an x below the edge.
    for (float x : {-10.0f, 0.0f, 2.0f})
        EXPECT_FLOAT_EQ(me::smoothStep(2, 2, x), 1.0f);
    EXPECT_FLOAT_EQ(me::linearStep(0, 4, 1), 0.25f);
    // The result is not clamped to [0, 1]: (8 - 2) / (4 - 2) = 3. Equal ends give 1 instead of a
    // division by zero.
    EXPECT_FLOAT_EQ(me::inverseLerp(2, 4, 8), 3.0f);
    EXPECT_FLOAT_EQ(me::inverseLerp(2, 2, 8), 1.0f);
    // Only x is mapped; y passes through unchanged.
    EXPECT_EQ(me::inverseLerpX(0, 2, {1, 9}), (Vec2f{0.5f, 9}));
    // mix takes the weight last and lerp takes it first; both give 2 + 0.25 * 2 = 2.5.
    EXPECT_FLOAT_EQ(me::mix(2, 4, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(me::lerp(0.25f, 2, 4), 2.5f);
    EXPECT_FLOAT_EQ(me::remap(5, 0, 10, 100, 200), 150.0f);
    // The fraction is measured from the floor, so a negative input still gives a positive result:
    // -0.25 - (-1) = 0.75.
    EXPECT_FLOAT_EQ(me::fract(-0.25f), 0.75f);
    // NaN falls to the lower bound here, and maxf below gives the operand that is a number.
    EXPECT_FLOAT_EQ(me::clampf(kNaN, 0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(me::maxf(kNaN, 3.0f), 3.0f);
}

TEST(ScalarMaths, SignsAndSmallHelpers) {
    EXPECT_EQ(me::signOf(-2), -1);
    EXPECT_EQ(me::signOf(0), 0);
    EXPECT_EQ(me::signOf(kNaN), 0);
    EXPECT_EQ(me::sign3({-2, 0, kNaN}), (Vec3f{-1, 0, 0}));
    EXPECT_EQ(me::nextPowerOfTwo(0), 1u);
    EXPECT_EQ(me::nextPowerOfTwo(5), 8u);
    EXPECT_EQ(me::nextPowerOfTwo(8), 8u);
    // The next power is 2^32, so the result type has to be wider than the 32-bit input.
    EXPECT_EQ(me::nextPowerOfTwo(0x80000001u), 0x100000000u);
    EXPECT_TRUE(me::isDigit("7"));
    EXPECT_FALSE(me::isDigit("a"));
    EXPECT_FALSE(me::isDigit(nullptr));
    float a = 3, b = 1;
    // Both weights are changed in place, each divided by their sum: 3 / (3 + 1) = 0.75.
    me::normaliseWeights(a, b);
    EXPECT_FLOAT_EQ(a + b, 1.0f);
    EXPECT_FLOAT_EQ(a, 0.75f);
    EXPECT_FLOAT_EQ(me::offsetAndMirror(0.25f, true, true), -0.25f);
    EXPECT_FLOAT_EQ(me::mirrorAndOffset(0.25f, true, false), 0.75f);
    EXPECT_FLOAT_EQ(me::versionDependentFactor({5, 2, 6}), me::kFactorBefore5_3);
    EXPECT_FLOAT_EQ(me::versionDependentFactor({5, 3, 0}), me::kFactorFrom5_3);
}

TEST(VectorMaths, ProductsLengthsAndRounding) {
    EXPECT_FLOAT_EQ(me::dot3({1, 2, 3}, {4, 5, 6}), 32.0f);
    EXPECT_EQ(me::cross3({1, 0, 0}, {0, 1, 0}), (Vec3f{0, 0, 1}));
    EXPECT_EQ(me::cross3({0, 1, 0}, {1, 0, 0}), (Vec3f{0, 0, -1}));
    EXPECT_FLOAT_EQ(me::length2(3, 4), 5.0f);
    EXPECT_FLOAT_EQ(me::vec2Length({3, 4}), 5.0f);
    EXPECT_FLOAT_EQ(me::length3(me::normalise3({3, 0, 4})), 1.0f);
    // Ties go away from zero, so 2.5 gives 3 and -2.5 gives -3. Rounding ties to even would give 2
    // and -2.
    EXPECT_EQ(me::round3({2.5f, -2.5f, 1.4f}), (Vec3f{3, -3, 1}));
    EXPECT_EQ(me::round2({0.5f, -3.5f}), (Vec2f{1, -4}));
    EXPECT_EQ(me::clamp3({-1, 0.5f, 2}, 0, 1), (Vec3f{0, 0.5f, 1}));
    EXPECT_EQ(me::clamp2({5, -5}, Vec2f{0, -1}, Vec2f{1, 0}), (Vec2f{1, -1}));
    // The comparison gives a mask of 1 and 0 for each component, not a single truth value.
    EXPECT_EQ(me::lessThan4({1, 2, 3, 4}, 2.5f), (Vec4f{1, 1, 0, 0}));
    EXPECT_EQ(me::swapRedBlue3({1, 2, 3}), (Vec3f{3, 2, 1}));
    EXPECT_EQ(me::swapRedBlue4i({1, 2, 3, 4}), (std::array<std::int32_t, 4>{3, 2, 1, 4}));
    EXPECT_EQ(me::pow3({2, 3, 4}, 2.0f), (Vec3f{4, 9, 16}));
}

TEST(VectorMaths, RotationsAndFits) {
    const Vec2f p{3, 4}, c{1, 1};
    EXPECT_EQ(me::rotatePointAround(p, c, 0), p);
    // The offset from the centre is (1, 0); a quarter turn makes it (0, 1), which lands on (1, 2).
    // The tolerance is needed because kPi / 2 is not exact in a float.
    const Vec2f quarter = me::rotatePointAround({2, 1}, c, me::kPi / 2);
    EXPECT_NEAR(quarter.x, 1.0f, 1e-6f);
    EXPECT_NEAR(quarter.y, 2.0f, 1e-6f);
    // With no rotation the aspect ratio of 2 has to cancel out.
    const Vec2f aspect = me::rotatePointAspect(p, c, 0, 2.0f);
    EXPECT_NEAR(aspect.x, p.x, 1e-6f);
    EXPECT_NEAR(aspect.y, p.y, 1e-6f);
    EXPECT_EQ(me::rotatedFitScale(2.0f, 0, false), (Vec2f{2, 1}));
    EXPECT_FLOAT_EQ(me::rotatedFitFactor(0.5f, 0, true), 1.0f);
    EXPECT_FLOAT_EQ(me::scaledRadialDistance(1.0f, {0.5f, 0.5f}), std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(me::normalisedCoordinate(0.5f, 0, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(me::normalisedCoordinate(9, 0, 0, 1), 1.0f);
}

TEST(HalfFloat, SpecialValuesAndRoundTrips) {
    struct Case {
        float value;
        std::uint16_t half;
    };
    // The cases sit on the format's limits. 65504 is the largest finite half, and 1e6 overflows to
    // infinity. 0x1p-14 is the smallest normal value, 0x1.ff8p-15 the largest subnormal and
    // 0x1p-24 the smallest. 0x1p-26 is a quarter of that last step and rounds to zero, while a
    // negative value that small keeps its sign as 0x8000.
    const Case cases[] = {
        {0.0f, 0x0000},     {-0.0f, 0x8000},     {1.0f, 0x3C00},     {-2.0f, 0xC000},
        {65504.0f, 0x7BFF}, {1e6f, 0x7C00},      {-1e6f, 0xFC00},    {kInf, 0x7C00},
        {-kInf, 0xFC00},    {0x1p-24f, 0x0001},  {0x1p-14f, 0x0400}, {0x1.ff8p-15f, 0x03FF},
        {0x1p-26f, 0x0000}, {-0x1p-30f, 0x8000}, {1e-45f, 0x0000},   {0.333333f, 0x3555},
    };
    for (const Case& c : cases)
        EXPECT_EQ(me::floatToHalf(c.value), c.half) << c.value;
    EXPECT_EQ(me::halfToFloat(0x8000), 0.0f);
    // -0.0f compares equal to 0.0f, so the check above can't see the sign.
    EXPECT_TRUE(std::signbit(me::halfToFloat(0x8000)));
    EXPECT_EQ(me::halfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(me::halfToFloat(0x0001), 0x1p-24f);
    EXPECT_EQ(me::halfToFloat(0x7C00), kInf);
    EXPECT_EQ(me::halfToFloat(0xFC00), -kInf);
    EXPECT_TRUE(std::isnan(me::halfToFloat(0x7E00)));
    EXPECT_TRUE(std::isnan(me::halfToFloat(me::floatToHalf(kNaN))));
    EXPECT_TRUE(std::isnan(me::halfToFloat(me::floatToHalf(-kNaN))));
    // Every half that is a number survives the trip through float.
    for (std::uint32_t h = 0; h <= 0xFFFF; ++h) {
        // An exponent of all ones with a non-zero mantissa is a NaN, which is left out; the two
        // infinities have a zero mantissa and are included.
        if ((h & 0x7C00) != 0x7C00 || (h & 0x3FF) == 0) {
            ASSERT_EQ(me::floatToHalf(me::halfToFloat(static_cast<std::uint16_t>(h))), h) << h;
        }
    }
}

// Converting a float that is out of the integer's range is undefined in C++, so the clamp has to
// come first. NaN becomes 0, and values in range lose their fraction towards zero, as -2.7 gives
// -2.
TEST(SaturatingCast, ClampsBeforeConverting) {
    EXPECT_EQ(me::saturatingCast<int>(kNaN), 0);
    EXPECT_EQ(me::saturatingCast<int>(kInf), INT32_MAX);
    EXPECT_EQ(me::saturatingCast<int>(-kInf), INT32_MIN);
    EXPECT_EQ(me::saturatingCast<int>(3e9f), INT32_MAX);
    EXPECT_EQ(me::saturatingCast<int>(-2.7f), -2);
    EXPECT_EQ(me::saturatingCast<std::uint8_t>(300.0), 255);
    EXPECT_EQ(me::saturatingCast<std::uint32_t>(-1.0f), 0u);
    EXPECT_EQ(me::saturatingCast<std::int64_t>(1e30), INT64_MAX);
}

TEST(ColourMaths, HsvConversions) {
    // The grey has no saturation and so no hue of its own, yet it has to survive the round trip as
    // well.
    const Vec3f colours[] = {{1, 0, 0}, {0, 1, 0}, {0.2f, 0.4f, 0.8f}, {0.5f, 0.5f, 0.5f}};
    for (const Vec3f& c : colours)
        expectNear(me::hsvToRgb(me::rgbToHsv(c)), c);
    // rgbToHsv gives the hue as a fraction of a turn, so blue is 2/3, whereas hsvSectorToRgb below
    // takes degrees.
    expectNear(me::rgbToHsv({0, 0, 1}), {2.0f / 3.0f, 1, 1});
    expectNear(me::hsvSectorToRgb(0, 1, 1), {1, 0, 0});
    expectNear(me::hsvSectorToRgb(120, 1, 1), {0, 1, 0});
    expectNear(me::hsvSectorToRgb(300, 1, 1), {1, 0, 1});
    // Sector 6 (a hue of 360) and beyond wrap round; a negative hue counts back from 360.
    expectNear(me::hsvSectorToRgb(360, 1, 1), {1, 0, 0});
    // 480 - 360 and -240 + 360 are both 120, which is green. A NaN hue gives the same red as 0.
    expectNear(me::hsvSectorToRgb(480, 1, 1), {0, 1, 0});
    expectNear(me::hsvSectorToRgb(-240, 1, 1), {0, 1, 0});
    expectNear(me::hsvSectorToRgb(kNaN, 1, 1), {1, 0, 0});
}

TEST(ColourMaths, HueMixingAndSaturation) {
    // 0.9 to 0.1: the short way crosses 1 and ends below it.
    EXPECT_NEAR(me::mixHue({0.9f, 1, 1}, {0.1f, 1, 1}, 0.5f, me::HueDirection::kShortest).x, 0.0f,
                1e-6f);
    EXPECT_NEAR(me::mixHue({0.2f, 1, 1}, {0.4f, 1, 1}, 0.5f, me::HueDirection::kShortest).x, 0.3f,
                1e-6f);
    // Going up from 0.6, the target 0.2 counts as 1.2, and halfway is 0.9.
    EXPECT_NEAR(me::mixHue({0.6f, 1, 1}, {0.2f, 1, 1}, 0.5f, me::HueDirection::kUpward).x, 0.9f,
                1e-6f);
    // Going down from 0.2, the target 0.6 counts as -0.4; halfway is -0.1, which wraps to 0.9.
    EXPECT_NEAR(me::mixHue({0.2f, 1, 1}, {0.6f, 1, 1}, 0.5f, me::HueDirection::kDownward).x, 0.9f,
                1e-6f);
    // The amount says how much colour is taken away: 1 leaves grey and 0 leaves the input as it
    // was.
    const Vec3f grey = me::adjustSaturation({1, 0, 0}, 1.0f);
    EXPECT_FLOAT_EQ(grey.x, grey.y);
    EXPECT_FLOAT_EQ(grey.y, grey.z);
    EXPECT_EQ(me::adjustSaturation({1, 0, 0}, 0.0f), (Vec3f{1, 0, 0}));
    expectNear(me::yuvToRgb(me::rgbToYuv({0.2f, 0.5f, 0.9f})), {0.2f, 0.5f, 0.9f}, 1e-4f);
}

TEST(NoiseMaths, RangesAndDeterminism) {
    for (int i = 0; i < 200; ++i) {
        // x runs from -20 to about 53.6, so negative coordinates, where floor and truncation
        // differ, are covered too.
        const Vec2f p{i * 0.37f - 20.0f, i * 0.11f};
        for (float v :
             {me::valueNoise2(p), me::valueNoise2Seeded(p, 3.0f),
              me::valueNoise3Seeded({p.x, p.y, 0.5f}, 3.0f), me::fbm4(p), me::fbm5(p),
              me::hash2i(std::uint32_t(i), 7u), me::hashSinAbs(float(i)), me::sinHash2(p, 1.0f)}) {
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
        }
    }
    EXPECT_EQ(me::valueNoise2({1.25f, 2.5f}), me::valueNoise2({1.25f, 2.5f}));
    EXPECT_NE(me::valueNoise2Seeded({1.25f, 2.5f}, 1.0f),
              me::valueNoise2Seeded({1.25f, 2.5f}, 2.0f));
    // At a lattice point the noise is the corner's hash.
    EXPECT_FLOAT_EQ(me::valueNoise2({3, 4}), me::hash2i(std::bit_cast<std::uint32_t>(3.0f),
                                                        std::bit_cast<std::uint32_t>(4.0f)));
}

} // namespace
