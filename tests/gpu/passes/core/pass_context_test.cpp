/*
 * Pins the values a new pass context starts with and the rule that turns two host modes into a
 * device pixel type.
 */
#include "gpu/passes/core/pass_context.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(PassContext, StartsWithTheRenderDefaults) {
    const PassContext context;
    EXPECT_EQ(context.alphaA, 1.0f);
    EXPECT_EQ(context.alphaB, 1.0f);
    EXPECT_EQ(context.colour.scale, 1.0f);
    EXPECT_EQ(context.colour.valueA, 1);
    EXPECT_EQ(context.colour.valueB, 1);
    EXPECT_EQ(context.passCounter, 0);
    EXPECT_EQ(context.frame0.kind, ImageBuffer::kInput);
    EXPECT_EQ(context.frame1.kind, ImageBuffer::kLayerInput);
    EXPECT_EQ(context.frame2.kind, ImageBuffer::kOutput);
    EXPECT_TRUE(context.frame2.isMissing());
}

TEST(OutputSettings, DerivesTheDevicePixelTypeFromTheHostModes) {
    struct Case {
        std::int32_t first, third, derived;
    };
    // The result is 1 when the first mode is nonzero and the third is 0 or 1. A third mode of 2 or
    // 3 gives 0 even with a nonzero first.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 1, 1}, {1, 2, 0}, {2, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(OutputSettings::deriveMode(c.first, c.third), c.derived)
            << c.first << " " << c.third;
}

} // namespace
} // namespace me
