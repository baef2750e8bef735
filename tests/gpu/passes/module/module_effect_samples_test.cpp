/*
 * Checks the host arithmetic behind the zoom without a GPU: how many samples fit a buffer, where
 * on the curve they are taken, how a curve value becomes a scale, and which guide boxes are drawn
 * from the scales. A recording curve stands in for the real one, so the tests can inspect the
 * positions asked for as well as the values returned. The guide tests build on the same shaping,
 * which is why expected box scales are written as powers of 2.
 */
#include "gpu/passes/module/module_effect_guides.h"
#include "gpu/passes/module/module_effect_samples.h"
#include "messages/module_passes.h"
#include "recording_curve.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace me {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatEq;

TEST(ModuleEffectSamples, CountIsClampedToWhatTheBufferHolds) {
    struct Case {
        std::int32_t n;
        std::uint64_t bytes;
        std::int32_t held;
    };
    // The limit is the number of whole floats: 17 bytes hold 4 and 3 bytes hold none. Negative
    // counts become 0. The last case has room for 2^38 floats, which does not fit 32 bits, so
    // narrowing the capacity before comparing would break it.
    const Case cases[] = {{5000, 16384, 4096},
                          {4096, 16384, 4096},
                          {100, 16384, 100},
                          {0, 16384, 0},
                          {-3, 16384, 0},
                          {10, 17, 4},
                          {10, 3, 0},
                          {std::numeric_limits<std::int32_t>::max(), std::uint64_t{1} << 40,
                           std::numeric_limits<std::int32_t>::max()}};
    for (const Case& c : cases)
        EXPECT_EQ(clampSampleCount(c.n, c.bytes), c.held) << c.n << " in " << c.bytes;
}

// Unmirrored, the frame sits at 0.25 and the window starts at 0.25 - 0.25 = 0, so four steps of
// 0.125 end at 0.5. The first position is one step in and the last lies on the window's end.
// Mirrored and offset, the frame sits at -0.25, the steps run from -0.375 to 0, and mapping back
// by 1 - t - 1 gives 0.375 down to 0.
TEST(ModuleEffectSamples, PositionsSpreadTheWindowAboutTheFrameAndFollowMirrorAndOffset) {
    // s = window / duration = 0.5; t_i = c0 - s / 2 + (i + 1) s / n.
    const FrameTiming timing{2.0f, 0.25f};
    const test::RecordingCurve curve([](float t) { return t; });
    (void)sampleValues(curve, timing, {}, 1.0f, 4);
    EXPECT_THAT(curve.asked,
                ElementsAre(FloatEq(0.125f), FloatEq(0.25f), FloatEq(0.375f), FloatEq(0.5f)));
    EXPECT_THAT(curve.variants, Each(0));

    // Mirrored and offset the frame sits at 1 - 0.25 - 1 and each position maps back.
    const test::RecordingCurve mirrored([](float t) { return t; });
    (void)sampleValues(mirrored, timing, {.mirror = true, .offset = true}, 1.0f, 4);
    EXPECT_THAT(mirrored.asked,
                ElementsAre(FloatEq(0.375f), FloatEq(0.25f), FloatEq(0.125f), FloatEq(0.0f)));
}

TEST(ModuleEffectSamples, ADurationThatIsNotPositiveAndFiniteSpreadsNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    // Zero of either sign, negative, infinite and NaN durations cannot divide the window, so the
    // spread is 0 and the five samples fall on the frame itself.
    for (const float duration : {0.0f, -0.0f, -2.0f, inf, -inf, std::nanf("")})
        for (const bool mirror : {false, true}) {
            const test::RecordingCurve curve([](float t) { return t; });
            // With the offset on, a mirrored frame at 0.3 goes to 1 - 0.3 - 1 = -0.3 and maps back
            // to 0.3, so both mirror settings expect the same position.
            const SampleShaping shaping{.mirror = mirror, .offset = true, .exponent = 1.0f};
            const std::vector<float> values =
                sampleValues(curve, {duration, 0.3f}, shaping, 1.0f, 5);
            // Each matches an empty container too, so the size has to be checked first.
            ASSERT_EQ(curve.asked.size(), 5u);
            EXPECT_THAT(curve.asked, Each(FloatEq(0.3f))) << duration << " mirror " << mirror;
            // The expected value comes from the shaping itself; this test pins the positions, and
            // the next one pins the formula.
            EXPECT_THAT(values, Each(FloatEq(shaping.scaled(0.3f))));
        }
}

