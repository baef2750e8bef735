/*
 * Checks the plain arithmetic that fills the argument blocks of the region copy and region blend
 * kernels, without a device. relativeRect places a host rectangle inside a region, the two field
 * builders use such placed rectangles beside their flags, and formatIndexOf turns the format code
 * into the index they store.
 */
#include "gpu/passes/transfer/format_index.h"
#include "gpu/passes/upload/region_copy_fields.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace me {
namespace {

TEST(RelativeRect, MeasuresYFromTheRegionsTopOrBottom) {
    struct Case {
        OutputRegion a, b;
        bool topDown;
        OutputRegion expected;
    };
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // With y offset 9 - 7 = 2, the third case gives 10 - 2 - 3 = 5 from the bottom and the fourth
    // keeps 2 from the top. The last case ends at kMax because bottom-up subtracts the hugely
    // negative offset.
    const Case cases[] = {
        {{0, 0, 20, 10}, {0, 0, 50, 100}, false, {0, 90, 20, 10}},
        {{0, 0, 20, 10}, {0, 0, 50, 100}, true, {0, 0, 20, 10}},
        {{7, 9, 4, 3}, {5, 7, 10, 10}, false, {2, 5, 4, 3}},
        {{7, 9, 4, 3}, {5, 7, 10, 10}, true, {2, 2, 4, 3}},
        // Far-apart host rectangles saturate instead of wrapping.
        {{kMin, kMin, 1, 1}, {kMax, kMax, 1, 1}, true, {kMin, kMin, 1, 1}},
        {{kMin, kMin, 1, 1}, {kMax, kMax, 1, 1}, false, {kMin, kMax, 1, 1}},
    };
    for (const Case& c : cases) {
        const OutputRegion r = relativeRect(c.a, c.b, c.topDown);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

TEST(RegionCopyFields, FillTexelSizesOnlyForTexelReads) {
    const RegionCopyFields plain =
        regionCopyFields({0, 0, 4, 8}, {0, 0, 4, 8}, false, true, true, 0.5f, true, 4);
    EXPECT_EQ(plain.texel, 0u);
    EXPECT_EQ(plain.texelWidth, 0.0f);
    EXPECT_EQ(plain.texelHeight, 0.0f);
    EXPECT_EQ(plain.scale, 0.5f);
    EXPECT_EQ(plain.topDown, 1u);
    EXPECT_EQ(plain.scaleFlag, 1u);
    EXPECT_EQ(plain.last, 1u);
    EXPECT_EQ(plain.formatIndex, 3);
    // The texel size is one over the rectangle's sides: 1 / 4 and 1 / 8. Both are exact in binary,
    // so plain equality holds.
    const RegionCopyFields texel =
        regionCopyFields({0, 0, 4, 8}, {0, 0, 4, 8}, true, false, false, 1.0f, false, 1);
    EXPECT_EQ(texel.texel, 1u);
    EXPECT_EQ(texel.texelWidth, 0.25f);
    EXPECT_EQ(texel.texelHeight, 0.125f);
    EXPECT_EQ(texel.topDown | texel.scaleFlag | texel.last, 0u);
    EXPECT_EQ(texel.formatIndex, 0);
}

TEST(RegionBlendFields, PlaceBothRectanglesInTheRegion) {
    // The source rectangle comes first and the target second, though the block stores the target
    // first. Bottom-up rows give 30 - 6 - 8 = 16 for the target and 30 - 2 - 4 = 24 for the
    // source.
    const RegionBlendFields f =
        regionBlendFields({1, 2, 3, 4}, {5, 6, 7, 8}, {0, 0, 20, 30}, false, true, 2.5f, true, 2);
    EXPECT_EQ(f.target.x, 5);
    EXPECT_EQ(f.target.y, 30 - 6 - 8);
    EXPECT_EQ(f.target.width, 7);
    EXPECT_EQ(f.source.x, 1);
    EXPECT_EQ(f.source.y, 30 - 2 - 4);
    EXPECT_EQ(f.source.height, 4);
    EXPECT_EQ(f.value, 2.5f);
    EXPECT_EQ(f.topDown, 0u);
    EXPECT_EQ(f.second, 1u);
    EXPECT_EQ(f.third, 1u);
    EXPECT_EQ(f.formatIndex, 1);
}

TEST(FormatIndexOf, CountsCodesTwoToFourFromOne) {
    // Indexed by the code itself. Codes outside 2 to 4 share index 0 with code 1, so the index
    // alone cannot tell them apart.
    const std::int32_t expected[] = {0, 0, 1, 2, 3, 0};
    for (std::int32_t code = 0; code <= 5; ++code)
        EXPECT_EQ(formatIndexOf(code), expected[code]) << code;
    EXPECT_EQ(formatIndexOf(-1), 0);
}

} // namespace
} // namespace me
