// The range passes on PoCL: the pairs their first kernels collect, and the stretch by them.
#include "../image/pass_pictures.h"
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/image/pass_arguments.h"
#include "gpu/passes/ranges/range_passes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

namespace me::test {
namespace {

// Odd sides with no common factor help to expose a mix-up of rows and columns.
constexpr int kW = 13, kH = 7;
constexpr OutputRegion kRegion{0, 0, kW, kH};

// Brightness is the largest of the three colours; alpha is left out, so an opaque black texel
// counts as 0.
float brightest(const Texel& t) {
    return std::max(std::max(t[0], t[1]), t[2]);
}

float stretchRef(float c, float low, float high) {
    if (high <= low)
        return c >= low ? 1.0f : 0.0f;
    return std::clamp((c - low) / (high - low), 0.0f, 1.0f);
}

Picture stretched(const Picture& source, float low, float high) {
    return eachPixel(kW, kH, [&](int x, int y) {
        Texel t = source.at(x, y);
        // Stops before the fourth channel, so alpha keeps its source value.
        for (std::size_t k = 0; k < 3; ++k)
            t[k] = stretchRef(t[k], low, high);
        return t;
    });
}

// Launches a first kernel alone on a pair and reads the pair back.
template <typename T>
ValuePair<T> collect(PassContext& context, int entry, const TextureHandle& source,
                     ValuePair<T> start) {
    // The pair must be seeded before the launch, since the kernel works on what the buffer already
    // holds: an end that no pixel improves comes back as it started.
    OwnedMemoryRef device;
    // A fatal assertion needs a void function, so this one that returns a pair reports the failure
    // and carries on.
    EXPECT_TRUE(context.allocateMemory(sizeof start, device, AllocOptions().forDevice()));
    context.copyMemory(device, hostPairView(start), CopyRegion());
    PassArguments<HeaderOnlyBlock, 1, 0, 1> args;
    args.setBuffer(0, device);
    args.setTextures({&source});
    args.execute(context, entry, kRegion);
    ValuePair<T> out{};
    // The result is copied out after the launch, through a view of the local pair.
    context.copyMemory(hostPairView(out), device, CopyRegion());
    EXPECT_TRUE(currentErrorContext().isClear());
    return out;
}

TEST(RangePassesOnPocl, PairsHoldTheLowestAndHighestBrightnessNegativeValuesIncluded) {
    ME_REQUIRE_POCL_CONTEXT(context);
    // Brightness from about -0.9 to 0.1, and a larger texture than the region whose extra
    // pixels are darker and brighter than all the rest: they must not count.
    Picture source = shiftedPattern(kW + 2, kH + 1, -0.9f);
    // Row 7 and columns 13 and 14 lie outside the region. They get 5 on even rows and -5 on odd
    // ones, so reading past the region would spoil both ends.
    for (int y = 0; y < kH + 1; ++y)
        for (int x = 0; x < kW + 2; ++x)
            if (x >= kW || y >= kH)
                source.at(x, y) = y % 2 ? Texel{-5, -5, -5, 1} : Texel{5, 5, 5, 1};
    TextureHandle texture = uploadedPicture(context, source);
    // The host search starts its upper end at 0, as the device pair does, so both agree even where
    // no brightness is positive.
    float low = std::numeric_limits<float>::max(), high = 0;
    std::uint32_t lowSteps = 2147483647u, highSteps = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float b = brightest(source.at(x, y));
            low = std::min(low, b);
            high = std::max(high, b);
            // Steps are rounded to the nearest of 65535: 0.5 gives 32767.5 + 0.5 = 32768. Negative
            // brightness clamps to step 0, so the integer pair cannot show how far below zero the
            // source goes.
            const auto steps = std::uint32_t(std::clamp(b, 0.0f, 1.0f) * 65535.0f + 0.5f);
            lowSteps = std::min(lowSteps, steps);
            highSteps = std::max(highSteps, steps);
        }
    // Guards the test's own premise: without a negative brightness the float pair would prove
    // nothing about negative input.
    ASSERT_LT(low, 0.0f);

    const auto floats = collect<float>(context, 27, texture, {kRangeInit, 0.0f});
    // The ends are picked from the pixels, not computed from them, so they can be compared
    // exactly.
    EXPECT_EQ(floats.low, low);
    EXPECT_EQ(floats.high, high);
    const auto steps = collect<std::uint32_t>(context, 26, texture, {2147483647u, 0});
    EXPECT_EQ(steps.low, lowSteps);
    EXPECT_EQ(steps.high, highSteps);

    // All negative: the float pair's upper end stays at its start, 0.
    TextureHandle dark = uploadedPicture(context, shiftedPattern(kW, kH, -2.0f));
    EXPECT_EQ(collect<float>(context, 27, dark, {kRangeInit, 0.0f}).high, 0.0f);
}

// Both passes stretch one source, but by ranges kept in different forms: the first is held to the
// float ends, the second to ends rounded to steps.
TEST(RangePassesOnPocl, StretchTheSourceByTheCollectedRange) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Picture source = shiftedPattern(kW, kH, 0.2f); // brightness above 1 clamps in steps
    TextureHandle texture = uploadedPicture(context, source);
    float low = std::numeric_limits<float>::max(), high = 0;
    std::uint32_t lowSteps = 2147483647u, highSteps = 0;
    // The source is exactly the region's size here, so walking all its texels gives the same range
    // as walking the region.
    for (const Texel& t : source.texels) {
        low = std::min(low, brightest(t));
        high = std::max(high, brightest(t));
        // A brightness of 1.1 counts as 65535 steps, the same as 1, while the float range above
        // keeps 1.1.
        const auto s = std::uint32_t(std::clamp(brightest(t), 0.0f, 1.0f) * 65535.0f + 0.5f);
        lowSteps = std::min(lowSteps, s);
        highSteps = std::max(highSteps, s);
    }
    {
        SCOPED_TRACE("deviceRangePass");
        const Picture out = runTwice(context, kRegion, [&](TextureHandle& target) {
            deviceRangePass(context, texture, target, kRegion);
        });
        expectRegion(out, stretched(source, low, high), kRegion, kFloatTolerance, kSentinelValue);
    }
    {
        SCOPED_TRACE("readBackRangePass");
        const Picture out = runTwice(context, kRegion, [&](TextureHandle& target) {
            readBackRangePass(context, texture, target, kRegion);
        });
        // Steps are scaled back to floats before the stretch. As the source goes above 1, the
        // upper end here is lower than in the float range, and texels beyond it clamp to 1.
        expectRegion(
            out, stretched(source, float(lowSteps) * kRangeScale, float(highSteps) * kRangeScale),
            kRegion, kFloatTolerance, kSentinelValue);
    }
}

} // namespace
} // namespace me::test