TEST(ModuleEffectSamples, ShapeRaisesOnePlusTheExponentToTheSignedMultipliedValue) {
    struct Case {
        SampleShaping shaping;
        float curveValue;
        float shape;
        float reversed;
    };
    // The base is 1 plus the exponent's magnitude, and the exponent's sign goes to the power.
    // Exponent 3 with multiplier 0.5 gives 4^0.5 = 2, and exponent -1 gives 2^-1 = 0.5. Mirroring
    // turns 0.25 into 0.75, which times 2 is the power 1.5. The reversed shape is the reciprocal,
    // except for NaN input, where both are 0.
    const Case cases[] = {
        {{.exponent = 1.0f, .multiplier = 1.0f}, 1.0f, 2.0f, 0.5f},
        {{.exponent = -1.0f, .multiplier = 1.0f}, 1.0f, 0.5f, 2.0f},
        {{.exponent = 3.0f, .multiplier = 0.5f}, 1.0f, 2.0f, 0.5f},
        {{.mirror = true, .exponent = 1.0f, .multiplier = 2.0f},
         0.25f,
         std::pow(2.0f, 1.5f),
         std::pow(2.0f, -1.5f)},
        {{.offset = true, .exponent = 1.0f, .multiplier = 1.0f}, 1.0f, 1.0f, 1.0f}, // 1 + kShift
        {{.exponent = 0.0f, .multiplier = 9.0f}, 0.7f, 1.0f, 1.0f},
        // A curve value that is not a number shapes to 0, never to NaN.
        {{.exponent = 1.0f, .multiplier = 1.0f}, std::nanf(""), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.shaping.shape(c.curveValue), c.shape) << c.curveValue;
        EXPECT_FLOAT_EQ(c.shaping.reversedShape(c.curveValue), c.reversed) << c.curveValue;
    }
    // A negative exponent never grows the picture for non-negative l * y'.
    const SampleShaping shrinking{.exponent = -4.0f, .multiplier = 3.0f};
    // The base is 5 and the power -3y. At y = 0 the result is exactly 1, so the bound has to
    // include 1.
    for (const float y : {0.0f, 0.1f, 0.5f, 1.0f, 7.0f})
        EXPECT_LE(shrinking.shape(y), 1.0f) << y;
}

TEST(ModuleEffectSamples, ExponentZeroMakesEverySampleTheGain) {
    // This curve dips below zero near the start and the multiplier is large, yet a base of 1 gives
    // 1 to whatever power, which leaves the gain of 0.75 with no rounding.
    const test::RecordingCurve curve([](float t) { return 3.0f * t - 0.4f; });
    const std::vector<float> values = sampleValues(
        curve, {1.5f, 0.6f}, {.mirror = true, .gain = 0.75f, .exponent = 0.0f, .multiplier = 5.0f},
        2.0f, 64);
    ASSERT_EQ(values.size(), 64u);
    EXPECT_THAT(values, Each(0.75f));
    // A count of 0 yields an empty vector, which callers must be ready to receive.
    EXPECT_TRUE(sampleValues(curve, {1, 0}, {}, 1, 0).empty());
}

// With gain 2, exponent 1 and multiplier 1 a box scale is 2 x 2^y for curve value y. The two
// colours differ in alpha as well as hue, so a swap between boxes is caught.
struct Guides : ::testing::Test {
    const GuideColours colours{{1, 0, 0, 1}, {0, 0, 1, 0.5f}};
    const SampleShaping shaping{.gain = 2.0f, .exponent = 1.0f, .multiplier = 1.0f};
};

TEST_F(Guides, WithoutTheCentrePointTheBoxIsTheUnitSquareAboutTheGivenPair) {
    // Curve 0 at 0 and -1 at 1: first scale 2 x 2^0, last 2 x 2^-1 = 1, so no third box.
    const test::RecordingCurve curve([](float t) { return -t; });
    // The point's base and extent hold 9 so that reading them by mistake gives a visibly wrong
    // box; with fromPoint false the pair alone places the centre.
    const ModuleEffectCentre centre{.fromPoint = false,
                                    .pair = {0.2f, 0.7f},
                                    .tx = 1,
                                    .ty = 1,
                                    .base = {9, 9},
                                    .extent = {9, 9}};
    const ModuleEffectGuides g = moduleEffectGuides(centre, curve, {1, 0.5f}, shaping, colours);
    EXPECT_EQ(g.centre, (Vec2f{0.2f, 0.7f}));
    for (const GuideRect* r : {&g.first, &g.last}) {
        EXPECT_EQ(r->position, (Vec2f{kB, kB}));
        EXPECT_EQ(r->size, (Vec2f{kOne, kOne}));
        EXPECT_TRUE(r->flag);
    }
    EXPECT_FLOAT_EQ(g.first.scale, 2.0f);
    EXPECT_FLOAT_EQ(g.last.scale, 1.0f);
    EXPECT_EQ(g.first.colour, colours.secondary);
    EXPECT_EQ(g.last.colour, colours.primary);
    EXPECT_EQ(g.lineColour, colours.secondary);
    EXPECT_FALSE(g.current);
}

TEST_F(Guides, ALastScaleAboveOneAddsTheFramesOwnBoxAboutThePlacedCentre) {
    // Curve t + 0.5: last scale 2 x 2^1.5; the third box is 2^(progress + 0.5) x 2^-1.5.
    const test::RecordingCurve curve([](float t) { return t + 0.5f; });
    // Here the roles are turned round: the pair holds the 9s and must be ignored in favour of the
    // point.
    const ModuleEffectCentre centre{.fromPoint = true,
                                    .pair = {9, 9},
                                    .tx = 0.5f,
                                    .ty = -1.0f,
                                    .base = {0.4f, 0.6f},
                                    .extent = {0.8f, 0.2f}};
    const ModuleEffectGuides g = moduleEffectGuides(centre, curve, {1, 0.25f}, shaping, colours);
    // The offsets count in half extents from the base: x is 0.4 + 0.5 x 0.4 = 0.6, and y is 0.6 -
    // 1 x 0.1 = 0.5.
    EXPECT_FLOAT_EQ(g.centre.x, 0.5f * 0.5f * 0.8f + 0.4f);
    EXPECT_FLOAT_EQ(g.centre.y, -0.5f * 0.2f + 0.6f);
    EXPECT_EQ(g.first.position, centre.base);
    EXPECT_EQ(g.last.size, centre.extent);
    EXPECT_FLOAT_EQ(g.last.scale, 2.0f * std::pow(2.0f, 1.5f));
    // The third box is optional, so its presence must be established before the lines below
    // dereference it.
    ASSERT_TRUE(g.current);
    // At progress 0.25 the curve gives 0.75, so the scale is 2^0.75 x 2^-1.5 = 2^-0.75, about
    // 0.59. The gain of 2 takes no part.
    EXPECT_FLOAT_EQ(g.current->scale, std::pow(2.0f, 0.75f) * std::pow(2.0f, -1.5f));
    EXPECT_EQ(g.current->position, centre.base);
    EXPECT_EQ(g.current->colour, colours.primary);
    EXPECT_FALSE(g.current->flag);
    // Seven distinct names label the primitives.
    const StoredMessage names[] = {g.first.name,   g.last.name,    g.lineNames[0], g.lineNames[1],
                                   g.lineNames[2], g.lineNames[3], g.current->name};
    // Compares all 21 pairs, since one shared name would make two primitives indistinguishable by
    // label.
    for (std::size_t i = 0; i < 7; ++i)
        for (std::size_t j = i + 1; j < 7; ++j)
            EXPECT_NE(names[i].data, names[j].data) << i << " " << j;
}

} // namespace
} // namespace me
